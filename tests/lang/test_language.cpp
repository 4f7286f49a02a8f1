#include "lang/Usprache.h"

#include <gtest/gtest.h>

#include "tests/common/file_helpers.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tessaran;

using tessaran::testing::read_file;
using tessaran::testing::write_file;

namespace {

class LanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tessaran::testing::fresh_test_dir("lang_");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  LanguageTable table_;
};

}  // namespace

TEST(LanguageText, LineRules) {
  LanguageTable t;
  t.set(7, "kept");
  t.load_language_text(
      "1;Start\r\n"
      "2;a;b;;c\r\n"         // only the first ";" separates
      "3; padded \n"         // no trimming; lone LF ends a line
      "4;first\r"            // lone CR ends a line
      "4;second\r\n"         // later lines replace earlier ones
      "5;L\xC3\xA4nge\r\n"   // UTF-8 kept as is
      "6;L\xE4nge\r\n"       // a single-byte code page is not UTF-8: empty text
      "no separator\r\n"
      "x9;letters\r\n"
      "-8;negative\r\n"
      "0;zero\r\n"
      "1001;beyond\r\n"
      "99999999999999999999;overflow\r\n"
      ";no id\r\n"
      "1000;last");  // no line end at the end of the file
  const std::pair<int, const char*> expected[] = {
      {1, "Start"}, {2, "a;b;;c"}, {3, " padded "}, {4, "second"}, {5, "L\xC3\xA4nge"},
      {6, ""},      {7, "kept"},   {8, ""},         {9, ""},       {1000, "last"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(t.lang_str(id), text) << "id " << id;
  EXPECT_EQ(t.lang_str(0), "");
  EXPECT_EQ(t.lang_str(1001), "");
}

TEST(LanguageText, ByteOrderMarkDoesNotHideFirstId) {
  LanguageTable t;
  t.load_language_text("\xEF\xBB\xBF" "1;OK\r\n2;Yes");
  EXPECT_EQ(t.lang_str(1), "OK");
  EXPECT_EQ(t.lang_str(2), "Yes");
}

TEST_F(LanguageFiles, SwitchingKeepsTextsTheNewFileLacks) {
  write_file(dir_ / "english.csv", "45;OK\r\n300;Distance\r\n");
  write_file(dir_ / "german.csv", "45;OK (de)\r\n");
  std::string language = "english";
  ASSERT_TRUE(table_.load_language(dir_, language));
  language = "german";
  ASSERT_TRUE(table_.load_language(dir_, language));
  EXPECT_EQ(language, "german");
  EXPECT_EQ(table_.lang_str(45), "OK (de)");
  EXPECT_EQ(table_.lang_str(300), "Distance");
}

TEST_F(LanguageFiles, MissingOrUnsafeNameFallsBackToEnglish) {
  write_file(dir_ / "english.csv", "45;OK\r\n");
  write_file(dir_.parent_path() / "outside.csv", "45;from outside\r\n");
  for (const std::string name : {"french", "", "../outside", "sub/x"}) {
    LanguageTable t;
    std::string language = name;
    EXPECT_TRUE(t.load_language(dir_, language)) << name;
    EXPECT_EQ(language, "english") << name;
    EXPECT_EQ(t.lang_str(45), "OK") << name;
  }
  fs::remove(dir_.parent_path() / "outside.csv");
}

TEST_F(LanguageFiles, MissingEnglishLeavesTable) {
  table_.set(45, "OK");
  std::string language = "french";
  EXPECT_FALSE(table_.load_language(dir_, language));
  EXPECT_EQ(language, "english");
  EXPECT_EQ(table_.lang_str(45), "OK");
}

TEST_F(LanguageFiles, ListRules) {
  for (const char* name : {"english.csv", "English.csv", "german.csv", "german.old.csv",
                           "NOTES.CSV", "readme.txt", "english.tab"})
    write_file(dir_ / name, "1;x\r\n");
  fs::create_directories(dir_ / "folder.csv");
  // The own file is left out by an exact, case-sensitive comparison; four characters from the
  // first "." go, so a two-dot name keeps an extension.
  const std::vector<std::string> expected{"english", "English", "NOTES", "german", "german.csv"};
  EXPECT_EQ(sprachfiles(dir_, "english"), expected);
  EXPECT_EQ(sprachfiles(dir_ / "missing", "german"), std::vector<std::string>{"german"});
}
