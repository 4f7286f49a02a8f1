// Recordings arrive from field recorders and other programs: any bytes must be refused cleanly
// or read without touching memory outside the input, through the same reader the office
// analysis uses (libsndfile, the samples of an unfinished wave header read from its chunks, and
// 24-bit samples taken from their bytes). Read whole and channel by channel, the samples must
// be the same to the bit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/recording_reader.h"

namespace {

constexpr std::size_t kFrames = 256;
constexpr int kReads = 64;  // a compressed input may unpack to far more than its size

tessaran::RecordingReader open(const std::uint8_t* data, std::size_t size) {
  return tessaran::RecordingReader(
      tessaran::memory_source(std::string_view(reinterpret_cast<const char*>(data), size)), "input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tessaran::RecordingReader whole = open(data, size);
    tessaran::RecordingReader apart = open(data, size);
    const int channels = whole.info().channels;
    const auto stride = static_cast<std::size_t>(channels);
    std::vector<float> frames(kFrames * stride);
    // The first and the last channel (or the only one) apart, as the analysis takes A and B.
    const int taken[2] = {0, channels - 1};
    const std::size_t count = channels > 1 ? 2 : 1;
    std::vector<float> plane_a(kFrames), plane_b(kFrames);
    float* const planes[2] = {plane_a.data(), plane_b.data()};
    for (int i = 0; i < kReads; ++i) {
      const std::size_t n = whole.read(frames.data(), kFrames);
      const std::size_t m = apart.read_channels(std::span(taken, count), std::span(planes, count), kFrames);
      if (n != m) std::abort();
      for (std::size_t f = 0; f < n; ++f) {
        for (std::size_t c = 0; c < count; ++c) {
          const float x = frames[f * stride + static_cast<std::size_t>(taken[c])];
          if (std::memcmp(&x, planes[c] + f, sizeof x) != 0) std::abort();
        }
      }
      if (n == 0) break;
    }
  } catch (const tessaran::RecordingError&) {
  }
  return 0;
}
