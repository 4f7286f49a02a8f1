// Material tables come from users' folders and from other machines: any bytes must load (or be
// refused with the conversion error), and a table that loaded must save and load back to the
// same materials, diameters and velocities.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/profile.h"
#include "fuzz/fuzz_helpers.h"
#include "pipe/material_table.h"

namespace {

using namespace tessaran;
using fuzzing::as_read_back;

bool same_table(const MaterialTable& a, const MaterialTable& b) {
  if (a.mat_count != b.mat_count) return false;
  for (int i = 0; i < a.mat_count; ++i) {
    const Tsingle_mat& x = a.mat_table[static_cast<std::size_t>(i)];
    const Tsingle_mat& y = b.mat_table[static_cast<std::size_t>(i)];
    if (as_read_back(x.mat_name) != y.mat_name || x.dm != y.dm) return false;
    for (int j = 0; j < x.dm; ++j) {
      const auto k = static_cast<std::size_t>(j);
      if (as_read_back(x.n[k]) != y.n[k] || x.v[k] != y.v[k]) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MaterialTable table;
  try {
    read_pipetable(table, ProfileFile::from_text(bytes));
  } catch (const EConvertError&) {
    return 0;  // refused as the program refuses it; what was read stays within the limits
  }
  if (table.mat_count < 0 || table.mat_count > kMaxMaterials) __builtin_trap();
  MaterialTable again;
  try {
    read_pipetable(again, ProfileFile::from_text(pipetable_profile(table).to_bytes()));
  } catch (const EConvertError&) {
    __builtin_trap();  // a table the program wrote must load
  }
  if (!same_table(table, again)) __builtin_trap();
  (void)get_vel(table, "100", "PVC");
  (void)get_mat_index(table, "PVC");
  return 0;
}
