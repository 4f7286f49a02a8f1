// The protocol comment companion (.txt) is any text a user or another program left there: it
// must split into lines, and lines the program writes must read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/correlation_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = comment_lines_from_bytes(bytes);
  if (comment_lines_from_bytes(comment_file_bytes(lines)) != lines) __builtin_trap();
  return 0;
}
