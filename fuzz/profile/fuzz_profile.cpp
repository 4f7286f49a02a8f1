// Profile files (settings, the map viewer's kartiva.ini, the colour table) come from users'
// folders and from other machines: any bytes must parse, and every value read must survive
// being written into a new file and read back, whatever its characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/profile.h"
#include "fuzz/fuzz_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tessaran::ProfileFile;
  using tessaran::fuzzing::as_read_back;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto p = ProfileFile::from_text(bytes);
  ProfileFile copy;
  for (const auto& s : p.sections())
    for (const auto& [k, v] : p.section_values(s)) {
      (void)p.read_integer(s, k, 0);
      if (!copy.has_key(s, k)) copy.write_string(s, k, p.read_string(s, k, ""));  // first wins
    }
  const auto again = ProfileFile::from_text(copy.to_bytes());
  for (const auto& s : p.sections())
    for (const auto& [k, v] : p.section_values(s))
      if (again.read_string(s, k, "\x01missing") != as_read_back(p.read_string(s, k, ""))) __builtin_trap();
  return 0;
}
