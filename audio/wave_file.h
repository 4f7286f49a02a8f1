#pragma once
// The PCM wave files that the recorder writes and the player reads: a fixed 44-byte header
// ("RIFF", "fmt " of 16 bytes, "data"), all numbers little-endian, samples interleaved left
// first. Interleaving goes through a 1000-byte staging buffer.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "audio/platform/wave_types.h"

namespace tessaran {

inline constexpr std::size_t kWaveHeaderSize = 44;

std::array<std::uint8_t, kWaveHeaderSize> wave_header_bytes(const WAVEFORMATEX& format,
                                                            std::uint32_t riff_size,
                                                            std::uint32_t data_size);
// The header with both sizes 0, patched when the file is finished.
bool write_wave_header(std::ostream& out, const WAVEFORMATEX& format);
// Sets the sizes at offsets 4 (file size - 8) and 40 (file size - 44) from the file's length.
bool patch_wave_sizes(std::iostream& file);

// Bytes in the stream; leaves it positioned at its start.
std::uint64_t stream_size(std::istream& in);
// Rewinds both and writes frames of left then right sample; a trailing partial sample of LP
// is dropped. RP must hold as many bytes as LP.
void interleave_streams(std::istream& lp, std::istream& rp, bool sixteen_bit, std::ostream& out);
// Rewinds `in` and copies it whole.
void copy_stream(std::istream& in, std::ostream& out);

struct PlayFileFormat {
  std::uint16_t channels = 0;
  std::uint16_t sample_rate = 0;  // the 16 bits the recorder writes
  std::uint16_t bits_per_sample = 0;
  std::uint32_t data_size = 0;  // as the header claims; the file may hold less
};

// Reads a wave header as the player does: the format fields at their fixed offsets, then the
// "data" tag searched byte by byte, which must lie within the first 256 bytes of the file, and
// the data size after it. On success the stream stands at the first sample; nullopt when the
// file ends early or the tag is missing.
std::optional<PlayFileFormat> read_play_file_header(std::istream& in);

}  // namespace tessaran
