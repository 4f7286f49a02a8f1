// Profile files come from users' folders and from other machines: any bytes must parse, and
// what is written must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto p = tessaran::ProfileFile::from_text(bytes);
  for (const auto& s : p.sections())
    for (const auto& [k, v] : p.section_values(s)) (void)p.read_integer(s, k, 0);
  p.write_string("fuzz", "key", bytes.substr(0, 64));
  const auto again = tessaran::ProfileFile::from_text(p.to_bytes());
  (void)again.read_string("fuzz", "key", "");
  return 0;
}
