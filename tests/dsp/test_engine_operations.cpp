// The engine's operations on a stored result: each draws through the engine's display, so the
// history rows and the result buttons stay in step with what is shown.
#include <algorithm>
#include <functional>

#include "measurement_fixture.h"

namespace tessaran::testing {
namespace {

int count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST_F(MeasurementTest, RedrawOfAHistoryAddsARowAndRefreshesTheButtons) {
  engine->correlation_3d_button();
  cycle();
  cycle();
  engine->stop_corr();
  ASSERT_EQ(engine->state().history_rows, 2);
  display.calls.clear();

  engine->redraw();  // after a zoom
  EXPECT_EQ(engine->state().history_rows, 3);
  EXPECT_TRUE(engine->signal().corr_history[0] == engine->signal().corr_norm);
  EXPECT_EQ(count(display.calls, "history3d"), 1);
  EXPECT_EQ(count(display.calls, "buttons"), 1);
  EXPECT_TRUE(engine->main_buttons().bsSkinButtonLabel5);
}

TEST_F(MeasurementTest, ExclusionReleaseFindsThePeakOutsideTheRange) {
  engine->correlation_button();
  for (int i = 0; i < 3; ++i) cycle();
  engine->stop_corr();
  const int peak = engine->corr().peak_index;
  display.calls.clear();

  CorrelationState& c = engine->corr();
  c.exclude_on = true;  // the press, dragged from right to left
  c.exclude_lo = peak + 40;
  engine->exclusion_released(peak - 40);

  EXPECT_EQ(c.exclude_lo, peak - 40);
  EXPECT_EQ(c.exclude_hi, peak + 40);
  EXPECT_TRUE(c.peak_index < c.exclude_lo || c.peak_index > c.exclude_hi) << c.peak_index;
  const std::vector<float>& curve = engine->signal().corr_norm;
  EXPECT_TRUE(std::all_of(curve.begin() + c.exclude_lo, curve.begin() + c.exclude_hi + 1,
                          [](float v) { return v == 0.0f; }));
  EXPECT_EQ(curve[static_cast<std::size_t>(c.peak_index)], 16384.0f);
  EXPECT_EQ(display.calls, std::vector<std::string>{"corr0"});
}

TEST_F(MeasurementTest, BandOperationsRedoTheCorrelationOnTheMainPage) {
  engine->correlation_button();
  for (int i = 0; i < 2; ++i) cycle();
  engine->stop_corr();
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string fli, fre;  // band labels shown, empty: none
  };
  const std::vector<Case> cases = {
      {"band drag", [&] { engine->band_changed(); }, "", ""},
      {"band type", [&] { engine->band_type_changed(); }, "", ""},
      {"hydrophones", [&] { engine->corr().hydro = true; engine->hydro_changed(); }, "1Hz", "250Hz"},
      {"wide band", [&] { engine->wide_band(); }, "1Hz", "3000Hz"},
  };
  for (const Case& c : cases) {
    display.calls.clear();
    display.fli.clear();
    display.fre.clear();
    c.run();
    EXPECT_EQ(count(display.calls, "corr0"), 1) << c.name;
    EXPECT_EQ(display.fli, c.fli) << c.name;
    EXPECT_EQ(display.fre, c.fre) << c.name;
  }
}

TEST_F(MeasurementTest, FilterAnalysisMarksTheBestOfTenBands) {
  engine->correlation_button();
  for (int i = 0; i < 3; ++i) cycle();
  engine->stop_corr();
  display.calls.clear();

  const int best = engine->filter_analysis(VafInput{1250, 0});
  EXPECT_GE(best, 1);
  EXPECT_LE(best, 10);
  EXPECT_EQ(display.marked, best);
  EXPECT_EQ(count(display.calls, "thumb10"), 1);
  EXPECT_EQ(display.calls.back(), "end_analysis");
}

// With the automatic method a band change is the automatic choice again (its band starts from
// the operator's), not the plain band pass, and gives what a redraw gives.
TEST_F(MeasurementTest, BandChangeWithTheAutomaticMethodRedoesTheChoice) {
  engine->set_correlation_method(weighting_plain, true);
  engine->correlation_button();
  for (int i = 0; i < 2; ++i) cycle();
  engine->stop_corr();
  display.calls.clear();
  engine->corr().filter_li = 200;
  engine->corr().filter_re = 900;
  engine->band_changed();
  EXPECT_EQ(count(display.calls, "buttons"), 1);  // the automatic step; the band pass has none
  EXPECT_FALSE(engine->method_note().empty());
  EXPECT_EQ(engine->corr().filter_li, 200);  // the operator's band stays for the next pass
  EXPECT_EQ(engine->corr().filter_re, 900);
  const int peak = engine->corr().peak_index;
  engine->redraw();
  EXPECT_EQ(engine->corr().peak_index, peak);
}

}  // namespace
}  // namespace tessaran::testing
