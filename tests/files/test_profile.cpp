#include "base/profile.h"

#include <gtest/gtest.h>

#include "tests/common/file_helpers.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/codepage.h"

namespace fs = std::filesystem;
using tessaran::ProfileFile;

namespace {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tessaran::testing::fresh_test_dir("profile_test_");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

const char* kSample =
    "; settings\r\n"
    "[General]\r\n"
    "  Language = german  \r\n"
    "unit=1\r\n"
    "unit=2\r\n"
    "\r\n"
    "[general]\r\n"
    "language=english\r\n"
    "[Colours]\r\n"
    "red=$FF\r\n"
    "bad=12x\r\n"
    "neg=-5\r\n";

}  // namespace

TEST(ProfileRead, LookupRules) {
  const auto p = ProfileFile::from_text(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"general", "LANGUAGE", "german"},  // case-insensitive, trimmed, first section wins
      {"GENERAL", "unit", "1"},           // first key wins
      {"Colours", "red", "$FF"},
      {"Colours", "missing", "dflt"},
      {"Missing", "red", "dflt"},
      {"settings", "; settings", "dflt"},  // comment lines are not keys
  };
  for (const auto& c : cases)
    EXPECT_EQ(p.read_string(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
}

TEST(ProfileRead, IntegersAsDelphiConvertsThem) {
  const auto p = ProfileFile::from_text(kSample);
  EXPECT_EQ(p.read_integer("Colours", "red", 7), 255);
  EXPECT_EQ(p.read_integer("Colours", "neg", 7), -5);
  EXPECT_EQ(p.read_integer("Colours", "bad", 7), 7);
  EXPECT_EQ(p.read_integer("Colours", "none", 7), 7);
  EXPECT_TRUE(p.read_bool("General", "unit", false));
  EXPECT_FALSE(p.read_bool("General", "none", false));
}

TEST(ProfileRead, SectionsAndValuesInFileOrder) {
  const auto p = ProfileFile::from_text(kSample);
  EXPECT_EQ(p.sections(), (std::vector<std::string>{"General", "general", "Colours"}));
  const auto values = p.section_values("colours");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1].first, "bad");
  EXPECT_EQ(values[1].second, "12x");
}

TEST(ProfileWrite, ReplacesInPlaceAppendsToSectionAndAddsSectionsAtTheEnd) {
  auto p = ProfileFile::from_text("[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\nz=3\r\n");
  p.write_string("A", "Y", "20");   // in place, key spelled as written now
  p.write_string("a", "w", "4");    // end of its section, before the blank line
  p.write_integer("c", "v", -7);    // new section at the end
  p.write_string("b", "t", "line\r\nbreak");  // cannot inject a line of its own
  EXPECT_EQ(p.to_bytes(), "[a]\r\nx=1\r\nY=20\r\nw=4\r\n\r\n[b]\r\nz=3\r\nt=line  break\r\n[c]\r\nv=-7\r\n");
}

TEST(ProfileWrite, EraseSectionRemovesEveryCopy) {
  auto p = ProfileFile::from_text(kSample);
  p.erase_section("GENERAL");
  EXPECT_FALSE(p.has_section("general"));
  EXPECT_TRUE(p.has_key("colours", "red"));
}

TEST_F(TempDir, MissingFileIsCreatedWithCrLfInWindows1252) {
  const auto path = dir_ / "new.ini";
  ProfileFile p(path);
  EXPECT_FALSE(p.loaded_from_disk());
  p.write_string("Text", "name", "Grüße €");
  ASSERT_TRUE(p.save());
  EXPECT_EQ(tessaran::testing::read_file(path), "[Text]\r\nname=Gr\xFC\xDF" "e \x80\r\n");
  // Read back: not valid UTF-8, so taken as Windows-1252.
  ProfileFile again(path);
  EXPECT_TRUE(again.loaded_from_disk());
  EXPECT_EQ(again.read_string("text", "NAME", ""), "Grüße €");
  EXPECT_TRUE(fs::directory_iterator(dir_) != fs::directory_iterator());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temp left
}

TEST_F(TempDir, Utf8FilesAndLfLineEndsAreRead) {
  const auto path = dir_ / "utf8.ini";
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF[s]\nk=Stra\xC3\x9F" "e\n";
  EXPECT_EQ(ProfileFile(path).read_string("s", "k", ""), "Straße");
}

TEST_F(TempDir, SaveIntoMissingFolderFailsAndKeepsNothing) {
  ProfileFile p(dir_ / "no" / "such" / "x.ini");
  p.write_string("s", "k", "v");
  EXPECT_FALSE(p.save());
}

TEST(Codepage, WindowsWhereTheTextFitsUtf8WhereItDoesNot) {
  EXPECT_TRUE(tessaran::is_valid_utf8("abc \xC3\xA4"));
  EXPECT_FALSE(tessaran::is_valid_utf8("\xC0\xAF"));        // overlong
  EXPECT_FALSE(tessaran::is_valid_utf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(tessaran::is_valid_utf8("\xE4"));            // Latin-1 ä
  EXPECT_EQ(tessaran::decode_system_codepage("\x80\xE4\x9F"), "€äŸ");
  EXPECT_EQ(tessaran::encode_system_codepage("Grüße €"), "Gr\xFC\xDF" "e \x80");
  EXPECT_EQ(tessaran::encode_system_codepage("ä€Ÿ"), "ä€Ÿ") << "E4 80 9F would read back as U+401F";
  EXPECT_EQ(tessaran::encode_system_codepage("Ω"), "Ω") << "no character is lost";
  EXPECT_EQ(tessaran::encode_system_codepage("ä Ω"), "ä Ω") << "the whole text in one encoding";
  EXPECT_EQ(tessaran::encode_system_codepage("\u00c3\u00a9"), "\u00c3\u00a9")
      << "Windows-1252 C3 A9 would read back as UTF-8 é";
}
