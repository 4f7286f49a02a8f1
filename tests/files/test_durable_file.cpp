// Saves replace a file whole or not at all, keep its permissions and write through symbolic
// links.
#include "base/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/common/file_helpers.h"

namespace fs = std::filesystem;
using namespace tessaran;
using tessaran::testing::FileSizeLimit;
using tessaran::testing::files_in;
using tessaran::testing::read_file;
using tessaran::testing::write_file;

namespace {

class DurableFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tessaran::testing::fresh_test_dir("durable_"); }
  // The permission is restored first because one test makes "locked" read-only. The error code
  // absorbs the failure in tests that never create that file.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  fs::perms perms_of(const fs::path& p) const { return fs::status(p).permissions(); }
  fs::path dir_;
};

}  // namespace

TEST_F(DurableFile, ReplacesWholeAndKeepsThePermissions) {
  struct Case {
    const char* name;
    fs::perms mode;
  };
  // The second mode includes group write, which a usual umask of 022 removes from a newly created
  // file. It survives only if the old file's mode is set explicitly on the replacement.
  for (const Case c : {Case{"private.ini", fs::perms::owner_read | fs::perms::owner_write},
                       Case{"shared.ini", fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::group_write |
                                              fs::perms::others_read}}) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / c.name;
    write_file(target, "old");
    fs::permissions(target, c.mode);
    ASSERT_TRUE(write_file_replacing(target, "new contents"));
    EXPECT_EQ(read_file(target), "new contents");
    EXPECT_EQ(perms_of(target), c.mode);
  }
  EXPECT_EQ(files_in(dir_), 2u) << "no temporary file stays behind";

  // A new file gets what any new file of the user gets.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // The umask can be read only by setting another one, so it is set and put back at once. With 022
  // a new file gets 0644.
  ASSERT_TRUE(write_file_replacing(dir_ / "fresh.cor", "x"));
  EXPECT_EQ(static_cast<unsigned>(perms_of(dir_ / "fresh.cor")), 0666u & ~mask);
}

TEST_F(DurableFile, WritesThroughSymbolicLinksAndKeepsThem) {
  fs::create_directories(dir_ / "elsewhere");
  write_file(dir_ / "elsewhere" / "real.ini", "old");
  // A relative target is resolved from the folder of the link, not from the working directory.
  fs::create_symlink(fs::path("elsewhere") / "real.ini", dir_ / "link.ini");  // relative
  fs::create_symlink(dir_ / "link.ini", dir_ / "chain.ini");                  // link to a link
  fs::create_symlink(dir_ / "elsewhere" / "later.ini", dir_ / "dangling.ini");

  // Renaming a new file over the link itself would replace the link, so the chain has to be
  // followed to its end first.
  ASSERT_TRUE(write_file_replacing(dir_ / "chain.ini", "through the chain"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "chain.ini"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "real.ini"), "through the chain");

  ASSERT_TRUE(write_file_replacing(dir_ / "dangling.ini", "made"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.ini"));
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "later.ini"), "made");
  // Only real.ini and later.ini are there: no temporary stays in the folder of the link's target
  // either.
  EXPECT_EQ(files_in(dir_ / "elsewhere"), 2u);
}

TEST_F(DurableFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const fs::path target = dir_ / "table.usr";
  const std::string old(300, 'o');
  write_file(target, old);
  {
    // The old file of 300 bytes is written before the limit applies, so only the replacement
    // breaks off partway. The inner block confines the limit to this one write.
    const FileSizeLimit full(100);  // the disk fills after 100 bytes
    EXPECT_FALSE(write_file_replacing(target, std::string(1000, 'n')));
  }
  EXPECT_EQ(read_file(target), old);
  EXPECT_EQ(files_in(dir_), 1u);

  // Neither a folder in the way, nor a missing folder, nor a file the user locked is replaced.
  fs::create_directories(dir_ / "busy" / "inside");
  EXPECT_FALSE(write_file_replacing(dir_ / "busy", "new"));
  EXPECT_TRUE(fs::exists(dir_ / "busy" / "inside"));
  EXPECT_FALSE(write_file_replacing(dir_ / "missing" / "a.cor", "x"));
  if (::geteuid() != 0) {  // root may write anything
    write_file(dir_ / "locked", "keep");
    // The folder stays writable, and a rename needs no write permission on the file it replaces.
    // The refusal must therefore come from looking at the target's own permissions.
    fs::permissions(dir_ / "locked", fs::perms::owner_read);
    EXPECT_FALSE(write_file_replacing(dir_ / "locked", "x"));
    EXPECT_EQ(read_file(dir_ / "locked"), "keep");
  }
  // table.usr and the folder "busy" remain, plus "locked" when the test does not run as root.
  EXPECT_EQ(files_in(dir_), ::geteuid() != 0 ? 3u : 2u);
}
