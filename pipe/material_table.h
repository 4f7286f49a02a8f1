#pragma once
// Material and velocity table: for each pipe material its diameters and the sound velocity of
// leak noise for each of them, kept in a profile file in config_folder. Velocities are m/s in a
// metric table and ft/s in an imperial one; diameters are free texts ("150", "110 SDR11").
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile.h"

namespace tessaran {

inline constexpr int kMaxMaterials = 20;
inline constexpr int kMaxDiameters = 20;

struct Tsingle_mat {
  std::string mat_name;  // compared exactly (case-sensitive)
  std::int32_t dm = 0;   // diameters in use, 0 … 20
  std::array<std::string, kMaxDiameters> n{};  // diameter texts, entries 0 … dm-1 in use
  std::array<std::int32_t, kMaxDiameters> v{};  // velocity for n[j], m/s or ft/s
};

// Which files hold the table of the current unit system. Metric: "<language>.usr" when it
// exists, else the factory "<language>.tab"; imperial: "english.isr", else "english.iab".
// The editor writes the user file (".usr" / ".isr") only.
struct MaterialFiles {
  std::filesystem::path config_folder;
  std::string language = "english";
  int m_unit = 0;  // 0 metric, 1 imperial

  std::filesystem::path user_file() const;
  std::filesystem::path factory_file() const;
  // The user file if it exists, else the factory file.
  std::filesystem::path read_file() const;
};

struct MaterialTable {
  // Positions 1 … 20 of the file and the editor are indices 0 … 19 here.
  std::array<Tsingle_mat, kMaxMaterials> mat_table{};
  int mat_count = 0;  // 0 … 20

  // Editor state: selected material and diameter row, 1-based. The diameter row is always 1,
  // so a new diameter goes first and the delete button removes the first one.
  int selected_mat = 1;
  int selected_dia = 1;
  bool editor_open = false;
};

// Reads the table of the current unit system. A missing file, or a missing or non-numeric
// number / dm / v<j>, throws EConvertError at that point; what was read before stays.
// number and dm above 20 are read as 20 (below 0 as 0). Entries beyond the counts keep
// whatever they held.
void load_pipetable_ini(MaterialTable& table, const MaterialFiles& files);
// Replaces the user file with the whole table ([material] number, then [mat<i>] with
// mat_name, dm, n<j>/v<j> pairs). The old file stays until the new one is complete on the
// disk (write_file_replacing). False when the file cannot be written.
bool save_pipetable_ini(const MaterialTable& table, const MaterialFiles& files);
// The two steps on a profile in memory: reading (throws as load_pipetable_ini) and the file's
// contents as save_pipetable_ini writes them.
void read_pipetable(MaterialTable& table, const ProfileFile& ini);
ProfileFile pipetable_profile(const MaterialTable& table);

// Velocity of the last entry whose material name and diameter text equal the arguments
// exactly; 0 when there is none.
std::int32_t get_vel(const MaterialTable& table, std::string_view diameter,
                     std::string_view material);
// 1-based position of the last material of that name; 0 when there is none (entry 0 of the
// colour table's material colours serves unknown materials).
std::int32_t get_mat_index(const MaterialTable& table, std::string_view material);

// The editor's operations. Each writes the user file at once, as the table editor does, and
// throws std::runtime_error when that file cannot be written (the change stays in memory).
// They return false, changing nothing, when refused: a 21st material or diameter, deleting
// from an empty list, no material selected.

// Inserts a material with no diameters at the selected row; the old one moves down.
bool mat_insert(MaterialTable& table, const MaterialFiles& files, std::string name);
// Deletes the selected material; the selection is kept within the remaining rows.
bool mat_delete(MaterialTable& table, const MaterialFiles& files);
// Inserts a diameter as the first entry of the selected material. A velocity text that is not
// an integer throws EConvertError before anything changes.
bool diavel_insert(MaterialTable& table, const MaterialFiles& files, std::string diameter,
                   std::string_view velocity_text);
// Removes the first diameter of the selected material.
bool diavel_delete(MaterialTable& table, const MaterialFiles& files);
// Enter in the material grid: the grid's texts become the material names (at most 20;
// materials past the new count fall out of use), then the table is saved.
void mat_names_commit(MaterialTable& table, const MaterialFiles& files,
                      const std::vector<std::string>& names);
// Restores the factory table: deletes the user file, selects row 1 / 1 and loads again
// (throws like load_pipetable_ini).
void set_standard_mat(MaterialTable& table, const MaterialFiles& files);

}  // namespace tessaran
