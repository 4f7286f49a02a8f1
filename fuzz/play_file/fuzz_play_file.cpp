// The player opens any wave file the operator points it at: its header reader must fail cleanly
// on every damaged file and leave the stream at a sample inside the file when it succeeds.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "audio/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (const auto format = tessaran::read_play_file_header(in)) {
    const auto at = in.tellg();
    if (at < 0 || static_cast<std::size_t>(at) > size) std::abort();
  }
  return 0;
}
