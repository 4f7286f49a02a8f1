#include "files/recording_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "files/wave_reader.h"

namespace tessaran {

namespace {

// libsndfile asks for its samples a few kilobytes at a time; the file is read ahead in larger
// pieces so that a recording of hundreds of megabytes costs hundreds of system calls, not tens
// of thousands. The piece stays small enough to be copied on from the processor's cache.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, void* to, std::size_t n) override {
    auto* dest = static_cast<char*>(to);
    std::size_t done = 0;
    while (done < n) {
      const std::uint64_t at = offset + done;
      if (at < ahead_offset_ || at >= ahead_offset_ + ahead_.size()) {
        if (n - done >= kAheadBytes) return done + read_direct(at, dest + done, n - done);
        if (!fill_ahead(at)) break;
      }
      const std::size_t from = static_cast<std::size_t>(at - ahead_offset_);
      const std::size_t count = std::min(n - done, ahead_.size() - from);
      std::memcpy(dest + done, ahead_.data() + from, count);
      done += count;
    }
    return done;
  }

 private:
  static constexpr std::size_t kAheadBytes = 256 * 1024;

  // Reads the piece from `at` on; false at the end of the file (or when it cannot be read).
  bool fill_ahead(std::uint64_t at) {
    ahead_.resize(kAheadBytes);
    ahead_offset_ = at;
    ahead_.resize(read_direct(at, ahead_.data(), kAheadBytes));
    return !ahead_.empty();
  }

  std::size_t read_direct(std::uint64_t offset, char* to, std::size_t n) {
    std::size_t done = 0;
    while (done < n && offset + done < size_) {
      const ssize_t got = ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // shortened meanwhile, or unreadable: the end as far as it goes
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  int fd_;
  std::uint64_t size_;
  std::vector<char> ahead_;  // the file's bytes from ahead_offset_ on
  std::uint64_t ahead_offset_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, void* to, std::size_t n) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(n, bytes_.size() - offset);
    std::memcpy(to, bytes_.data() + offset, count);
    return count;
  }

 private:
  std::string_view bytes_;
};

// ---- libsndfile's virtual I/O over a window of the source ----------------------------------

using Window = RecordingReader::Window;

sf_count_t vio_length(void* user) { return static_cast<sf_count_t>(static_cast<Window*>(user)->length); }

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
  auto* w = static_cast<Window*>(user);
  const sf_count_t base = whence == SEEK_CUR ? w->position
                          : whence == SEEK_END ? static_cast<sf_count_t>(w->length)
                                               : 0;
  const sf_count_t to = base + offset;
  if (to < 0) return -1;
  w->position = to;
  return to;
}

sf_count_t vio_read(void* to, sf_count_t count, void* user) {
  auto* w = static_cast<Window*>(user);
  if (count <= 0 || w->position < 0 || static_cast<std::uint64_t>(w->position) >= w->length) return 0;
  const std::uint64_t left = w->length - static_cast<std::uint64_t>(w->position);
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), left));
  const std::size_t got = w->source->read_at(w->begin + static_cast<std::uint64_t>(w->position), to, n);
  w->position += static_cast<sf_count_t>(got);
  return static_cast<sf_count_t>(got);
}

sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t vio_tell(void* user) { return static_cast<Window*>(user)->position; }

SF_VIRTUAL_IO virtual_io() { return SF_VIRTUAL_IO{vio_length, vio_seek, vio_read, vio_write, vio_tell}; }

std::string format_name(int format, int mask) {
  SF_FORMAT_INFO fi{};
  fi.format = format & mask;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) != 0 || !fi.name) return "unknown";
  return fi.name;
}

std::string log_of(SNDFILE* f) {
  std::string log(8192, '\0');
  sf_command(f, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(std::strlen(log.c_str()));
  return log;
}

// libsndfile's subtype for the samples of a wave file, or nothing for a coding it cannot read
// raw (compressed wave files have headers libsndfile itself reads).
std::optional<int> raw_subtype(const WaveLayout& w) {
  if (w.format_tag == 1) {
    switch (w.bits_per_sample) {
      case 8: return SF_FORMAT_PCM_U8;
      case 16: return SF_FORMAT_PCM_16;
      case 24: return SF_FORMAT_PCM_24;
      case 32: return SF_FORMAT_PCM_32;
      default: return std::nullopt;
    }
  }
  if (w.format_tag == 3 && w.bits_per_sample == 32) return SF_FORMAT_FLOAT;
  if (w.format_tag == 3 && w.bits_per_sample == 64) return SF_FORMAT_DOUBLE;
  return std::nullopt;
}

constexpr int kMaxRate = 1'000'000;  // Hz; above is no recording but a damaged header

// A 24-bit little-endian sample as libsndfile gives it: the sample, put in the top bytes of a
// 32-bit integer, over 2^31; exact in a float (24 significant bits, a power of two). Loads four
// bytes, the one after the sample's included.
inline float sample_24bit(const std::uint8_t* p) {
  std::uint32_t u;
  std::memcpy(&u, p, 4);
  if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
  return static_cast<float>(static_cast<std::int32_t>(u << 8)) * (1.0f / 2147483648.0f);
}

// Bytes read past a chunk's last sample: the loads of whole vectors and of four-byte samples.
constexpr std::size_t kReadPastEnd = 16;

// Sample f of the channel starting at p into to[f], frames of `stride` bytes.
void unpack_24bit(const std::uint8_t* p, std::size_t stride, std::size_t n, float* to) {
  for (std::size_t f = 0; f < n; ++f) to[f] = sample_24bit(p + f * stride);
}

#if defined(__x86_64__)
// Four samples of 24 bits, back to back from p, as four 32-bit integers with the sample in the
// top bytes: each lane takes three bytes above a zero byte. Reads 16 bytes.
__attribute__((target("ssse3"))) inline __m128 four_24bit(const std::uint8_t* p) {
  const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
  return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 2147483648.0f));
}

// A mono file's samples, four at a time.
__attribute__((target("ssse3"))) void unpack_24bit_mono(const std::uint8_t* p, std::size_t n, float* to) {
  std::size_t f = 0;
  for (; f + 4 <= n; f += 4) _mm_storeu_ps(to + f, four_24bit(p + 3 * f));
  unpack_24bit(p + 3 * f, 3, n - f, to + f);
}

// Both channels of a stereo file, four frames at a time: frames f, f+1 then f+2, f+3 as
// (left, right, left, right), taken apart.
__attribute__((target("ssse3"))) void unpack_24bit_stereo(const std::uint8_t* p, std::size_t n, float* left,
                                                        float* right) {
  std::size_t f = 0;
  for (; f + 4 <= n; f += 4) {
    const __m128 lo = four_24bit(p + 6 * f);
    const __m128 hi = four_24bit(p + 6 * f + 12);
    _mm_storeu_ps(left + f, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right + f, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  unpack_24bit(p + 6 * f, 6, n - f, left + f);
  unpack_24bit(p + 6 * f + 3, 6, n - f, right + f);
}

const bool kHaveSsse3 = [] {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// Channels `channels` of n frames of `stride` channels at p into planes.
void unpack_24bit_channels(const std::uint8_t* p, std::size_t stride, std::size_t n, std::span<const int> channels,
                           std::span<float* const> planes) {
#if defined(__x86_64__)
  if (kHaveSsse3 && stride == 1 && channels.size() == 1) return unpack_24bit_mono(p, n, planes[0]);
  if (kHaveSsse3 && stride == 2 && channels.size() == 2 && channels[0] != channels[1])
    return unpack_24bit_stereo(p, n, planes[channels[0] == 0 ? 0 : 1], planes[channels[0] == 0 ? 1 : 0]);
#endif
  for (std::size_t i = 0; i < channels.size(); ++i)
    unpack_24bit(p + 3 * static_cast<std::size_t>(channels[i]), 3 * stride, n, planes[i]);
}

}  // namespace

std::unique_ptr<ByteSource> file_source(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    throw RecordingError("cannot open " + path.string() + ": " +
                         (e == ENOENT ? std::string("no such file") : std::strerror(e)));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RecordingError("cannot read " + path.string() + ": not a file");
  }
  return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

RecordingReader::RecordingReader(std::unique_ptr<ByteSource> source, std::string name)
    : source_(std::move(source)), name_(std::move(name)) {
  window_ = Window{source_.get(), 0, source_->size(), 0};
  if (!open_whole()) open_samples_of_wave();
  if (info_.channels < 1 || info_.sample_rate < 1 || info_.sample_rate > kMaxRate) {
    sf_close(file_);
    file_ = nullptr;
    throw RecordingError(name_ + ": implausible header (" + std::to_string(info_.channels) +
                         " channels at " + std::to_string(info_.sample_rate) + " Hz)");
  }
}

RecordingReader::~RecordingReader() {
  if (file_) sf_close(file_);
}

// The whole file through libsndfile; false when it refuses the file or finds no samples in it
// (what it makes of a wave file whose "data" size is still 0).
bool RecordingReader::open_whole() {
  SF_VIRTUAL_IO io = virtual_io();
  SF_INFO sf{};
  file_ = sf_open_virtual(&io, SFM_READ, &sf, &window_);
  if (!file_) return false;
  if (sf.frames <= 0) {
    sf_close(file_);
    file_ = nullptr;
    return false;
  }
  info_.channels = sf.channels;
  info_.sample_rate = sf.samplerate;
  info_.frames = static_cast<std::uint64_t>(sf.frames);
  info_.format = format_name(sf.format, SF_FORMAT_TYPEMASK) + ", " + format_name(sf.format, SF_FORMAT_SUBMASK);
  // libsndfile mends sizes beyond the end of the file quietly; its log says what it mended.
  if (log_of(file_).find("should be") != std::string::npos)
    info_.notes.push_back(name_ + ": the header's sizes do not match the file (a recording cut "
                                  "short?); read up to its last whole frame");
  const int type = sf.format & SF_FORMAT_TYPEMASK;
  if ((sf.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 &&
      (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64)) {
    // Where the samples lie, by the chunk headers; taken only where they and libsndfile agree
    // on the layout and the length.
    const ReadAt read = [this](std::uint64_t offset, void* to, std::size_t n) {
      return source_->read_at(offset, to, n);
    };
    try {
      const WaveLayout w = scan_wave_layout(read, source_->size());
      const std::uint64_t available = source_->size() - std::min(source_->size(), w.data_offset);
      const std::uint64_t bytes = w.declared_size == 0 ? available : std::min(w.declared_size, available);
      if (w.format_tag == 1 && w.bits_per_sample == 24 && w.channels > 0 && w.channels == sf.channels &&
          w.block_align == 3 * w.channels && bytes / static_cast<std::uint64_t>(w.block_align) == info_.frames)
        take_packed_24bit(w.data_offset);
    } catch (const WaveFormatError&) {
      // libsndfile reads what the scan does not follow.
    }
  }
  return true;
}

// The samples of a wave file found from its chunk headers and read as raw frames from the
// "data" chunk to the end of the file: the header's own sizes are not used.
void RecordingReader::open_samples_of_wave() {
  const std::string refusal = sf_strerror(nullptr);
  const ReadAt read = [this](std::uint64_t offset, void* to, std::size_t n) {
    return source_->read_at(offset, to, n);
  };
  WaveLayout w;
  try {
    w = scan_wave_layout(read, source_->size());
  } catch (const WaveFormatError& e) {
    // A RIFF file gets the fault its chunks show; anything else libsndfile's reason.
    if (std::string_view(e.what()).starts_with("not a wave file"))
      throw RecordingError(name_ + ": not a sound file this program reads (" + refusal + ")");
    throw RecordingError(name_ + ": damaged wave file: " + e.what());
  }
  const std::optional<int> subtype = raw_subtype(w);
  if (!subtype) throw RecordingError(name_ + ": unsupported wave coding (format " + std::to_string(w.format_tag) +
                                     ", " + std::to_string(w.bits_per_sample) + " bits)");
  if (w.channels < 1 || w.block_align != w.channels * w.bits_per_sample / 8)
    throw RecordingError(name_ + ": inconsistent frame size in the format chunk");
  const std::uint64_t available = source_->size() - std::min(source_->size(), w.data_offset);
  const bool unsized = w.declared_size == 0 || w.declared_size > available;
  const std::uint64_t bytes = unsized ? available : w.declared_size;
  const std::uint64_t frames = bytes / static_cast<std::uint64_t>(w.block_align);
  if (frames == 0) throw RecordingError(name_ + " holds no samples");
  window_ = Window{source_.get(), w.data_offset, frames * static_cast<std::uint64_t>(w.block_align), 0};
  SF_VIRTUAL_IO io = virtual_io();
  SF_INFO sf{};
  sf.samplerate = std::max(1, w.sample_rate);
  sf.channels = w.channels;
  sf.format = SF_FORMAT_RAW | *subtype | SF_ENDIAN_LITTLE;
  file_ = sf_open_virtual(&io, SFM_READ, &sf, &window_);
  if (!file_) throw RecordingError(name_ + ": cannot read its samples (" + std::string(sf_strerror(nullptr)) + ")");
  info_.channels = w.channels;
  info_.sample_rate = w.sample_rate;
  info_.frames = frames;
  info_.format = "WAV, " + format_name(sf.format, SF_FORMAT_SUBMASK);
  if (*subtype == SF_FORMAT_PCM_24) take_packed_24bit(w.data_offset);
  info_.notes.push_back(name_ + ": the header gives " +
                        (w.declared_size == 0 ? std::string("no size for the samples")
                                              : std::string("a size beyond the end of the file")) +
                        " (a recording cut short); read up to its last whole frame");
}

// Reads the 24-bit frames from data_offset on (info_.frames of them) without libsndfile, once
// the first of them read both ways agree to the bit; otherwise libsndfile goes on reading, from
// the first frame again.
void RecordingReader::take_packed_24bit(std::uint64_t data_offset) {
  const auto channels = static_cast<std::size_t>(info_.channels);
  const Packed24 packed{data_offset, data_offset + info_.frames * 3 * channels, 3 * channels};
  const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(info_.frames, 1024));
  std::vector<float> theirs(frames * channels);
  const sf_count_t got = sf_readf_float(file_, theirs.data(), static_cast<sf_count_t>(frames));
  const bool rewound = sf_seek(file_, 0, SEEK_SET) == 0;
  packed_ = packed;
  std::vector<float> ours(theirs.size());
  const bool same = got == static_cast<sf_count_t>(frames) && read(ours.data(), frames) == frames &&
                    std::memcmp(ours.data(), theirs.data(), ours.size() * sizeof(float)) == 0;
  packed_.reset();
  if (same) {
    packed_ = packed;
  } else if (!rewound) {
    sf_close(file_);  // the constructor fails: no destructor closes it
    file_ = nullptr;
    throw RecordingError(name_ + ": cannot read its samples (libsndfile cannot return to the first)");
  }
}

// The next frames of the packed samples, as read into raw_ (and kReadPastEnd bytes more for the
// loads of the last samples); the frames there.
std::size_t RecordingReader::read_packed(std::size_t frames) {
  Packed24& p = *packed_;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, (p.end - p.next) / p.frame_bytes));
  raw_.resize(n * p.frame_bytes + kReadPastEnd);
  const std::size_t got = source_->read_at(p.next, raw_.data(), n * p.frame_bytes) / p.frame_bytes;
  // A source that ends early (shortened meanwhile) ends the samples there.
  p.next = got < n ? p.end : p.next + got * p.frame_bytes;
  return got;
}

std::size_t RecordingReader::read(float* out, std::size_t frames) {
  if (packed_) {
    // Interleaved frames are the samples back to back, as one channel of them all.
    const std::size_t n = read_packed(frames);
    unpack_24bit(raw_.data(), 3, n * static_cast<std::size_t>(info_.channels), out);
    return n;
  }
  const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t RecordingReader::read_channels(std::span<const int> channels, std::span<float* const> planes,
                                           std::size_t frames) {
  const auto stride = static_cast<std::size_t>(info_.channels);
  if (packed_) {
    const std::size_t n = read_packed(frames);
    unpack_24bit_channels(raw_.data(), stride, n, channels, planes);
    return n;
  }
  if (stride == 1 && channels.size() == 1) return read(planes[0], frames);
  interleaved_.resize(frames * stride);
  const std::size_t n = read(interleaved_.data(), frames);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const float* from = interleaved_.data() + channels[i];
    float* to = planes[i];
    if (stride == 2) {
      for (std::size_t f = 0; f < n; ++f) to[f] = from[2 * f];
    } else {
      for (std::size_t f = 0; f < n; ++f) to[f] = from[f * stride];
    }
  }
  return n;
}

}  // namespace tessaran
