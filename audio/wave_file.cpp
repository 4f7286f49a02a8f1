#include "audio/wave_file.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

namespace tessaran {

namespace {

constexpr std::size_t kStaging = 1000;
constexpr std::streamoff kTagWindow = 256;

void put16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}

void put32(std::uint8_t* at, std::uint32_t v) {
  put16(at, v & 0xFFFF);
  put16(at + 2, v >> 16);
}

bool read16(std::istream& in, std::uint16_t& v) {
  unsigned char b[2];
  if (!in.read(reinterpret_cast<char*>(b), 2)) return false;
  v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return true;
}

}  // namespace

std::array<std::uint8_t, kWaveHeaderSize> wave_header_bytes(const WAVEFORMATEX& format,
                                                            std::uint32_t riff_size,
                                                            std::uint32_t data_size) {
  std::array<std::uint8_t, kWaveHeaderSize> h{};
  std::memcpy(h.data(), "RIFF", 4);
  put32(h.data() + 4, riff_size);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(h.data() + 16, 16);
  put16(h.data() + 20, 1);
  put16(h.data() + 22, format.nChannels);
  // The rate field is written as two 16-bit halves, the high one 0: rates are 16-bit here.
  put16(h.data() + 24, format.nSamplesPerSec & 0xFFFF);
  put16(h.data() + 26, 0);
  put32(h.data() + 28, format.nAvgBytesPerSec);
  put16(h.data() + 32, format.nBlockAlign);
  put16(h.data() + 34, format.wBitsPerSample);
  std::memcpy(h.data() + 36, "data", 4);
  put32(h.data() + 40, data_size);
  return h;
}

bool write_wave_header(std::ostream& out, const WAVEFORMATEX& format) {
  const auto h = wave_header_bytes(format, 0, 0);
  out.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
  return static_cast<bool>(out);
}

bool patch_wave_sizes(std::iostream& file) {
  file.clear();
  file.seekp(0, std::ios::end);
  const std::streamoff size = file.tellp();
  if (size < static_cast<std::streamoff>(kWaveHeaderSize)) return false;
  std::uint8_t v[4];
  put32(v, static_cast<std::uint32_t>(size - 8));
  file.seekp(4);
  file.write(reinterpret_cast<const char*>(v), 4);
  put32(v, static_cast<std::uint32_t>(size - 44));
  file.seekp(40);
  file.write(reinterpret_cast<const char*>(v), 4);
  file.flush();
  return static_cast<bool>(file);
}

std::uint64_t stream_size(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

void interleave_streams(std::istream& lp, std::istream& rp, bool sixteen_bit, std::ostream& out) {
  const std::size_t sample = sixteen_bit ? 2 : 1;
  std::uint64_t frames = stream_size(lp) / sample;
  stream_size(rp);
  // Per staging buffer: 250 frames of 16-bit or 500 frames of 8-bit samples.
  const std::size_t frames_per_chunk = kStaging / (2 * sample);
  char left[kStaging / 2];
  char right[kStaging / 2];
  char staging[kStaging];
  while (frames > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, frames_per_chunk));
    lp.read(left, static_cast<std::streamsize>(n * sample));
    rp.read(right, static_cast<std::streamsize>(n * sample));
    if (lp.gcount() != static_cast<std::streamsize>(n * sample)) break;
    std::memset(right + rp.gcount(), 0, n * sample - static_cast<std::size_t>(rp.gcount()));
    for (std::size_t f = 0; f < n; ++f) {
      std::memcpy(staging + f * 2 * sample, left + f * sample, sample);
      std::memcpy(staging + f * 2 * sample + sample, right + f * sample, sample);
    }
    out.write(staging, static_cast<std::streamsize>(n * 2 * sample));
    frames -= n;
  }
}

void copy_stream(std::istream& in, std::ostream& out) {
  in.clear();
  in.seekg(0);
  char chunk[kStaging];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) out.write(chunk, in.gcount());
}

std::optional<PlayFileFormat> read_play_file_header(std::istream& in) {
  PlayFileFormat f;
  in.seekg(22);
  if (!read16(in, f.channels) || !read16(in, f.sample_rate)) return std::nullopt;
  in.seekg(8, std::ios::cur);
  if (!read16(in, f.bits_per_sample)) return std::nullopt;
  char tag[4];
  if (!in.read(tag, 4)) return std::nullopt;
  while (std::memcmp(tag, "data", 4) != 0) {
    // Slide one byte; the whole tag must stay within the header window.
    if (in.tellg() >= kTagWindow) return std::nullopt;
    std::memmove(tag, tag + 1, 3);
    if (!in.get(tag[3])) return std::nullopt;
  }
  std::uint16_t low, high;
  if (!read16(in, low) || !read16(in, high)) return std::nullopt;
  f.data_size = static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16;
  return f;
}

}  // namespace tessaran
