#pragma once
// Reader of PCM wave files for offline analysis of field recordings. Every chunk size is checked
// against the bytes that are really there; nothing is read past the end of the input.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran {

class WaveFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WaveFile {
  int channels = 0;
  int sample_rate = 0;      // Hz
  int bits_per_sample = 0;  // 8 (unsigned) or 16 (signed little-endian)
  int block_align = 0;      // bytes per frame
  std::size_t frames = 0;
  // A recording whose "data" chunk claims more bytes than the file holds (a recorder stopped
  // before it patched the sizes) is read as far as whole frames go and flagged.
  bool truncated = false;
  std::string data;  // the frames, interleaved, as stored

  // Samples of one channel as signed 16-bit values (8-bit samples are centred and scaled by 256).
  std::vector<std::int16_t> channel(int index) const;
};

// Parses the bytes of a wave file; throws WaveFormatError with a one-line reason.
WaveFile parse_wave(std::string_view bytes);
// Reads and parses a file; throws WaveFormatError (also for a missing or unreadable file).
WaveFile read_wave_file(const std::filesystem::path& path);

// Where the samples of a RIFF or RF64 wave file lie and how they are stored, from the chunk
// headers alone: what a reader needs when the header's sizes were never patched (a recorder
// that crashed or lost power leaves a "data" size of 0 or one larger than the file).
struct WaveLayout {
  int format_tag = 0;  // 1 PCM, 3 IEEE float (the sub-format of an extensible header)
  int channels = 0;
  int sample_rate = 0;  // Hz
  int bits_per_sample = 0;
  int block_align = 0;              // bytes per frame
  std::uint64_t data_offset = 0;    // first byte of the samples
  std::uint64_t declared_size = 0;  // the "data" size the header states (RF64: from "ds64")
};

// Reads up to n bytes at offset into to; returns the number read (fewer only at the end).
using ReadAt = std::function<std::size_t(std::uint64_t offset, void* to, std::size_t n)>;

// Walks the chunk headers of a file of file_size bytes up to the "data" chunk; reads nothing
// past the end. Throws WaveFormatError when the file is no RIFF/RF64 wave file or has no format
// chunk before its samples.
WaveLayout scan_wave_layout(const ReadAt& read, std::uint64_t file_size);

}  // namespace tessaran
