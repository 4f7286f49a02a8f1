// The data that ships in program_folder/ must load through the program's own readers, seeded
// into a fresh folder tree exactly as a first start does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "lang/Usprache.h"
#include "base/codepage.h"
#include "files/folders.h"
#include "base/profile.h"
#include "pipe/material_table.h"
#include "views/colour_table.h"

namespace fs = std::filesystem;
using namespace tessaran;

namespace {

const fs::path kProgramFolder = fs::path(TESSARAN_SOURCE_DIR) / "program_folder";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShippedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    docs_ = fs::temp_directory_path() / ("shipped_" + std::to_string(::getpid()));
    fs::remove_all(docs_);
    folders_ = folder_names(docs_, kProgramFolder);
    setup_folders(folders_);
  }
  static void TearDownTestSuite() { fs::remove_all(docs_); }
  static inline fs::path docs_;
  static inline AppFolders folders_;
};

// Every id the program's windows and messages ask for by number.
constexpr std::array kUsedIds{2,   4,   6,   9,   12,  13,  14,  16,  17,  31,  32,  33,  34,
                              36,  43,  45,  47,  48,  49,  50,  51,  56,  57,  58,  59,  60,
                              61,  62,  67,  68,  70,  72,  73,  74,  76,  83,  84,  87,  88,
                              89,  90,  91,  93,  94,  98,  102, 202, 215, 223, 225, 226, 300,
                              301, 310, 314, 315, 316, 318, 334, 335, 339, 340, 341, 345,
                              640, 641, 642};

}  // namespace

TEST_F(ShippedData, LanguagesCoverTheSameIds) {
  LanguageTable english, german;
  std::string en = "english", de = "german";
  ASSERT_TRUE(english.load_language(folders_.config_folder, en));
  ASSERT_TRUE(german.load_language(folders_.config_folder, de));
  ASSERT_EQ(de, "german");
  for (const int id : kUsedIds) {
    EXPECT_FALSE(english.lang_str(id).empty()) << "english id " << id;
    EXPECT_FALSE(german.lang_str(id).empty()) << "german id " << id;
  }
  for (int id = 1; id <= LanguageTable::kMaxId; ++id)
    EXPECT_EQ(english.lang_str(id).empty(), german.lang_str(id).empty()) << "id " << id;
  EXPECT_EQ(german.lang_str(31), "L\xC3\xA4nge");  // UTF-8 reaches the table intact
  EXPECT_EQ(sprachfiles(folders_.config_folder, "english"),
            (std::vector<std::string>{"english", "german"}));
}

namespace {

// Physical band of the leak-noise velocity in water-filled pipes of each shipped material, m/s:
// metal pipes 1000 … 1450, cement-bound ones 850 … 1150, PVC 300 … 550, PE 200 … 450.
struct Band {
  double lo, hi;
};
std::optional<Band> physical_band(const std::string& material) {
  static const std::map<std::string, Band> bands = {
      {"Cast iron", {1000, 1450}},       {"Grauguss", {1000, 1450}},
      {"Ductile iron", {1000, 1450}},    {"Duktiler Guss", {1000, 1450}},
      {"Steel", {1000, 1450}},           {"Stahl", {1000, 1450}},
      {"Copper", {1000, 1450}},          {"Kupfer", {1000, 1450}},
      {"Asbestos cement", {850, 1150}},  {"Asbestzement", {850, 1150}},
      {"Concrete", {850, 1150}},         {"Beton", {850, 1150}},
      {"PVC", {300, 550}},
      {"PE/HDPE", {200, 450}},           {"PE-HD", {200, 450}}};
  const auto it = bands.find(material);
  if (it == bands.end()) return std::nullopt;
  return it->second;
}

}  // namespace

TEST_F(ShippedData, MaterialTablesHavePlausibleVelocities) {
  struct Case {
    const char* language;
    int m_unit;
    const char* file;
  } cases[] = {{"english", 0, "english.tab"}, {"german", 0, "german.tab"}, {"german", 1, "english.iab"}};
  for (const auto& c : cases) {
    const MaterialFiles files{folders_.config_folder, c.language, c.m_unit};
    ASSERT_EQ(files.read_file().filename(), c.file);
    MaterialTable t;
    ASSERT_NO_THROW(load_pipetable_ini(t, files)) << c.file;
    EXPECT_EQ(t.mat_count, 8) << c.file;
    const double per_metre = c.m_unit == 1 ? 1.0 / 0.3048 : 1.0;  // imperial tables: ft/s
    std::set<std::string> names;
    for (int i = 0; i < t.mat_count; ++i) {
      const Tsingle_mat& m = t.mat_table[i];
      EXPECT_TRUE(names.insert(m.mat_name).second) << c.file << ": " << m.mat_name;
      EXPECT_GT(m.dm, 0) << c.file << ": " << m.mat_name;
      const auto band = physical_band(m.mat_name);
      ASSERT_TRUE(band) << c.file << ": no physical band known for " << m.mat_name;
      std::set<std::string> diameters;
      for (int j = 0; j < m.dm; ++j) {
        // Unique texts, so that every entry is reachable through get_vel.
        EXPECT_TRUE(diameters.insert(m.n[j]).second) << c.file << ": " << m.mat_name << " " << m.n[j];
        EXPECT_EQ(get_vel(t, m.n[j], m.mat_name), m.v[j]);
        EXPECT_GE(m.v[j], band->lo * per_metre) << c.file << ": " << m.mat_name << " " << m.n[j];
        EXPECT_LE(m.v[j], band->hi * per_metre) << c.file << ": " << m.mat_name << " " << m.n[j];
      }
    }
  }
}

TEST_F(ShippedData, ColourTableSetsEveryKey) {
  const ProfileFile ini(colortable_file(folders_.config_folder));
  for (const char* key : {"number", "time_back", "coherence_back", "coherence_front",
                          "coherence_filter", "correlation_back", "correlation_front",
                          "correlation_filter", "panels_back", "flange", "flange_center", "text",
                          "mat_center", "standard_font"})
    EXPECT_TRUE(ini.has_key("color", key)) << key;
  for (int i = 1; i <= kMaterialColours; ++i)
    EXPECT_TRUE(ini.has_key("color", "mat_color[" + std::to_string(i) + "]")) << i;
  ColourTable t;
  ASSERT_NO_THROW(load_colortable_ini(t, folders_.config_folder));
  EXPECT_NE(t.correlation_front, t.correlation_back);
  EXPECT_NE(t.coherence_front, t.coherence_back);
  EXPECT_NE(t.coherence_filter, t.coherence_back);
  EXPECT_NE(t.text, t.panels_back);
}

TEST_F(ShippedData, CommentTemplate) {
  const std::string text = read_file(folders_.config_folder / "template.txt");
  EXPECT_GT(text.size(), 20u);
  EXPECT_TRUE(is_valid_utf8(decode_system_codepage(text)));
}

TEST_F(ShippedData, SymbolBitmapsHaveUniformBackground) {
  for (const char* name : {"senderA.bmp", "senderB.bmp", "hydrant.bmp", "schieber.bmp", "leck.bmp"}) {
    const std::string b = read_file(folders_.pics_folder / name);
    ASSERT_GT(b.size(), 54u) << name;
    const auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
      return v;
    };
    ASSERT_EQ(b.substr(0, 2), "BM") << name;
    EXPECT_EQ(u32(18), 48u) << name;
    EXPECT_EQ(u32(22), 48u) << name;  // positive height: bottom-up, so the first pixel is bottom-left
    ASSERT_EQ(static_cast<unsigned char>(b[28]), 24) << name;
    const std::size_t data = u32(10), row = 48 * 3;
    ASSERT_GE(b.size(), data + 48 * row) << name;
    const auto pixel = [&](int x, int y) { return b.substr(data + y * row + x * 3, 3); };
    const std::string background = pixel(0, 0);
    int symbol_pixels = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) symbol_pixels += pixel(x, y) != background;
    EXPECT_EQ(pixel(47, 0), background) << name;
    EXPECT_EQ(pixel(0, 47), background) << name;
    EXPECT_EQ(pixel(47, 47), background) << name;
    EXPECT_GT(symbol_pixels, 300) << name;
  }
  EXPECT_EQ(read_file(folders_.pics_folder / "logo.bmp").substr(0, 2), "BM");
}
