#include "pipe/material_table.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "base/profile.h"
#include "base/str_to_int.h"

namespace tessaran {

namespace fs = std::filesystem;

namespace {

// The language part of a table name comes from the settings file; a name that could reach
// outside config_folder falls back to the english tables.
std::string safe_language(const std::string& language) {
  const bool plain = !language.empty() && language != "." && language != ".." &&
                     language.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
  return plain ? language : "english";
}

std::string mat_section(int i) { return "mat" + std::to_string(i); }

int clamp_count(std::int32_t count, int limit) { return std::clamp<std::int32_t>(count, 0, limit); }

void save_or_throw(const MaterialTable& table, const MaterialFiles& files) {
  if (!save_pipetable_ini(table, files))
    throw std::runtime_error("Unable to write to " + files.user_file().string());
}

Tsingle_mat* selected_material(MaterialTable& t) {
  if (t.selected_mat < 1 || t.selected_mat > t.mat_count) return nullptr;
  return &t.mat_table[static_cast<std::size_t>(t.selected_mat - 1)];
}

}  // namespace

fs::path MaterialFiles::user_file() const {
  return config_folder / (m_unit == 1 ? std::string("english.isr") : safe_language(language) + ".usr");
}

fs::path MaterialFiles::factory_file() const {
  return config_folder / (m_unit == 1 ? std::string("english.iab") : safe_language(language) + ".tab");
}

fs::path MaterialFiles::read_file() const {
  std::error_code ec;
  fs::path user = user_file();
  return fs::exists(user, ec) ? user : factory_file();
}

void load_pipetable_ini(MaterialTable& table, const MaterialFiles& files) {
  read_pipetable(table, ProfileFile(files.read_file()));
}

void read_pipetable(MaterialTable& table, const ProfileFile& ini) {
  table.mat_count = clamp_count(StrToInt(ini.read_string("material", "number", "")), kMaxMaterials);
  for (int i = 1; i <= table.mat_count; ++i) {
    Tsingle_mat& m = table.mat_table[static_cast<std::size_t>(i - 1)];
    const std::string sec = mat_section(i);
    m.mat_name = ini.read_string(sec, "mat_name", "");
    m.dm = clamp_count(StrToInt(ini.read_string(sec, "dm", "")), kMaxDiameters);
    for (int j = 1; j <= m.dm; ++j) {
      const auto k = static_cast<std::size_t>(j - 1);
      m.n[k] = ini.read_string(sec, "n" + std::to_string(j), "");
      m.v[k] = StrToInt(ini.read_string(sec, "v" + std::to_string(j), ""));
    }
  }
}

ProfileFile pipetable_profile(const MaterialTable& table) {
  // A fresh profile, so that the file holds exactly the current table in the order above.
  ProfileFile ini;
  const int count = clamp_count(table.mat_count, kMaxMaterials);
  ini.write_integer("material", "number", count);
  for (int i = 1; i <= count; ++i) {
    const Tsingle_mat& m = table.mat_table[static_cast<std::size_t>(i - 1)];
    const std::string sec = mat_section(i);
    ini.write_string(sec, "mat_name", m.mat_name);
    const int dm = clamp_count(m.dm, kMaxDiameters);
    ini.write_integer(sec, "dm", dm);
    for (int j = 1; j <= dm; ++j) {
      const auto k = static_cast<std::size_t>(j - 1);
      ini.write_string(sec, "n" + std::to_string(j), m.n[k]);
      ini.write_integer(sec, "v" + std::to_string(j), m.v[k]);
    }
  }
  return ini;
}

bool save_pipetable_ini(const MaterialTable& table, const MaterialFiles& files) {
  // Replaced, never deleted first: a full disk must not cost the user their edited table.
  return pipetable_profile(table).save_as(files.user_file());
}

std::int32_t get_vel(const MaterialTable& table, std::string_view diameter,
                     std::string_view material) {
  std::int32_t vel = 0;
  for (int i = 0; i < clamp_count(table.mat_count, kMaxMaterials); ++i) {
    const Tsingle_mat& m = table.mat_table[static_cast<std::size_t>(i)];
    if (m.mat_name != material) continue;
    for (int j = 0; j < clamp_count(m.dm, kMaxDiameters); ++j)
      if (m.n[static_cast<std::size_t>(j)] == diameter) vel = m.v[static_cast<std::size_t>(j)];
  }
  return vel;
}

std::int32_t get_mat_index(const MaterialTable& table, std::string_view material) {
  std::int32_t index = 0;
  for (int i = 0; i < clamp_count(table.mat_count, kMaxMaterials); ++i)
    if (table.mat_table[static_cast<std::size_t>(i)].mat_name == material) index = i + 1;
  return index;
}

bool mat_insert(MaterialTable& t, const MaterialFiles& files, std::string name) {
  if (t.mat_count >= kMaxMaterials) return false;
  // An empty table has no row to select; the first material goes to row 1.
  const int s = std::clamp(t.selected_mat, 1, t.mat_count + 1);
  ++t.mat_count;
  for (int i = t.mat_count; i > s; --i)
    t.mat_table[static_cast<std::size_t>(i - 1)] = std::move(t.mat_table[static_cast<std::size_t>(i - 2)]);
  Tsingle_mat& m = t.mat_table[static_cast<std::size_t>(s - 1)];
  m = Tsingle_mat{};
  m.mat_name = std::move(name);
  t.selected_mat = s;
  save_or_throw(t, files);
  return true;
}

bool mat_delete(MaterialTable& t, const MaterialFiles& files) {
  if (selected_material(t) == nullptr) return false;
  for (int i = t.selected_mat; i < t.mat_count; ++i)
    t.mat_table[static_cast<std::size_t>(i - 1)] = std::move(t.mat_table[static_cast<std::size_t>(i)]);
  t.mat_table[static_cast<std::size_t>(t.mat_count - 1)] = Tsingle_mat{};
  --t.mat_count;
  t.selected_mat = std::clamp(t.selected_mat, 1, std::max(1, t.mat_count));
  t.selected_dia = 1;
  save_or_throw(t, files);
  return true;
}

bool diavel_insert(MaterialTable& t, const MaterialFiles& files, std::string diameter,
                   std::string_view velocity_text) {
  Tsingle_mat* m = selected_material(t);
  if (m == nullptr || m->dm >= kMaxDiameters) return false;
  // Converted before the table changes: a bad velocity must not leave a half-made row.
  const std::int32_t vel = StrToInt(velocity_text);
  const int d = std::clamp(t.selected_dia, 1, m->dm + 1);
  ++m->dm;
  for (int j = m->dm; j > d; --j) {
    m->n[static_cast<std::size_t>(j - 1)] = std::move(m->n[static_cast<std::size_t>(j - 2)]);
    m->v[static_cast<std::size_t>(j - 1)] = m->v[static_cast<std::size_t>(j - 2)];
  }
  m->n[static_cast<std::size_t>(d - 1)] = std::move(diameter);
  m->v[static_cast<std::size_t>(d - 1)] = vel;
  save_or_throw(t, files);
  return true;
}

bool diavel_delete(MaterialTable& t, const MaterialFiles& files) {
  Tsingle_mat* m = selected_material(t);
  if (m == nullptr || t.selected_dia < 1 || t.selected_dia > m->dm) return false;
  for (int j = t.selected_dia; j < m->dm; ++j) {
    m->n[static_cast<std::size_t>(j - 1)] = std::move(m->n[static_cast<std::size_t>(j)]);
    m->v[static_cast<std::size_t>(j - 1)] = m->v[static_cast<std::size_t>(j)];
  }
  m->n[static_cast<std::size_t>(m->dm - 1)].clear();
  m->v[static_cast<std::size_t>(m->dm - 1)] = 0;
  --m->dm;
  save_or_throw(t, files);
  return true;
}

void mat_names_commit(MaterialTable& t, const MaterialFiles& files,
                      const std::vector<std::string>& names) {
  t.mat_count = static_cast<int>(std::min<std::size_t>(names.size(), kMaxMaterials));
  for (int i = 0; i < t.mat_count; ++i)
    t.mat_table[static_cast<std::size_t>(i)].mat_name = names[static_cast<std::size_t>(i)];
  save_or_throw(t, files);
}

void set_standard_mat(MaterialTable& t, const MaterialFiles& files) {
  std::error_code ec;
  fs::remove(files.user_file(), ec);
  t.selected_mat = 1;
  t.selected_dia = 1;
  load_pipetable_ini(t, files);
}

}  // namespace tessaran
