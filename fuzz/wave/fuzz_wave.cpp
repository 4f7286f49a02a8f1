// Wave files arrive from field recorders and other programs: any bytes must be refused cleanly
// or read without touching memory outside the input.
#include <cstdint>
#include <string_view>

#include "files/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto w = tessaran::parse_wave(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int c = 0; c < w.channels && c < 4; ++c) (void)w.channel(c);
  } catch (const tessaran::WaveFormatError&) {
  }
  return 0;
}
