/*
 * Reads the header of a wave file, works out from the real file length what its two size fields
 * should hold, and rewrites them in place when they differ. The file is opened once and checked,
 * cut and patched through that one descriptor, using positioned reads and writes that keep no file
 * offset. A result is returned only after the flush has succeeded; every earlier exit returns
 * nothing.
 */
#include "engine/recording_recovery.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaran {

namespace {

constexpr std::size_t kHeaderBytes = 44;

// The bytes are put together by hand as little-endian, so neither the host's byte order nor the
// alignment of p matters.
std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i) & 0xFF);
}

// pread may return fewer bytes than asked or be interrupted by a signal, so the loop goes on from
// done; a return of 0 means the file ends before n bytes and counts as failure.
bool read_exact(int fd, std::uint8_t* buf, std::size_t n, off_t at) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, buf + done, n - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool write_exact(int fd, const std::uint8_t* buf, std::size_t n, off_t at) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::pwrite(fd, buf + done, n - done, at + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The recorder's own layout and PCM; the frame size from the header (block align).
bool recorder_layout(const std::array<std::uint8_t, kHeaderBytes>& h, std::uint32_t& frame_bytes,
                     std::uint32_t& rate) {
  // The tags are compared at fixed offsets, so a file with an extra chunk before "data" is refused
  // and not searched.
  const auto tag = [&](std::size_t at, const char* t) { return std::memcmp(h.data() + at, t, 4) == 0; };
  if (!tag(0, "RIFF") || !tag(8, "WAVE") || !tag(12, "fmt ") || !tag(36, "data")) return false;
  if (get32(h.data() + 16) != 16 || get16(h.data() + 20) != 1) return false;
  frame_bytes = get16(h.data() + 32);
  rate = get32(h.data() + 24);
  return frame_bytes > 0;
}

}  // namespace

std::optional<RecoveredRecording> repair_wave_sizes(const std::filesystem::path& wav) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  const int fd = ::open(wav.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  std::array<std::uint8_t, kHeaderBytes> h{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeaderBytes) ||
      !read_exact(fd, h.data(), h.size(), 0))
    return std::nullopt;
  std::uint32_t frame_bytes = 0, rate = 0;
  if (!recorder_layout(h, frame_bytes, rate)) return std::nullopt;

  const auto length = static_cast<std::uint64_t>(st.st_size);
  // The sizes are 32-bit: a longer file keeps its bytes, the header covers what it can.
  const std::uint64_t room = std::numeric_limits<std::uint32_t>::max() - (kHeaderBytes - 8);
  // For 4-byte frames and a length of 1046, 1002 bytes follow the header: 250 frames, data 1000,
  // cut 2, and the size at byte 4 becomes 1036.
  const std::uint64_t frames = std::min(length - kHeaderBytes, room) / frame_bytes;
  const std::uint64_t data = frames * frame_bytes;
  // A partial frame at the end is what a crash in the middle of a write leaves.
  const std::uint64_t cut = length - kHeaderBytes <= room ? length - kHeaderBytes - data : 0;
  if (cut == 0 && get32(h.data() + 40) == data && get32(h.data() + 4) == data + kHeaderBytes - 8)
    return std::nullopt;  // closed normally

  // The cut comes before the sizes; if the run stops in between, the old sizes still disagree and
  // the next call repairs the file again.
  if (cut > 0 && ::ftruncate(fd, static_cast<off_t>(length - cut)) != 0) return std::nullopt;
  std::uint8_t v[4];
  put32(v, static_cast<std::uint32_t>(data + kHeaderBytes - 8));
  if (!write_exact(fd, v, 4, 4)) return std::nullopt;
  put32(v, static_cast<std::uint32_t>(data));
  if (!write_exact(fd, v, 4, 40) || ::fsync(fd) != 0) return std::nullopt;

  RecoveredRecording r;
  r.path = wav;
  r.frames = frames;
  r.seconds = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
  r.dropped_bytes = cut;
  return r;
}

}  // namespace tessaran
