#include "base/Utools.h"

#include <gtest/gtest.h>

#include "tests/common/file_helpers.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using namespace tessaran;

namespace {

using tessaran::testing::read_file;
using tessaran::testing::write_file;

class ShellHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tessaran::testing::fresh_test_dir("utools_");
    write_file(root_ / "src" / "a.txt", "A");
    write_file(root_ / "src" / "sub" / "b.txt", "B");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Sets an environment variable for one test and restores the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(MaskMatches, WindowsWildcards) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"english.csv", "*.csv", true},
      {"ENGLISH.CSV", "*.csv", true},  // the shell ignores letter case
      {"english.csv.bak", "*.csv", false},
      {"english.tab", "*.csv;*.tab", true},
      {"logo.png", "*.bmp;*.gif;*.jpg;*.png", true},
      {"a1b", "a?b", true},
      {"ab", "a?b", false},
      {"aXbYc", "a*b*c", true},
      {"abcb", "*b", true},
      {"", "*", true},
      {"x", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mask_matches(c.name, c.mask), c.match) << c.name << " / " << c.mask;
}

TEST_F(ShellHelpers, CopyFolderOntoMissingDestinationTakesItsName) {
  ASSERT_TRUE(copy_folder(root_ / "src", root_ / "dest" / ""));
  EXPECT_EQ(read_file(root_ / "dest" / "a.txt"), "A");
  EXPECT_EQ(read_file(root_ / "dest" / "sub" / "b.txt"), "B");
  EXPECT_FALSE(fs::exists(root_ / "dest" / "src"));
}

TEST_F(ShellHelpers, CopyFolderOntoExistingDestinationMakesSubFolder) {
  write_file(root_ / "dest" / "own.txt", "mine");
  ASSERT_TRUE(copy_folder(root_ / "src/", root_ / "dest"));
  EXPECT_EQ(read_file(root_ / "dest" / "src" / "a.txt"), "A");
  EXPECT_EQ(read_file(root_ / "dest" / "own.txt"), "mine");
  EXPECT_FALSE(fs::exists(root_ / "dest" / "a.txt"));
}

TEST_F(ShellHelpers, CopyFolderRefusals) {
  EXPECT_FALSE(copy_folder(root_ / "missing", root_ / "dest"));
  EXPECT_FALSE(copy_folder(root_ / "src" / "a.txt", root_ / "dest"));  // not a folder
  // A destination inside the source would copy itself without end.
  EXPECT_FALSE(copy_folder(root_ / "src", root_ / "src" / "inner"));
  EXPECT_FALSE(fs::exists(root_ / "src" / "inner"));
}

TEST_F(ShellHelpers, DeleteFolder) {
  EXPECT_TRUE(delete_folder(root_ / "src" / ""));  // trailing separator as the callers pass it
  EXPECT_FALSE(fs::exists(root_ / "src"));
  EXPECT_FALSE(delete_folder(root_ / "src"));
  EXPECT_FALSE(delete_folder(""));
  EXPECT_FALSE(delete_folder("/"));
}

TEST_F(ShellHelpers, CopyMatchingFilesReplacesAndSkipsFolders) {
  const fs::path src = root_ / "cfg", dst = root_ / "out";
  write_file(src / "english.csv", "new");
  write_file(src / "German.CSV", "de");
  write_file(src / "english.tab", "tab");
  fs::create_directories(src / "folder.csv");
  write_file(dst / "english.csv", "old");
  copy_matching_files(src, dst, "*.csv");
  EXPECT_EQ(read_file(dst / "english.csv"), "new");
  EXPECT_EQ(read_file(dst / "German.CSV"), "de");
  EXPECT_FALSE(fs::exists(dst / "english.tab"));
  EXPECT_FALSE(fs::exists(dst / "folder.csv"));
  copy_matching_files(root_ / "missing", dst, "*.csv");  // nothing to do, no failure
}

TEST_F(ShellHelpers, DocumentsFolderFromUserDirs) {
  const fs::path home = root_ / "home";
  write_file(home / ".config" / "user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  ScopedEnv h("HOME", home.string());
  ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv d("XDG_DOCUMENTS_DIR", std::nullopt);
  // The same answer with and without the xdg-user-dir program on the path.
  EXPECT_EQ(special_folder(CSIDL_PERSONAL), (home / "Dokumente").string());
  ScopedEnv p("PATH", (root_ / "nobin").string());
  EXPECT_EQ(special_folder(CSIDL_PERSONAL), (home / "Dokumente").string());
  EXPECT_EQ(special_folder(0x1234), "");
}

// Where the desktop names no documents folder, xdg-user-dir answers the home folder itself (as
// does a user-dirs.dirs entry of "$HOME/"): the tree goes to ~/Documents, not into the home.
TEST_F(ShellHelpers, DocumentsFolderThatIsTheHomeFolderMeansDocuments) {
  const fs::path home = root_ / "home";
  const fs::path bin = root_ / "bin";
  write_file(bin / "xdg-user-dir", "#!/bin/sh\necho \"$HOME\"\n");
  fs::permissions(bin / "xdg-user-dir", fs::perms::owner_all);
  ScopedEnv h("HOME", home.string());
  ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv p("PATH", bin.string());
  EXPECT_EQ(special_folder(CSIDL_PERSONAL), (home / "Documents").string());
  EXPECT_EQ(special_folder(CSIDL_DESKTOP), home.string());  // the desktop may be the home
  write_file(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  ScopedEnv none("PATH", (root_ / "nobin").string());
  EXPECT_EQ(special_folder(CSIDL_PERSONAL), (home / "Documents").string());
}

TEST_F(ShellHelpers, DocumentsFolderWithoutUserDirsOrProgram) {
  ScopedEnv h("HOME", (root_ / "home").string());
  ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv p("PATH", (root_ / "nobin").string());
  EXPECT_EQ(special_folder(CSIDL_PERSONAL), (root_ / "home" / "Documents").string());
}
