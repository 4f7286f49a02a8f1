// Texts that Windows-1252 cannot hold (Polish and Greek place names, Cyrillic site names, the
// minute and second marks of a GPS position) must come back from every file the program
// writes as they went in. Texts that fit stay in Windows-1252, so that such files remain
// readable by the Windows program.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/durable_file.h"
#include "base/profile.h"
#include "files/correlation_file.h"
#include "files/map_link.h"
#include "files/settings.h"
#include "pipe/material_table.h"
#include "tests/common/file_helpers.h"

namespace fs = std::filesystem;
using namespace tessaran;
using tessaran::testing::read_file;

namespace {

struct Text {
  const char* name;
  std::string text;
  bool fits_windows_1252;
};

void PrintTo(const Text& t, std::ostream* os) { *os << t.name; }

const std::vector<Text> kTexts = {
    {"polish", "\u0141\u00f3d\u017a", false},                           // Łódź
    {"cyrillic", "\u041c\u043e\u0441\u043a\u0432\u0430, \u0443\u043b. 5", false},  // Москва, ул. 5
    {"greek", "\u0391\u03b8\u03ae\u03bd\u03b1", false},                   // Αθήνα
    {"gps marks", "52\u00b013\u203247\u2033N", false},                    // 52°13′47″N
    {"german", "Stra\u00dfe 5 \u20ac", true},                             // Straße 5 €
    // Fits Windows-1252, but those bytes would read back as UTF-8 ("é"): written as UTF-8.
    {"looks like utf-8", "\u00c3\u00a9", true},
};

class FileTexts : public ::testing::TestWithParam<Text> {
 protected:
  void SetUp() override { dir_ = tessaran::testing::fresh_test_dir("texts_"); }
  void TearDown() override { fs::remove_all(dir_); }

  // The bytes on disk: Windows-1252 exactly when the text fits and cannot be misread.
  void expect_encoding(const fs::path& file) const {
    const std::string raw = read_file(file);
    const std::string& t = GetParam().text;
    if (GetParam().fits_windows_1252 && !is_valid_utf8(encode_system_codepage(t)))
      EXPECT_EQ(raw.find(t), std::string::npos) << file << " holds Windows-1252";
    else
      EXPECT_NE(raw.find(t), std::string::npos) << file << " holds UTF-8";
  }
  fs::path dir_;
};

}  // namespace

TEST_P(FileTexts, SettingsFile) {
  const AppFolders folders = folder_names(dir_ / "docs", dir_ / "prog");
  fs::create_directories(folders.config_folder);
  const fs::path data_dir = dir_ / ("site " + GetParam().text);
  fs::create_directories(data_dir);
  AppSettings saved;
  saved.label = GetParam().text;
  saved.data_dir = data_dir.string();
  ASSERT_TRUE(save_ini(folders, saved, 6000));
  AppSettings loaded;
  load_ini(folders, loaded);
  EXPECT_EQ(loaded.label, saved.label);
  EXPECT_EQ(loaded.data_dir, saved.data_dir) << "not replaced by data_folder";
  expect_encoding(settings_file(folders));
}

TEST_P(FileTexts, MaterialTable) {
  const MaterialFiles files{dir_, "english", 0};
  MaterialTable saved;
  saved.mat_count = 1;
  saved.mat_table[0].mat_name = GetParam().text;
  saved.mat_table[0].dm = 1;
  saved.mat_table[0].n[0] = "DN 100 " + GetParam().text;
  saved.mat_table[0].v[0] = 1250;
  ASSERT_TRUE(save_pipetable_ini(saved, files));
  MaterialTable loaded;
  load_pipetable_ini(loaded, files);
  EXPECT_EQ(loaded.mat_table[0].mat_name, saved.mat_table[0].mat_name);
  EXPECT_EQ(get_vel(loaded, saved.mat_table[0].n[0], GetParam().text), 1250);
  expect_encoding(files.user_file());
}

TEST_P(FileTexts, MapViewerSettings) {
  GpsPosition saved;
  saved.home_location_lat = GetParam().text;
  saved.home_location_lon_d = "21\u00b000\u203211\u2033E";
  saved.home_type = kHomeTypePosition;
  ASSERT_TRUE(save_map_ini(dir_, saved, GetParam().text));
  const GpsPosition loaded = load_map_ini(dir_);
  EXPECT_EQ(loaded.home_location_lat, saved.home_location_lat);
  EXPECT_EQ(loaded.home_location_lon_d, saved.home_location_lon_d);
  EXPECT_EQ(ProfileFile(kartiva_ini(dir_)).read_string("user", "script_prefix", ""), GetParam().text);
}

TEST_P(FileTexts, CommentCompanion) {
  const std::vector<std::string> lines{GetParam().text, "", "Leck bei " + GetParam().text};
  ASSERT_TRUE(write_file_replacing(dir_ / "site.txt", comment_file_bytes(lines)));
  EXPECT_EQ(comment_lines_from_bytes(read_file(dir_ / "site.txt")), lines);
  expect_encoding(dir_ / "site.txt");
}

TEST_P(FileTexts, CorrelationFile) {
  CorrelationHeader h;
  h.gps.home_location_lat = GetParam().text;
  h.gps.home_type = kHomeTypePosition;
  h.section_count = 1;
  h.sections[0].material = GetParam().text;
  h.sections[0].diameter = "150 " + GetParam().text;
  h.sections[0].vel = 1200;
  const std::vector<TComplex> cross(4, TComplex{1.0f, -1.0f});
  const std::vector<float> mag(4, 2.0f);
  ASSERT_TRUE(write_file_replacing(dir_ / "site.cor", format_correlation_file(h, cross, mag, mag)));
  const CorReadResult r = read_correlation_file(dir_ / "site.cor", 4, 0.0);
  ASSERT_TRUE(r.data) << r.detail;
  EXPECT_EQ(r.data->header.gps.home_location_lat, GetParam().text);
  EXPECT_EQ(r.data->header.sections[0].material, GetParam().text);
  EXPECT_EQ(r.data->header.sections[0].diameter, h.sections[0].diameter);
  expect_encoding(dir_ / "site.cor");
}

INSTANTIATE_TEST_SUITE_P(Texts, FileTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ' || c == '-') c = '_';
                           return n;
                         });
