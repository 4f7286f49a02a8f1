#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

#include "dsp/signal_data.h"
#include "pipe/leak_position.h"
#include "tests/pipe/scripted_dialogs.h"

namespace tessaran {
namespace {

using testing::ScriptedDialogs;

struct Piece {
  float length;
  int vel;
};

class LeakPosition : public ::testing::Test {
 protected:
  LeakPosition() {
    lang.set(36, "Outside");
    lang.set(45, "OK");
    lang.set(49, "Yes");
    lang.set(50, "No");
    lang.set(51, "Velocity");
    lang.set(56, "Sensor spacing");
    lang.set(57, "Cancel");
    lang.set(58, "Source outside?");
    lang.set(59, "Distance from A");
    lang.set(60, "Not a number");
    lang.set(61, "Delay too short");
    lang.set(62, "Out of range");
    lang.set(102, "Pipe end");
  }

  // Lays out a pipe of these sections at 6000 Hz with no end margin.
  void lay(std::vector<Piece> pieces) {
    pipe.section_count = static_cast<int>(pieces.size());
    pipe.total_length = 0.0f;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      pipe.pipe_sections[i].length = pieces[i].length;
      pipe.pipe_sections[i].vel = pieces[i].vel;
      pipe.total_length += pieces[i].length;
    }
    pipe.pipe_valid = true;
    pipeseclist_layout(pipe, signal);
  }
  int len(int n) const { return pipe.pipe_sections[static_cast<std::size_t>(n - 1)].len; }
  float distance(int pos) { return get_distance_A(pipe, pos, signal.block_len, corr.peak_index); }

  DistanceEnv distance_env(float quality = 100.0f) {
    return DistanceEnv{signal, corr, quality, m_unit, units, lang};
  }
  VelocityEnv velocity_env() {
    VelocityActions actions{[this] { calls.push_back("reset_all"); },
                            [this] { calls.push_back("show_pipe_table"); }};
    return VelocityEnv{form, m_unit, units, lang, dialogs, actions};
  }
  void use_units(int m) {
    m_unit = m;
    units = set_units(m);
  }

  SignalData signal;
  CorrelationState corr;
  PipeModel pipe;
  PipeTableForm form;
  LanguageTable lang;
  ScriptedDialogs dialogs;
  std::vector<std::string> calls;
  int m_unit = 0;
  Units units = set_units(0);
};

TEST_F(LeakPosition, LayoutGivesEachSectionTwiceItsTravelTime) {
  lay({{100.0f, 1000}});
  EXPECT_EQ(len(1), 1200);
  EXPECT_EQ(pipe.pipe_span, 1200);
  EXPECT_EQ(pipe.pipe_start, 7592);

  lay({{100.0f, 1000}, {100.0f, 500}});
  EXPECT_EQ(len(1), 1200);
  EXPECT_EQ(len(2), 2400);
  EXPECT_EQ(pipe.pipe_sections[1].li, 1200);
  EXPECT_EQ(pipe.pipe_span, 3600);
  EXPECT_EQ(pipe.pipe_start, 6392);
}

TEST_F(LeakPosition, LayoutLeavesPipeStartAloneWhileNoPipeIsApplied) {
  pipe.pipe_start = 123;
  pipe.section_count = 1;
  pipe.pipe_sections[0].length = 100.0f;
  pipe.pipe_sections[0].vel = 1000;
  pipeseclist_layout(pipe, signal);
  EXPECT_EQ(pipe.pipe_span, 1200);
  EXPECT_EQ(pipe.pipe_start, 123);
}

TEST_F(LeakPosition, SectionsWithoutTravelTimeSpanNoIndices) {
  lay({{100.0f, 1000}, {50.0f, 0}, {0.0f, 1000}, {30.0f, -400}, {100.0f, 1000}});
  EXPECT_EQ(len(2), 0);
  EXPECT_EQ(len(3), 0);
  EXPECT_EQ(len(4), 0);
  EXPECT_EQ(pipe.pipe_span, 2400);
}

TEST_F(LeakPosition, AnAbsurdLengthFromAFileStaysWithinTheIntegerRange) {
  lay({{1e30f, 1}, {1e30f, 1}, {1e30f, 1}});
  EXPECT_GT(pipe.pipe_span, signal.block_len);
  EXPECT_LT(pipe.pipe_start, 0);
  EXPECT_EQ(pipe.pipe_span, 3 * len(1));
}

struct DistanceCase {
  std::vector<Piece> pieces;
  int cursor;
  float from_a;
  int state;
  const char* text_a;
  const char* text_b;
};

void PrintTo(const DistanceCase& c, std::ostream* os) {
  *os << c.pieces.size() << " sections, cursor " << c.cursor;
}

class Distance : public LeakPosition, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(Distance, FollowsTheSectionsOfThePipe) {
  const auto& c = GetParam();
  lay(c.pieces);
  corr.cursor_index = c.cursor;
  const DistanceLabels labels = calc_distance(pipe, distance_env(0.0f));
  EXPECT_FLOAT_EQ(pipe.cursor_dist_a, c.from_a);
  EXPECT_EQ(pipe.position_state, c.state);
  EXPECT_EQ(labels.L_a, c.text_a);
  EXPECT_EQ(labels.L_b, c.text_b);
  EXPECT_EQ(labels.visibility, c.state == 0 ? LabelVisibility::show : LabelVisibility::hide);
}

INSTANTIATE_TEST_SUITE_P(
    OneSection, Distance,
    ::testing::Values(DistanceCase{{{100.0f, 1000}}, 7592, 0.0f, 0, "0,0m", "100,0m"},
                      DistanceCase{{{100.0f, 1000}}, 8192, 50.0f, 0, "50,0m", "50,0m"},
                      DistanceCase{{{100.0f, 1000}}, 8792, 100.0f, 0, "100,0m", "0,0m"},
                      DistanceCase{{{100.0f, 1000}}, 7591, 0.0f, -1, "xxx", "xxx"},
                      DistanceCase{{{100.0f, 1000}}, 8793, 100.0f, -1, "xxx", "xxx"}));

INSTANTIATE_TEST_SUITE_P(
    TwoVelocities, Distance,
    ::testing::Values(
        // The border belongs to the first section.
        DistanceCase{{{100.0f, 1000}, {100.0f, 500}}, 7592, 100.0f, 0, "100,0m", "100,0m"},
        DistanceCase{{{100.0f, 1000}, {100.0f, 500}}, 7593, 100.0f + 100.0f / 2400.0f, 0,
                     "100,0m", "100,0m"},
        DistanceCase{{{100.0f, 1000}, {100.0f, 500}}, 8792, 150.0f, 0, "150,0m", "50,0m"}));

INSTANTIATE_TEST_SUITE_P(
    SectionWithoutIndices, Distance,
    ::testing::Values(
        // lens 0 and 1200, window 7592 … 8792: the empty section counts once passed.
        DistanceCase{{{50.0f, 0}, {100.0f, 1000}}, 7592, 0.0f, 0, "0,0m", "150,0m"},
        DistanceCase{{{50.0f, 0}, {100.0f, 1000}}, 7604, 51.0f, 0, "51,0m", "99,0m"},
        DistanceCase{{{100.0f, 1000}, {50.0f, 0}, {100.0f, 1000}}, 8204, 151.0f, 0, "151,0m",
                     "99,0m"},
        DistanceCase{{{50.0f, 0}}, 8192, 0.0f, -1, "xxx", "xxx"}));

struct MarginCase {
  int peak_offset_from_b;  // b = 7592 for one section of 100 m at 1000 m/s
  int state;
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << "peak at b" << std::showpos << c.peak_offset_from_b; }

class EndMargin : public LeakPosition, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(EndMargin, PeakWithinTheMarginOfAnEndIsFlagged) {
  lay({{100.0f, 1000}});
  compute_end_margin(pipe, 10);
  ASSERT_EQ(pipe.end_margin, 120);
  corr.cursor_index = 8192;
  corr.peak_index = 7592 + GetParam().peak_offset_from_b;
  signal.status_message.clear();
  const DistanceLabels labels = calc_distance(pipe, distance_env());
  EXPECT_EQ(pipe.position_state, GetParam().state);
  EXPECT_EQ(labels.L_a, "50,0m") << "distances are shown in both states";
  EXPECT_EQ(signal.status_message, GetParam().state == -2 ? "Pipe end" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, EndMargin,
                         ::testing::Values(MarginCase{119, -2}, MarginCase{120, 0},
                                           MarginCase{-119, -2}, MarginCase{-120, 0},
                                           MarginCase{1200 - 119, -2}, MarginCase{1200 - 120, 0},
                                           MarginCase{1200 + 119, -2}));

TEST_F(LeakPosition, CursorOutsideWarnsOnlyForAGoodCorrelationOfAnAppliedPipe) {
  lay({{100.0f, 1000}});
  corr.cursor_index = 100;
  calc_distance(pipe, distance_env(60.0f));
  EXPECT_EQ(signal.status_message, "");
  EXPECT_EQ(calc_distance(pipe, distance_env(60.5f)).visibility, LabelVisibility::hide);
  EXPECT_EQ(signal.status_message, "Outside");

  signal.status_message.clear();
  pipe.pipe_valid = false;
  EXPECT_EQ(calc_distance(pipe, distance_env(99.0f)).visibility, LabelVisibility::unchanged);
  EXPECT_EQ(signal.status_message, "");
}

TEST_F(LeakPosition, MultiPageDistance) {
  use_units(1);
  lay({{100.0f, 1000}});
  EXPECT_EQ(calc_distance_multi(pipe, 8192, distance_env()), "50.0ft");
  EXPECT_EQ(calc_distance_multi(pipe, 9000, distance_env(50.0f)), "xxx");
  EXPECT_EQ(signal.status_message, "");
  EXPECT_EQ(calc_distance_multi(pipe, 9000, distance_env(61.0f)), "xxx");
  EXPECT_EQ(signal.status_message, "Outside");

  signal.status_message.clear();
  compute_end_margin(pipe, 10);
  corr.peak_index = 7600;
  EXPECT_EQ(calc_distance_multi(pipe, 8192, distance_env()), "50.0ft");
  EXPECT_EQ(signal.status_message, "") << "a peak at the end adds no message here";
}

TEST_F(LeakPosition, PictureColumnsAndIndices) {
  const IndexWindow whole;  // 1 … 16383
  EXPECT_EQ(get_abs_pos(8192, 1000, 16384, whole), 500);
  EXPECT_EQ(get_rel_pos(500, 1000, whole), 8192);
  EXPECT_EQ(get_abs_pos(0, 1000, 16384, whole), 0);
  EXPECT_EQ(get_abs_pos(16384, 1000, 16384, whole), 0);
  EXPECT_EQ(get_rel_pos(0, 1000, whole), 0);
  EXPECT_EQ(get_rel_pos(1000, 1000, whole), 0);

  const IndexWindow zoomed{7472, 8912};
  EXPECT_EQ(get_abs_pos(7592, 720, 16384, zoomed), 60);
  EXPECT_EQ(get_abs_pos(7000, 720, 16384, zoomed), -236) << "left of the window";
  EXPECT_EQ(get_rel_pos(60, 720, zoomed), 7592);

  const IndexWindow empty{5000, 5000};
  EXPECT_EQ(get_abs_pos(5000, 720, 16384, empty), 0);
}

TEST_F(LeakPosition, EachPageShowsItsOwnWindow) {
  const IndexWindow main_view{100, 200};
  const IndexWindow multi2{300, 400};
  EXPECT_EQ(set_mode_left_right(0, main_view, multi2).lo, 100);
  EXPECT_EQ(set_mode_left_right(1, main_view, multi2).lo, 100);
  EXPECT_EQ(set_mode_left_right(2, main_view, multi2).hi, 400);
}

struct VelocityCase {
  const char* name;
  int m_unit;
  long long dist_ab;
  long long dist_a;
  bool outside;
  double delay_ms;
  int expected;  // 1: refused
  const char* message;
};

void PrintTo(const VelocityCase& c, std::ostream* os) { *os << c.name; }

class MeasuredVelocity : public LeakPosition, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(MeasuredVelocity, AcceptsPlausibleVelocitiesOnly) {
  const auto& c = GetParam();
  use_units(c.m_unit);
  lay({{70.0f, 1000}, {30.0f, 500}, {10.0f, 900}});
  const int v = calc_velocity(pipe, c.dist_ab, c.dist_a, c.outside, c.delay_ms, velocity_env());
  EXPECT_EQ(v, c.expected);
  EXPECT_EQ(pipe.measured_velocity, c.expected);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
  if (c.expected == 1) {
    EXPECT_EQ(pipe.section_count, 3) << "a failed measurement keeps the pipe";
    EXPECT_TRUE(calls.empty());
    return;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"reset_all", "show_pipe_table"}));
  EXPECT_EQ(pipe.section_count, 1);
  EXPECT_TRUE(pipe.pipe_valid);
  const Tsection& s = pipe.pipe_sections[0];
  EXPECT_TRUE(s.man);
  EXPECT_EQ(s.vel, c.expected);
  EXPECT_EQ(s.material, " ");
  EXPECT_FLOAT_EQ(s.length, 70.0f) << "section 1 keeps its length";
  const SectionControls& g = form.groups[0];
  EXPECT_TRUE(g.CB_checked);
  EXPECT_TRUE(g.vel_enabled);
  EXPECT_TRUE(g.PSB_v_enabled);
  EXPECT_FALSE(g.CB_m.enabled);
  EXPECT_EQ(g.CB_m.text, "");
  EXPECT_EQ(g.vel, std::to_string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasuredVelocity,
    ::testing::Values(
        VelocityCase{"outside", 0, 100, 1, true, -80.0, 1250, "Velocity: 1250m/s"},
        VelocityCase{"too_fast", 0, 100, 1, true, 50.0, 1, "Out of range 200 - 1400m/s"},
        VelocityCase{"upper_bound", 0, 1400, 1, true, 1000.0, 1400, "Velocity: 1400m/s"},
        VelocityCase{"lower_bound", 0, 200, 1, true, -1000.0, 200, "Velocity: 200m/s"},
        VelocityCase{"below", 0, 199, 1, true, 1000.0, 1, "Out of range 200 - 1400m/s"},
        VelocityCase{"between", 0, 100, 30, false, 40.0, 1000, "Velocity: 1000m/s"},
        VelocityCase{"short_delay", 0, 100, 1, true, 2.9, 1, "Delay too short"},
        VelocityCase{"shortest_delay", 0, 3, 1, true, -3.0, 1000, "Velocity: 1000m/s"},
        VelocityCase{"imperial_bounds", 1, 6000, 1, true, 1000.0, 6000, "Velocity: 6000ft/s"},
        VelocityCase{"imperial_below", 1, 649, 1, true, 1000.0, 1, "Out of range 650 - 6000ft/s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeakPosition, VelocityQuestionsAskSpacingThenWhereTheSourceIs) {
  lay({{70.0f, 1000}});
  dialogs.yes_no_answers = {{kModalYes, "100,7"}, {kModalNo, ""}, {kModalYes, "30"}};
  v_request(pipe, 40.0, velocity_env());
  ASSERT_EQ(dialogs.questions.size(), 3u);
  const YesNoQuestion& spacing = dialogs.questions[0];
  EXPECT_EQ(spacing.label, "Sensor spacing [m]");
  EXPECT_TRUE(spacing.edit_visible);
  EXPECT_EQ(spacing.edit_text, "100");
  EXPECT_EQ(spacing.button1, "OK");
  EXPECT_EQ(spacing.button2, "Cancel");
  const YesNoQuestion& where = dialogs.questions[1];
  EXPECT_EQ(where.label, "Source outside?");
  EXPECT_FALSE(where.edit_visible);
  EXPECT_EQ(where.button1, "Yes");
  EXPECT_EQ(where.button2, "No");
  EXPECT_EQ(dialogs.questions[2].label, "Distance from A [m]");
  EXPECT_EQ(dialogs.questions[2].edit_text, "50");
  // Spacing truncated to 100: |(60 - 100) · 1000 / 40| = 1000.
  EXPECT_EQ(pipe.measured_velocity, 1000);
}

struct SequenceCase {
  const char* name;
  std::vector<YesNoAnswer> answers;
  int measured;  // 0: no computation
  std::vector<std::string> messages;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class VelocityQuestions : public LeakPosition, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(VelocityQuestions, EndAsAnswered) {
  const auto& c = GetParam();
  lay({{70.0f, 1000}});
  dialogs.yes_no_answers.assign(c.answers.begin(), c.answers.end());
  v_request(pipe, -80.0, velocity_env());
  EXPECT_EQ(pipe.measured_velocity, c.measured);
  EXPECT_EQ(dialogs.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VelocityQuestions,
    ::testing::Values(
        SequenceCase{"cancelled_spacing", {{kModalNo, "100"}}, 0, {}},
        SequenceCase{"spacing_not_a_number", {{kModalYes, "1x"}}, 0, {"Not a number"}},
        SequenceCase{"spacing_with_point", {{kModalYes, "100.5"}}, 0, {"Not a number"}},
        SequenceCase{"spacing_absurd", {{kModalYes, "1E300"}}, 0, {"Not a number"}},
        SequenceCase{"source_outside", {{kModalYes, "100"}, {kModalYes, ""}}, 1250,
                     {"Velocity: 1250m/s"}},
        SequenceCase{"closed_means_outside", {{kModalYes, "100"}, {2, ""}}, 1250,
                     {"Velocity: 1250m/s"}},
        SequenceCase{"position_cancelled", {{kModalYes, "100"}, {kModalNo, ""}, {kModalNo, "30"}},
                     0, {"Not a number"}},
        SequenceCase{"position_not_a_number",
                     {{kModalYes, "100"}, {kModalNo, ""}, {kModalYes, "x"}}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaran
