// The owner of the program's state over the simulated sensors and a recording display.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "tests/common/file_helpers.h"
#include "tests/dsp/dsp_fixture.h"
#include "state/program_state.h"

namespace tessaran::testing {
namespace {

class ProgramStateTest : public ::testing::Test {
 protected:
  ~ProgramStateTest() override {
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::filesystem::path dir = fresh_test_dir("tessaran_state_");
  SimPlatform sim{SimConfig{}, SimMode::stepped};
  ManualQueue main;
  RecordingDisplay display;
  IntervalTimer timer{kTimer1Interval, [] { return std::chrono::steady_clock::time_point{}; }};
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>(
      ProgramSetup{sim, main, display, timer, dir, [] { return 45000.5; }});
};

TEST_F(ProgramStateTest, MeasurementDataIsTheEnginesOwn) {
  ProgramState& s = *state;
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

// A file saved from one state opens in another through the engine: the result is drawn and
// its buttons shown, and play is offered exactly when the recording was stored with it.
TEST_F(ProgramStateTest, OpenedFileBecomesTheResultAndOffersItsRecording) {
  SignalData& s = state->signal();
  for (std::size_t i = 0; i < s.cross_avg.size(); ++i) s.cross_avg[i] = TComplex{1.0f, 0.0f};
  s.data_valid = true;
  s.no_result = false;
  const std::filesystem::path cor = dir / "site7.cor";
  SaveRequest save;
  save.chosen = cor;
  save.docs_dir = dir;
  ASSERT_TRUE(state->save_correlation(save).ok);
  OpenRequest open;
  open.chosen = cor;
  open.docs_dir = dir;

  for (const bool with_recording : {false, true}) {
    if (with_recording) write_file(dir / "site7.wav", "RIFF");
    RecordingDisplay shown;
    ProgramState opened(ProgramSetup{sim, main, shown, timer, dir, [] { return 45000.5; }});
    const OpenResult out = opened.open_correlation(open);
    ASSERT_TRUE(out.read.data) << out.read.detail;
    EXPECT_TRUE(opened.file().file_opened);
    EXPECT_EQ(opened.file().opened_name, "site7.cor");
    EXPECT_EQ(opened.engine().state().sound_file, dir / "site7.wav");
    EXPECT_EQ(opened.engine().main_buttons().bsSkinButtonLabel7, with_recording);
    EXPECT_TRUE(opened.engine().main_buttons().bsSkinButtonLabel6) << "a result is present";
    EXPECT_EQ(std::count(shown.calls.begin(), shown.calls.end(), "corr0"), 1);
    EXPECT_EQ(opened.corr().peak_index, opened.signal().centre_index) << "a flat spectrum peaks at zero delay";
  }
}

TEST(PictureLayout, FollowsTheWorkAreaWidth) {
  struct Case {
    int width, pic_width, time_pic_width, time_b_left;
  };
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
