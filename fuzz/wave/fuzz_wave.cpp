// Recordings arrive from field recorders and other programs: any bytes must be refused cleanly
// or read without touching memory outside the input, through the same reader the office
// analysis uses (libsndfile, and the samples of an unfinished wave header read from its chunks).
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/recording_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tessaran::RecordingReader reader(
        tessaran::memory_source(std::string_view(reinterpret_cast<const char*>(data), size)), "input");
    const auto channels = static_cast<std::size_t>(reader.info().channels);
    std::vector<float> frames(256 * channels);
    // A compressed input may unpack to far more than its size: a bounded amount is enough.
    for (int i = 0; i < 64 && reader.read(frames.data(), 256) > 0; ++i) {
    }
  } catch (const tessaran::RecordingError&) {
  }
  return 0;
}
