#pragma once
// Reader of field recordings as recorders and audio editors write them, through libsndfile:
// WAV (8/16/24/32-bit PCM, 32/64-bit float, extensible), RF64, W64, FLAC, AIFF, CAF and the
// rest libsndfile knows. A wave file whose header was never finished (a recorder that crashed
// or lost power) is read up to its last whole frame, with a note.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct sf_private_tag SNDFILE;  // libsndfile's handle, as sndfile.h declares it

namespace tessaran {

class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a recording: a file, read piece by piece, or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to n bytes from offset; returns the number copied (fewer only at the end).
  virtual std::size_t read_at(std::uint64_t offset, void* to, std::size_t n) = 0;
};

// The file at path, opened for reading; throws RecordingError (missing, a folder, unreadable).
std::unique_ptr<ByteSource> file_source(const std::filesystem::path& path);
// bytes must outlive the source.
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);

struct RecordingInfo {
  int channels = 0;
  int sample_rate = 0;      // Hz
  std::uint64_t frames = 0;  // samples per channel, as far as the file really holds them
  std::string format;       // e.g. "WAV, 24-bit PCM"
  std::vector<std::string> notes;  // a header that had to be mended, and how
};

class RecordingReader {
 public:
  // Opens the recording; name is used in notes and messages. Throws RecordingError when the
  // bytes are no sound file libsndfile reads, or hold no samples.
  RecordingReader(std::unique_ptr<ByteSource> source, std::string name);
  ~RecordingReader();
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  const RecordingInfo& info() const { return info_; }
  // Reads up to `frames` frames of every channel, interleaved, full scale ±1 (PCM is scaled,
  // float files give their values as stored); returns the frames read, 0 at the end.
  std::size_t read(float* out, std::size_t frames);
  // The same samples channel by channel: channel channels[i] (from 0) of up to `frames` frames
  // into planes[i], for every i; returns the frames read, 0 at the end. 24-bit little-endian
  // PCM of a wave file is taken from its bytes without libsndfile (the floats are libsndfile's
  // to the bit: the sample over 2^23), which is where long recordings spend their reading time.
  std::size_t read_channels(std::span<const int> channels, std::span<float* const> planes,
                            std::size_t frames);

  // How libsndfile reaches the bytes: the whole source, or a window of it (the samples alone,
  // when the header cannot be trusted).
  struct Window {
    ByteSource* source = nullptr;
    std::uint64_t begin = 0;
    std::uint64_t length = 0;
    std::int64_t position = 0;
  };

 private:
  bool open_whole();
  void open_samples_of_wave();
  void take_packed_24bit(std::uint64_t data_offset);
  std::size_t read_packed(std::size_t frames);

  // Where the 24-bit frames read straight from the source continue and end (bytes of the
  // source), when libsndfile does not read them.
  struct Packed24 {
    std::uint64_t next = 0;
    std::uint64_t end = 0;
    std::size_t frame_bytes = 0;
  };

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  Window window_;
  SNDFILE* file_ = nullptr;
  RecordingInfo info_;
  std::optional<Packed24> packed_;
  std::vector<std::uint8_t> raw_;       // packed frames as read
  std::vector<float> interleaved_;      // libsndfile's frames, for read_channels
};

}  // namespace tessaran
