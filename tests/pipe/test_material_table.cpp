/*
 * Checks how the pipe material table is loaded from, edited in and saved to text files, using real
 * files in a test directory. The fixture writes factory tables whose first material carries the
 * file's own name, so a loaded table shows where it came from. Tests load a table, set the 1-based
 * selected_mat where an edit needs a row, call the edit, then look at the table in memory or load
 * a second one to see what reached the disk. Edits go to a user file (.usr metric, .isr imperial),
 * which the next load prefers to the factory file (.tab, .iab).
 */
#include "pipe/material_table.h"

#include <gtest/gtest.h>

#include "tests/common/file_helpers.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/errors.h"

namespace fs = std::filesystem;
using namespace tessaran;

using tessaran::testing::FileSizeLimit;
using tessaran::testing::files_in;
using tessaran::testing::read_file;
using tessaran::testing::write_file;

namespace {

// A table file whose first material name tells which file was read.
std::string table_text(const std::string& tag) {
  // PVC appears twice, with 480 and 470 for diameter 110, so a lookup shows whether the first or
  // the last match wins. Diameter 160 exists only in the first of the two.
  return "[material]\r\nnumber=3\r\n"
         "[mat1]\r\nmat_name=" + tag + "\r\ndm=1\r\nn1=100\r\nv1=1300\r\n"
         "[mat2]\r\nmat_name=PVC\r\ndm=2\r\nn1=110\r\nv1=480\r\nn2=160\r\nv2=450\r\n"
         "[mat3]\r\nmat_name=PVC\r\ndm=1\r\nn1=110\r\nv1=470\r\n";
}

class MaterialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tessaran::testing::fresh_test_dir("mat_");
    for (const char* name : {"english.tab", "german.tab", "english.iab"})
      write_file(dir_ / name, table_text(name));
    // The last value is the unit system: 0 reads the metric files, 1 the imperial ones.
    files_ = MaterialFiles{dir_, "english", 0};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only the first mat_count rows belong to the table, so the loop stops there and not at the end
  // of the array.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < table_.mat_count; ++i) out.push_back(table_.mat_table[i].mat_name);
    return out;
  }
  // Takes a 1-based material number like selected_mat, so 0 is not allowed. Each entry reads
  // "diameter=velocity", for example "110=480".
  std::vector<std::string> diameters(int mat) const {
    const auto& m = table_.mat_table[mat - 1];
    std::vector<std::string> out;
    for (int j = 0; j < m.dm; ++j) out.push_back(m.n[j] + "=" + std::to_string(m.v[j]));
    return out;
  }

  fs::path dir_;
  MaterialFiles files_;
  MaterialTable table_;
};

}  // namespace

TEST_F(MaterialFilesTest, FileChoiceByUnitSystemAndLanguage) {
  // This file stays for all the cases, so an english metric load finds a user table even in the
  // rows that name none.
  write_file(dir_ / "english.usr", table_text("english.usr"));
  struct Case {
    const char* language;
    int m_unit;
    const char* user_file;  // present besides the factory files, or nullptr
    const char* read;
  } cases[] = {
      {"english", 0, "english.usr", "english.usr"},
      {"german", 0, nullptr, "german.tab"},  // english.usr belongs to english only
      {"german", 1, nullptr, "english.iab"},
      {"german", 1, "english.isr", "english.isr"},
      {"../english", 0, nullptr, "english.usr"},  // a name reaching outside counts as english
  };
  for (const auto& c : cases) {
    // Without this, the imperial user file of one case would still be there in the next and hide
    // the factory file.
    fs::remove(dir_ / "english.isr");
    if (c.user_file) write_file(dir_ / c.user_file, table_text(c.user_file));
    MaterialTable t;
    load_pipetable_ini(t, MaterialFiles{dir_, c.language, c.m_unit});
    EXPECT_EQ(t.mat_table[0].mat_name, c.read) << c.language << " " << c.m_unit;
  }
}

// PVC 110 is in rows 2 and 3, so the later 470 wins over 480, while 160 is found only in row 2.
// Material numbers start at 1, which leaves 0 free to mean "not found"; a velocity of 0 means the
// same.
TEST_F(MaterialFilesTest, LookupsTakeTheLastMatch) {
  load_pipetable_ini(table_, files_);
  EXPECT_EQ(get_vel(table_, "110", "PVC"), 470);
  EXPECT_EQ(get_vel(table_, "160", "PVC"), 450);
  EXPECT_EQ(get_vel(table_, "100", "english.tab"), 1300);
  EXPECT_EQ(get_vel(table_, "110", "pvc"), 0);  // exact comparison
  EXPECT_EQ(get_vel(table_, "999", "PVC"), 0);
  EXPECT_EQ(get_mat_index(table_, "PVC"), 3);
  EXPECT_EQ(get_mat_index(table_, "english.tab"), 1);
  EXPECT_EQ(get_mat_index(table_, "Steel"), 0);
}

TEST_F(MaterialFilesTest, SavedFileOrder) {
  load_pipetable_ini(table_, files_);
  // Lowering the count is enough to drop the third material: the save writes mat_count rows and
  // ignores what is still in the array.
  table_.mat_count = 2;
  ASSERT_TRUE(save_pipetable_ini(table_, files_));
  EXPECT_EQ(read_file(dir_ / "english.usr"),
            "[material]\r\nnumber=2\r\n"
            "[mat1]\r\nmat_name=english.tab\r\ndm=1\r\nn1=100\r\nv1=1300\r\n"
            "[mat2]\r\nmat_name=PVC\r\ndm=2\r\nn1=110\r\nv1=480\r\nn2=160\r\nv2=450\r\n");
}

// The file announces 25 materials and gives the first one 30 diameters. Both counts are cut to 20,
// so index 19 is the last one filled: M20, and velocity 1000 + 20 = 1020.
TEST_F(MaterialFilesTest, CountsAboveTwentyReadAsTwenty) {
  std::string text = "[material]\r\nnumber=25\r\n";
  for (int i = 1; i <= 25; ++i) {
    text += "[mat" + std::to_string(i) + "]\r\nmat_name=M" + std::to_string(i) + "\r\ndm=" +
            (i == 1 ? "30" : "0") + "\r\n";
    if (i == 1)
      for (int j = 1; j <= 30; ++j)
        text += "n" + std::to_string(j) + "=" + std::to_string(j) + "\r\nv" + std::to_string(j) +
                "=" + std::to_string(1000 + j) + "\r\n";
  }
  write_file(dir_ / "english.tab", text);
  load_pipetable_ini(table_, files_);
  EXPECT_EQ(table_.mat_count, 20);
  EXPECT_EQ(table_.mat_table[19].mat_name, "M20");
  EXPECT_EQ(table_.mat_table[0].dm, 20);
  EXPECT_EQ(table_.mat_table[0].v[19], 1020);
}

// The load fills the table as it reads and does not roll back. A bad material count fails before
// mat_count is assigned; a bad dm fails after the count and that row's name are already stored.
TEST_F(MaterialFilesTest, ConversionErrorsKeepWhatWasRead) {
  struct Case {
    const char* name;
    std::string text;
    int mat_count;
    std::vector<std::string> names;
  } cases[] = {
      {"missing number", "[material]\r\n[mat1]\r\nmat_name=Steel\r\ndm=0\r\n", 9, {}},
      {"non-numeric number", "[material]\r\nnumber=two\r\n", 9, {}},
      {"bad dm", "[material]\r\nnumber=2\r\n[mat1]\r\nmat_name=Steel\r\ndm=0\r\n"
                 "[mat2]\r\nmat_name=PE\r\ndm=x\r\n", 2, {"Steel", "PE"}},
      {"missing velocity", "[material]\r\nnumber=1\r\n[mat1]\r\nmat_name=Steel\r\ndm=1\r\nn1=100\r\n",
       1, {"Steel"}},
  };
  for (const auto& c : cases) {
    write_file(dir_ / "english.tab", c.text);
    MaterialTable t;
    // A count that no case's file contains, so a 9 afterwards proves the load never assigned it.
    t.mat_count = 9;
    EXPECT_THROW(load_pipetable_ini(t, files_), EConvertError) << c.name;
    EXPECT_EQ(t.mat_count, c.mat_count) << c.name;
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(t.mat_table[i].mat_name, c.names[i]);
  }
  // With neither a user nor a factory file there is no material count to convert, which ends in
  // the same error as a file lacking it.
  fs::remove(dir_ / "english.tab");
  EXPECT_THROW(load_pipetable_ini(table_, files_), EConvertError);  // no file at all
}

TEST_F(MaterialFilesTest, InsertMaterialAtSelectedRow) {
  write_file(dir_ / "english.tab",
             "[material]\r\nnumber=3\r\n[mat1]\r\nmat_name=A\r\ndm=0\r\n[mat2]\r\nmat_name=B\r\n"
             "dm=0\r\n[mat3]\r\nmat_name=C\r\ndm=1\r\nn1=100\r\nv1=1200\r\n");
  load_pipetable_ini(table_, files_);
  // The new material takes row 3 and pushes C to row 4 together with its diameter. The new row
  // must start with dm 0, although C had one diameter in that slot.
  table_.selected_mat = 3;
  ASSERT_TRUE(mat_insert(table_, files_, "New"));
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "New", "C"}));
  EXPECT_EQ(table_.mat_table[2].dm, 0);
  EXPECT_EQ(diameters(4), std::vector<std::string>{"100=1200"});
  // Written at once to the user file; the factory file stays.
  MaterialTable reread;
  load_pipetable_ini(reread, files_);
  EXPECT_EQ(reread.mat_count, 4);
  EXPECT_EQ(reread.mat_table[2].mat_name, "New");
  EXPECT_NE(read_file(dir_ / "english.tab").find("mat_name=C"), std::string::npos);
}

TEST_F(MaterialFilesTest, MaterialLimitsAndDelete) {
  MaterialTable t;
  t.selected_mat = 5;  // nothing to select in an empty table
  EXPECT_FALSE(mat_delete(t, files_));
  // Each new material lands in row 1, so counting down from 20 leaves M1 on top and M20 at the
  // bottom.
  for (int i = 20; i >= 1; --i) ASSERT_TRUE(mat_insert(t, files_, "M" + std::to_string(i)));
  EXPECT_EQ(t.mat_table[0].mat_name, "M1");
  EXPECT_EQ(t.mat_table[19].mat_name, "M20");
  // A refused insert must not write either, so the user file is compared as well as the count.
  const std::string before = read_file(dir_ / "english.usr");
  EXPECT_FALSE(mat_insert(t, files_, "M21"));
  EXPECT_EQ(t.mat_count, 20);
  EXPECT_EQ(read_file(dir_ / "english.usr"), before);

  t.selected_mat = 20;  // deleting the last row keeps a valid selection
  ASSERT_TRUE(mat_delete(t, files_));
  EXPECT_EQ(t.mat_count, 19);
  EXPECT_EQ(t.selected_mat, 19);
  // M20 is already gone, so removing M1 leaves 18 rows, M2 to M19, with the last at index 17.
  t.selected_mat = 1;
  ASSERT_TRUE(mat_delete(t, files_));
  EXPECT_EQ(t.mat_table[0].mat_name, "M2");
  EXPECT_EQ(t.mat_table[17].mat_name, "M19");
}

TEST_F(MaterialFilesTest, DiametersGoInFirstAndLeaveFirst) {
  load_pipetable_ini(table_, files_);
  table_.selected_mat = 2;
  // Both calls work on the front of the list: the insert puts 90 before 110, and the two deletes
  // below take away 90 and then 110.
  ASSERT_TRUE(diavel_insert(table_, files_, "90", "500"));
  EXPECT_EQ(diameters(2), (std::vector<std::string>{"90=500", "110=480", "160=450"}));
  ASSERT_TRUE(diavel_delete(table_, files_));
  ASSERT_TRUE(diavel_delete(table_, files_));
  EXPECT_EQ(diameters(2), std::vector<std::string>{"160=450"});
  ASSERT_TRUE(diavel_delete(table_, files_));
  EXPECT_FALSE(diavel_delete(table_, files_));
  MaterialTable reread;
  load_pipetable_ini(reread, files_);
  // An emptied material stays in the file with dm 0; it is not dropped.
  EXPECT_EQ(reread.mat_table[1].dm, 0);

  for (int j = 0; j < 20; ++j) ASSERT_TRUE(diavel_insert(table_, files_, std::to_string(j), "400"));
  EXPECT_FALSE(diavel_insert(table_, files_, "21st", "400"));
  EXPECT_EQ(table_.mat_table[1].dm, 20);
}

TEST_F(MaterialFilesTest, BadVelocityChangesNothing) {
  load_pipetable_ini(table_, files_);
  table_.selected_mat = 2;
  const MaterialTable before = table_;
  // The velocity has to be converted before the diameters are shifted and before anything is
  // saved. Otherwise the failed call would leave a half-made row or a user file.
  EXPECT_THROW(diavel_insert(table_, files_, "90", "5x0"), EConvertError);
  EXPECT_EQ(diameters(2), (std::vector<std::string>{"110=480", "160=450"}));
  EXPECT_EQ(table_.mat_table[1].dm, before.mat_table[1].dm);
  EXPECT_FALSE(fs::exists(dir_ / "english.usr"));
}

TEST_F(MaterialFilesTest, RenamingAndRestoringTheFactoryTable) {
  load_pipetable_ini(table_, files_);
  // Two names for a table of three rows: the list also sets the new count, so the third material
  // is dropped, and the result is saved at once.
  mat_names_commit(table_, files_, {"Cast iron", "PVC-U"});
  MaterialTable reread;
  load_pipetable_ini(reread, files_);
  EXPECT_EQ(reread.mat_count, 2);
  EXPECT_EQ(reread.mat_table[1].mat_name, "PVC-U");

  // Restoring in imperial mode leaves the metric user table alone.
  const MaterialFiles imperial{dir_, "english", 1};
  write_file(dir_ / "english.isr", table_text("english.isr"));
  // A selection other than 1 makes it visible that restoring moves it back to the first row.
  table_.selected_mat = 2;
  set_standard_mat(table_, imperial);
  EXPECT_FALSE(fs::exists(dir_ / "english.isr"));
  EXPECT_TRUE(fs::exists(dir_ / "english.usr"));
  EXPECT_EQ(table_.mat_table[0].mat_name, "english.iab");
  EXPECT_EQ(table_.selected_mat, 1);

  set_standard_mat(table_, files_);
  EXPECT_FALSE(fs::exists(dir_ / "english.usr"));
  EXPECT_EQ(table_.mat_table[0].mat_name, "english.tab");
}

// The folder does not exist and is not created. The plain save reports this by returning false,
// while an edit that cannot be saved throws.
TEST_F(MaterialFilesTest, UnwritableUserFileIsReported) {
  load_pipetable_ini(table_, files_);
  const MaterialFiles nowhere{dir_ / "missing-folder", "english", 0};
  EXPECT_FALSE(save_pipetable_ini(table_, nowhere));
  EXPECT_THROW(mat_insert(table_, nowhere, "X"), std::runtime_error);
}

TEST_F(MaterialFilesTest, AFailedSaveKeepsTheUserTable) {
  write_file(dir_ / "english.usr", table_text("edited"));
  load_pipetable_ini(table_, files_);
  ASSERT_EQ(table_.mat_table[0].mat_name, "edited");
  table_.mat_table[0].mat_name = "edited again";
  {
    // The table text is longer than 64 bytes, so the write breaks off partway. The block ends the
    // limit before the files are read again.
    const FileSizeLimit full(64);  // the disk fills before the table is written
    EXPECT_FALSE(save_pipetable_ini(table_, files_));
  }
  MaterialTable reread;
  load_pipetable_ini(reread, files_);
  // A user file removed or emptied before the new one was complete would lose the earlier edit.
  // The old "edited" must survive, not "edited again".
  EXPECT_EQ(reread.mat_table[0].mat_name, "edited") << "not the factory table";
  // The three files from SetUp and english.usr make four.
  EXPECT_EQ(files_in(dir_), 4u) << "no temporary file stays behind";
}
