#include "files/settings.h"

#include <gtest/gtest.h>

#include "tests/common/file_helpers.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "files/folders.h"

namespace fs = std::filesystem;
using namespace tessaran;

using tessaran::testing::read_file;
using tessaran::testing::write_file;

namespace {

// A program folder with its seeds and a documents folder, both below a temporary root.
class SettingsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tessaran::testing::fresh_test_dir("settings_");
    prog_ = root_ / "prog";
    write_file(prog_ / "config" / "english.csv", "45;OK v2\r\n");
    write_file(prog_ / "config" / "english.tab", "factory v2");
    write_file(prog_ / "config" / "colortable.ini", "[color]\r\nnumber=1\r\n");
    write_file(prog_ / "data" / "demo.cor", "demo");
    write_file(prog_ / "pics" / "hydrant.bmp", "BM");
    folders_ = folder_names(root_ / "docs", prog_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path cfg(const char* name) const { return folders_.config_folder / name; }

  fs::path root_, prog_;
  AppFolders folders_;
};

}  // namespace

TEST_F(SettingsTree, FolderNames) {
  const AppFolders with_sep = folder_names(root_.string() + "/docs/", prog_);
  EXPECT_EQ(with_sep.docs_dir, folders_.docs_dir);
  EXPECT_EQ(with_sep.config_folder, folders_.config_folder);
  EXPECT_EQ(folders_.docs_dir, root_ / "docs");
  EXPECT_EQ(folders_.data_folder.string(), (root_ / "docs/OrvoTec/TessaranPC/data/").string());
  EXPECT_EQ(folders_.temp_folder.string(), (root_ / "docs/OrvoTec/TessaranPC/temp/").string());
  EXPECT_EQ((folders_.config_folder / "orvo_k610.ini").string(),
            (root_ / "docs/OrvoTec/TessaranPC/config/orvo_k610.ini").string());
}

TEST_F(SettingsTree, FirstStartSeedsTheTree) {
  setup_folders(folders_);
  EXPECT_EQ(read_file(folders_.data_folder / "demo.cor"), "demo");
  EXPECT_EQ(read_file(cfg("colortable.ini")), "[color]\r\nnumber=1\r\n");
  EXPECT_EQ(read_file(folders_.pics_folder / "hydrant.bmp"), "BM");
  EXPECT_TRUE(fs::is_directory(folders_.temp_folder));
  EXPECT_FALSE(fs::exists(folders_.config_folder / "config"));  // not copied as a sub-folder
}

TEST_F(SettingsTree, LaterStartsRefreshOnlyLanguagesAndFactoryTables) {
  setup_folders(folders_);
  write_file(cfg("english.csv"), "old");
  write_file(cfg("english.tab"), "old");
  write_file(cfg("english.usr"), "user table");
  write_file(cfg("colortable.ini"), "my colours");
  fs::remove(folders_.data_folder / "demo.cor");
  fs::remove(folders_.pics_folder / "hydrant.bmp");
  setup_folders(folders_);
  EXPECT_EQ(read_file(cfg("english.csv")), "45;OK v2\r\n");
  EXPECT_EQ(read_file(cfg("english.tab")), "factory v2");
  EXPECT_EQ(read_file(cfg("english.usr")), "user table");
  EXPECT_EQ(read_file(cfg("colortable.ini")), "my colours");
  EXPECT_FALSE(fs::exists(folders_.data_folder / "demo.cor"));  // seeded once only
  EXPECT_FALSE(fs::exists(folders_.pics_folder / "hydrant.bmp"));
}

TEST_F(SettingsTree, DocumentsFolderOfTheUser) {
  const fs::path home = root_ / "home";
  write_file(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  const AppFolders f = setup_folders(prog_);
  ::setenv("HOME", old_home.c_str(), 1);
  EXPECT_EQ(f.docs_dir, home / "Docs");
  EXPECT_TRUE(fs::exists(home / "Docs/OrvoTec/TessaranPC/config/english.csv"));
}

TEST_F(SettingsTree, DefaultsWithoutFile) {
  AppSettings s;
  s.label = "stale";
  s.m_unit = 1;
  const IniGlobals g = load_ini(folders_, s);
  const AppSettings d;
  EXPECT_EQ(s.label, "OrvoTec");
  EXPECT_EQ(s.logo, "");
  EXPECT_EQ(s.language, "english");
  EXPECT_EQ(s.m_unit, 0);
  EXPECT_EQ(s.version, "");
  EXPECT_EQ(s.time_height, 56);
  EXPECT_EQ(s.tolerance, 10);
  EXPECT_EQ(s.skin_index, 0);
  EXPECT_EQ(s.coh_height, 120);
  EXPECT_EQ(s.data_dir, folders_.data_folder.string());
  EXPECT_TRUE(fs::is_directory(folders_.data_folder));  // created for the fallback
  EXPECT_EQ(g.sample_rate, 6000);
  EXPECT_TRUE(g.show_time);
}

TEST_F(SettingsTree, NewFileOrderAndRoundTrip) {
  fs::create_directories(folders_.config_folder);
  fs::create_directories(root_ / "cor");
  AppSettings s;
  s.label = "Stadtwerke";
  s.logo = "logo.bmp";
  s.language = "german";
  s.m_unit = 1;
  s.script_prefix = "K610_";
  s.data_dir = (root_ / "cor").string();
  s.version = "3.10";  // not written: the file gets this program's version
  s.time_height = 80;
  s.tolerance = 15;
  s.skin_index = 2;
  s.coh_height = 150;
  ASSERT_TRUE(save_ini(folders_, s, 44100));
  EXPECT_EQ(read_file(settings_file(folders_)),
            "[user]\r\nlabel=Stadtwerke\r\nlogo=logo.bmp\r\nlanguage=german\r\n"
            "sampling_frequ=44100\r\nm_unit=1\r\ntime_height=80\r\ncoh_height=150\r\n"
            "script_prefix=K610_\r\ntolerance=15\r\n"
            "[files]\r\ndata_dir=" + s.data_dir + "\r\n"
            "[system]\r\nskin_index=2\r\nversion=3.33\r\n");
  AppSettings r;
  const IniGlobals g = load_ini(folders_, r);
  EXPECT_EQ(g.sample_rate, 6000);  // sampling_frequ is not read back
  s.version = "3.33";
  EXPECT_EQ(std::tie(r.label, r.logo, r.language, r.m_unit, r.script_prefix, r.data_dir, r.version,
                     r.time_height, r.tolerance, r.skin_index, r.coh_height),
            std::tie(s.label, s.logo, s.language, s.m_unit, s.script_prefix, s.data_dir, s.version,
                     s.time_height, s.tolerance, s.skin_index, s.coh_height));
}

// The capture device is kept by its name, so that cards plugged in another order keep their
// roles; a choice taken back is written empty.
TEST_F(SettingsTree, SoundCardIsKeptByName) {
  fs::create_directories(folders_.config_folder);
  AppSettings s;
  s.sound_card = "USB Audio CODEC: USB Audio";
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  AppSettings r;
  load_ini(folders_, r);
  EXPECT_EQ(r.sound_card, s.sound_card);
  s.sound_card.clear();
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  load_ini(folders_, r);
  EXPECT_EQ(r.sound_card, "");
}

// The window's last place survives the file, and an older file without the key stays without.
TEST_F(SettingsTree, WindowPlaceIsKept) {
  fs::create_directories(folders_.config_folder);
  AppSettings s;
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  EXPECT_EQ(read_file(settings_file(folders_)).find("window="), std::string::npos);
  s.window = "10,20,1100,700,1";
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  AppSettings r;
  load_ini(folders_, r);
  EXPECT_EQ(r.window, s.window);
}

// Off unless chosen: a file of an older version has no key, and a file in which it was never
// switched on keeps its former layout.
TEST_F(SettingsTree, ContinuousRecordingIsOffUnlessChosen) {
  fs::create_directories(folders_.config_folder);
  struct Case {
    const char* lines;
    bool on;
  } cases[] = {{"[user]\r\nlabel=Old\r\n", false},
               {"[user]\r\ncontinuous_recording=1\r\n", true},
               {"[user]\r\ncontinuous_recording=0\r\n", false},
               {"[user]\r\ncontinuous_recording=yes\r\n", false}};
  for (const Case& c : cases) {
    write_file(settings_file(folders_), c.lines);
    AppSettings s;
    s.continuous_recording = !c.on;
    load_ini(folders_, s);
    EXPECT_EQ(s.continuous_recording, c.on) << c.lines;
  }
  fs::remove(settings_file(folders_));
  AppSettings s;
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  EXPECT_EQ(read_file(settings_file(folders_)).find("continuous"), std::string::npos);
  for (const bool on : {true, false}) {
    s.continuous_recording = on;
    ASSERT_TRUE(save_ini(folders_, s, 6000));
    AppSettings r;
    r.continuous_recording = !on;
    load_ini(folders_, r);
    EXPECT_EQ(r.continuous_recording, on);
  }
}

// The velocities' uncertainty: 5 % unless set, held to 0 … 50, and written only once it differs
// from the default, so that an older file keeps its layout.
TEST_F(SettingsTree, VelocityUncertaintyIsFivePercentUnlessSet) {
  fs::create_directories(folders_.config_folder);
  struct Case {
    const char* lines;
    int percent;
  } cases[] = {{"[user]\r\nlabel=Old\r\n", 5},
               {"[user]\r\nvelocity_uncertainty=8\r\n", 8},
               {"[user]\r\nvelocity_uncertainty=0\r\n", 0},
               {"[user]\r\nvelocity_uncertainty=80\r\n", 50},
               {"[user]\r\nvelocity_uncertainty=-3\r\n", 0},
               {"[user]\r\nvelocity_uncertainty=many\r\n", 5}};
  for (const Case& c : cases) {
    write_file(settings_file(folders_), c.lines);
    AppSettings s;
    s.velocity_uncertainty = 17;
    load_ini(folders_, s);
    EXPECT_EQ(s.velocity_uncertainty, c.percent) << c.lines;
  }
  fs::remove(settings_file(folders_));
  AppSettings s;
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  EXPECT_EQ(read_file(settings_file(folders_)).find("velocity_uncertainty"), std::string::npos);
  s.velocity_uncertainty = 7;
  ASSERT_TRUE(save_ini(folders_, s, 6000));
  AppSettings r;
  load_ini(folders_, r);
  EXPECT_EQ(r.velocity_uncertainty, 7);
}

TEST_F(SettingsTree, ValueRulesOnLoad) {
  fs::create_directories(root_ / "cor");
  struct Case {
    std::string lines;
    std::string data_dir;
    bool show_time;
    int tolerance;
  } cases[] = {
      {"[user]\r\ntime_height=44\r\n", folders_.data_folder.string(), false, 10},
      {"[user]\r\ntime_height=45\r\n", folders_.data_folder.string(), true, 10},
      {"[files]\r\ndata_dir=" + (root_ / "cor").string() + "\r\n", (root_ / "cor").string(), true, 10},
      {"[files]\r\ndata_dir=" + (root_ / "gone").string() + "\r\n", folders_.data_folder.string(), true, 10},
      {"[files]\r\ndata_dir=\r\n", folders_.data_folder.string(), true, 10},
      {"[user]\r\ntolerance=1O\r\n", folders_.data_folder.string(), true, 10},  // not a number
  };
  for (const auto& c : cases) {
    write_file(settings_file(folders_), c.lines);
    AppSettings s;
    const IniGlobals g = load_ini(folders_, s);
    EXPECT_EQ(s.data_dir, c.data_dir) << c.lines;
    EXPECT_EQ(g.show_time, c.show_time) << c.lines;
    EXPECT_EQ(s.tolerance, c.tolerance) << c.lines;
  }
}

TEST_F(SettingsTree, UpdateQuestionResetsConfigAndPics) {
  setup_folders(folders_);
  write_file(cfg("english.usr"), "user table");
  write_file(folders_.pics_folder / "mine.bmp", "x");
  write_file(folders_.data_folder / "leak.cor", "kept");
  write_file(settings_file(folders_), "[system]\r\nversion=3.20\r\n");
  AppSettings s;
  load_ini(folders_, s);
  s.label = "Kept label";

  std::vector<std::string> asked;
  auto decline = [&](std::string_view m) { asked.emplace_back(m); return false; };
  EXPECT_FALSE(check_updates(folders_, s, 6000, decline));
  EXPECT_EQ(asked, std::vector<std::string>{"Softwareupdate..."});
  EXPECT_TRUE(fs::exists(cfg("english.usr")));
  form_close_files(folders_, s, 6000);  // a declined update leaves the file for the next start
  EXPECT_EQ(read_file(settings_file(folders_)), "[system]\r\nversion=3.20\r\n");

  std::vector<bool> busy;
  EXPECT_TRUE(check_updates(folders_, s, 6000, [](std::string_view) { return true; },
                            [&](bool b) { busy.push_back(b); }));
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(s.version, "3.20");  // memory keeps the old version
  EXPECT_FALSE(fs::exists(cfg("english.usr")));
  EXPECT_FALSE(fs::exists(folders_.pics_folder / "mine.bmp"));
  EXPECT_TRUE(fs::exists(folders_.pics_folder / "hydrant.bmp"));
  EXPECT_EQ(read_file(folders_.data_folder / "leak.cor"), "kept");
  AppSettings r;
  load_ini(folders_, r);
  EXPECT_EQ(r.version, "3.33");
  EXPECT_EQ(r.label, "Kept label");

  r.label = "changed";
  asked.clear();
  EXPECT_FALSE(check_updates(folders_, r, 6000, decline));  // up to date: no question
  EXPECT_TRUE(asked.empty());
}

TEST_F(SettingsTree, CloseSavesAndRemovesWorkingPictures) {
  setup_folders(folders_);
  for (const char* name : {"screen.bmp", "screenshot.bmp", "tempalt.bmp", "temp.bmp", "tempst.bmp",
                           "temp.wav"})
    write_file(folders_.temp_folder / name, "x");
  AppSettings s;
  s.version = "3.33";
  s.label = "at close";
  form_close_files(folders_, s, 6000);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folders_.temp_folder))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"temp.wav"});
  AppSettings r;
  load_ini(folders_, r);
  EXPECT_EQ(r.label, "at close");
}
