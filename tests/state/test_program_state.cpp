// The owner of the program's state over the simulated sensors and a recording display.
#include <gtest/gtest.h>

#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "tests/common/file_helpers.h"
#include "tests/dsp/dsp_fixture.h"
#include "state/program_state.h"

namespace tessaran::testing {
namespace {

// ProgramState over the stepped simulator, with a manual main queue and a recording display in
// place of the real ones. Members are built in declaration order, so state stands last: its
// initializer passes in the directory, platform, queue, display and timer declared above it.
class ProgramStateTest : public ::testing::Test {
 protected:
  ~ProgramStateTest() override {
    // The state goes first, while its directory still exists; left to member destruction it would
    // outlive the removal below. The error_code overload keeps a failed removal from throwing out
    // of a destructor.
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::filesystem::path dir = fresh_test_dir("tessaran_state_");
  SimPlatform sim{SimConfig{}, SimMode::stepped};
  ManualQueue main;
  RecordingDisplay display;
  // The timer's clock stands still at the epoch, so real time cannot influence a test.
  IntervalTimer timer{kTimer1Interval, [] { return std::chrono::steady_clock::time_point{}; }};
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>(
      ProgramSetup{sim, main, display, timer, dir, [] { return 45000.5; }});
};

TEST_F(ProgramStateTest, MeasurementDataIsTheEnginesOwn) {
  ProgramState& s = *state;
  // Addresses are compared, not values: a copy that happened to hold equal data would fail here.
  EXPECT_EQ(&s.signal(), &s.engine().signal());
  EXPECT_EQ(&s.corr(), &s.engine().corr());
  EXPECT_EQ(&s.stats(), &s.engine().stats());
  EXPECT_EQ(&s.pipe(), &s.engine().pipe());
  EXPECT_EQ(s.folders().temp_folder, dir);
  EXPECT_EQ(s.engine().temp_wave(), dir / kTempWaveName);
}

// Texts loaded into the state's table after construction are the ones the engine shows.
TEST_F(ProgramStateTest, EngineReadsTheStatesLanguageTable) {
  class StartDisplay : public RecordingDisplay {
   public:
    std::string start_text;
    void begin_measurement(bool, const std::string& text) override { start_text = text; }
  } start_display;
  // Declared after start_display, so it is destroyed before the display it was given. The text is
  // set only after construction, so an engine that had taken its texts while being built would
  // miss it.
  ProgramState s(ProgramSetup{sim, main, start_display, timer, dir, [] { return 45000.5; }});
  s.lang().set(9, "Correlation running");
  s.engine().reset_all();
  s.engine().correlation_button();
  EXPECT_EQ(start_display.start_text, "Correlation running");
  s.engine().stop_corr();
}

TEST_F(ProgramStateTest, ViewWindowsStartOverTheWholeAxis) {
  const ViewWindows& v = state->views();
  for (const IndexWindow& w : {v.main_view, v.multi1_view, v.multi2_view, v.view}) {
    EXPECT_EQ(w.lo, 1);
    EXPECT_EQ(w.hi, kBlockLen - 1);
  }
  EXPECT_FALSE(v.pipe_zoom);
  EXPECT_FALSE(v.free_zoom);
  EXPECT_TRUE(v.show_time);
}

TEST(PictureLayout, FollowsTheWorkAreaWidth) {
  struct Case {
    int width, pic_width, time_pic_width, time_b_left;
  };
  // The expected numbers follow from the width: 1920 − 110 = 1810, (1810 − 50) / 2 = 880, 880 +
  // 100 = 980. At 1025 the half is 432.5 and is truncated to 432.
  for (const Case& c : {Case{1920, 1810, 880, 980}, Case{1025, 915, 432, 532}}) {
    ViewWindows v;
    set_picture_layout(v, c.width);
    EXPECT_EQ(v.pic_left, 50) << c.width;
    EXPECT_EQ(v.pic_width, c.pic_width) << c.width;
    EXPECT_EQ(v.time_pic_width, c.time_pic_width) << c.width;
    EXPECT_EQ(v.time_b_left, c.time_b_left) << c.width;
  }
}

}  // namespace
}  // namespace tessaran::testing
