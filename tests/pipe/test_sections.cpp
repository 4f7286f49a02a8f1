/*
 * Drives the pipe section page without a window: tests set the controls of a form, call the event
 * handlers and compare controls, model and shown messages. Reading the page carries values from
 * the form into the pipe model and looks up velocities in the material table; reversing or opening
 * a file goes the other way, from model to form. Handlers get materials, units, texts and dialogs
 * through a PipeEnv, and answers for input boxes must be queued before the handler runs. Tables of
 * cases cover the limits of both unit systems.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>

#include "pipe/sections.h"
#include "tests/pipe/scripted_dialogs.h"

namespace tessaran {
namespace {

using testing::ScriptedDialogs;

// Sets up a form and a model over three materials. Their order gives the index for
// choose_material: 0 Steel, 1 PE, 2 Empty, the last without diameters. The language numbers are
// those the handlers ask for, so messages can be compared by text.
class PipeTable : public ::testing::Test {
 protected:
  PipeTable() {
    add_material("Steel", {{"100", 1200}, {"150", 1150}});
    add_material("PE", {{"110", 450}, {"160", 400}});
    add_material("Empty", {});
    lang.set(31, "Length");
    lang.set(51, "Velocity");
    lang.set(60, "Too long");
    lang.set(62, "Velocity out of range");
    lang.set(335, "No velocity");
    // Comes after the materials are added, since the controls are set up from that table. A group
    // in which nothing is chosen then stands at Steel and 100.
    prepare_table_fields(form, materials);
  }

  void add_material(const std::string& name,
                    std::initializer_list<std::pair<const char*, int>> diameters) {
    // The count is raised while it is used, so the new material goes into the first free row.
    Tsingle_mat& m = materials.mat_table[static_cast<std::size_t>(materials.mat_count++)];
    m.mat_name = name;
    for (const auto& [n, v] : diameters) {
      m.n[static_cast<std::size_t>(m.dm)] = n;
      m.v[static_cast<std::size_t>(m.dm++)] = v;
    }
  }

  // The number and the units derived from it must change together, because the handlers receive
  // both.
  void use_units(int m) {
    m_unit = m;
    units = set_units(m);
  }
  // Built anew for each call, so a change by use_units is picked up by the next handler.
  PipeEnv env() { return PipeEnv{materials, m_unit, units, lang, dialogs}; }
  // Groups and sections are numbered from 1 as in the handlers, while the arrays start at 0.
  SectionControls& group(int n) { return form.groups[static_cast<std::size_t>(n - 1)]; }
  Tsection& section(int n) { return pipe.pipe_sections[static_cast<std::size_t>(n - 1)]; }

  // The selection must be made before the handler is called, because the handler works from the
  // state of the control.
  void choose_material(int n, int index) {
    group(n).CB_m.select(index);
    CB_m1Change(pipe, form, n, env());
  }
  void set_hand(int n, bool checked) {
    group(n).CB_checked = checked;
    CB_1Click(pipe, form, n, env());
  }

  MaterialTable materials;
  LanguageTable lang;
  ScriptedDialogs dialogs;
  PipeModel pipe;
  PipeTableForm form;
  int m_unit = 0;
  Units units = set_units(0);
};

// Group 1 is left at its defaults, Steel and 100, which give 1200. Metric lengths use a decimal
// comma, so "100,5" and "50" add up to 150.5, shown as "150,5m".
TEST_F(PipeTable, ReadingLooksUpVelocitiesAndSumsLengths) {
  pipe.section_count = 2;
  group(1).E_l = "100,5";
  group(2).E_l = "50";
  choose_material(2, 1);
  setup_pipe_table(pipe, form, env());

  EXPECT_EQ(section(1).material, "Steel");
  EXPECT_EQ(section(1).diameter, "100");
  EXPECT_EQ(section(1).vel, 1200);
  EXPECT_FLOAT_EQ(section(1).length, 100.5f);
  EXPECT_EQ(section(2).material, "PE");
  EXPECT_EQ(section(2).diameter, "110");
  EXPECT_EQ(section(2).vel, 450);
  EXPECT_EQ(group(2).vel, "450");
  EXPECT_FALSE(group(2).vel_enabled);
  EXPECT_FLOAT_EQ(pipe.total_length, 150.5f);
  EXPECT_EQ(form.bsSkinStdLabel3, "150,5m");
  EXPECT_EQ(form.bsSkinStdLabel2, "2");
  EXPECT_TRUE(group(2).visible);
  EXPECT_FALSE(group(3).visible);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PipeTable, ChoosingAMaterialRefillsItsDiametersAndSelectsTheFirst) {
  pipe.section_count = 1;
  // Starts at the second diameter, so index 0 afterwards shows that the refill reset the
  // selection: PE with 110 gives 450.
  group(1).CB_d.select(1);
  choose_material(1, 1);
  EXPECT_EQ(group(1).CB_d.items, (std::vector<std::string>{"110", "160"}));
  EXPECT_EQ(group(1).CB_d.item_index, 0);
  EXPECT_EQ(section(1).vel, 450);
}

// A failed lookup must not store 0. The 777 from before stays in the section and is written back
// to the field, and the user gets a message.
TEST_F(PipeTable, MissingTableVelocityKeepsTheOldOneWithText335) {
  pipe.section_count = 1;
  section(1).vel = 777;
  choose_material(1, 2);  // a material without diameters
  EXPECT_TRUE(group(1).CB_d.items.empty());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"No velocity"});
  EXPECT_EQ(section(1).vel, 777);
  EXPECT_EQ(group(1).vel, "777");
}

TEST_F(PipeTable, HandVelocityStoresBlanksAndUncheckingLooksUpAgain) {
  pipe.section_count = 1;
  setup_pipe_table(pipe, form, env());
  set_hand(1, true);
  EXPECT_TRUE(group(1).vel_enabled);
  EXPECT_TRUE(group(1).PSB_v_enabled);
  EXPECT_FALSE(group(1).CB_m.enabled);
  EXPECT_EQ(section(1).material, "Steel") << "checking alone does not read the page";

  group(1).vel = "777";
  // For a hand velocity the section stores a single space as material and diameter, since neither
  // applies.
  update_pipe_sections(pipe, form, env());
  EXPECT_TRUE(section(1).man);
  EXPECT_EQ(section(1).material, " ");
  EXPECT_EQ(section(1).diameter, " ");
  EXPECT_EQ(section(1).vel, 777);

  // The boxes kept Steel and 100 while they were disabled, so the lookup finds 1200 again and
  // replaces the 777.
  set_hand(1, false);
  EXPECT_FALSE(section(1).man);
  EXPECT_EQ(section(1).vel, 1200);
  EXPECT_EQ(group(1).vel, "1200");
  EXPECT_FALSE(group(1).vel_enabled);
}

// One answer to the length box. The field holds "100" beforehand, so an expected text of "100"
// means the entry was refused or cancelled.
struct LengthEntryCase {
  const char* name;
  int m_unit;
  std::optional<std::string> answer;  // nothing: the box is cancelled
  std::string expected_text;
  // Compared only when the text changes; refused and cancelled rows do not use it.
  float expected_length;
  bool message;
};

// Lets GoogleTest print the case by name instead of dumping its bytes.
void PrintTo(const LengthEntryCase& c, std::ostream* os) { *os << c.name; }

// Joining the fixture with the parameter interface gives each case its own new form and model.
class LengthEntry : public PipeTable, public ::testing::WithParamInterface<LengthEntryCase> {};

// The limit itself is accepted: 2000 in metric, 6000 in imperial. A number above it or below zero
// brings the message, while text that is no number is dropped silently. The decimal sign follows
// the unit system, so "2000.1" is no number in metric and "5,5" none in imperial.
TEST_P(LengthEntry, FollowsTheLimitOfTheUnitSystem) {
  const auto& c = GetParam();
  use_units(c.m_unit);
  pipe.section_count = 1;
  group(1).E_l = "100";
  dialogs.box_answers.push_back(c.answer);
  check_l(pipe, form, 1, env());
  EXPECT_EQ(group(1).E_l, c.expected_text);
  EXPECT_EQ(dialogs.messages,
            c.message ? std::vector<std::string>{"Too long"} : std::vector<std::string>{});
  if (c.expected_text != "100") {
    EXPECT_FLOAT_EQ(section(1).length, c.expected_length);
  }
  // The box opens exactly once; a refused entry is not asked for again.
  EXPECT_EQ(dialogs.input_labels, std::vector<std::string>{"Length"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LengthEntry,
    ::testing::Values(
        LengthEntryCase{"metric_limit", 0, "2000", "2000", 2000.0f, false},
        LengthEntryCase{"metric_above", 0, "2000,1", "100", 0.0f, true},
        LengthEntryCase{"metric_point_is_no_number", 0, "2000.1", "100", 0.0f, false},
        LengthEntryCase{"metric_text", 0, "abc", "100", 0.0f, false},
        LengthEntryCase{"metric_decimal", 0, "12,25", "12,25", 12.25f, false},
        LengthEntryCase{"cancelled", 0, std::nullopt, "100", 100.0f, false},
        LengthEntryCase{"negative", 0, "-5", "100", 0.0f, true},
        LengthEntryCase{"imperial_limit", 1, "6000", "6000", 6000.0f, false},
        LengthEntryCase{"imperial_above", 1, "6000.1", "100", 0.0f, true},
        LengthEntryCase{"imperial_comma_is_no_number", 1, "5,5", "100", 0.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each 800 is allowed by itself, but three make 2400, above 2000. The section just entered gives
// way and becomes 0, leaving 1600; the earlier ones are not touched.
TEST_F(PipeTable, TotalAboveTheLimitSetsTheEnteredSectionToZero) {
  pipe.section_count = 3;
  group(1).E_l = "800";
  group(2).E_l = "800";
  dialogs.box_answers.push_back("800");
  check_l(pipe, form, 3, env());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Too long"});
  EXPECT_EQ(group(3).E_l, "0");
  EXPECT_FLOAT_EQ(section(3).length, 0.0f);
  EXPECT_FLOAT_EQ(pipe.total_length, 1600.0f);
}

// 1500 + 600 + 100 is already 2200 before the box opens. Cancelling must leave before the check of
// the total, or section 3 would be set to 0 without any entry.
TEST_F(PipeTable, CancelledLengthBoxKeepsTheSectionWithTheTotalAboveTheLimit) {
  pipe.section_count = 3;
  group(1).E_l = "1500";
  group(2).E_l = "600";
  group(3).E_l = "100";
  update_pipe_sections(pipe, form, env());
  ASSERT_FLOAT_EQ(pipe.total_length, 2200.0f) << "as an opened file may have it";
  dialogs.box_answers.push_back(std::nullopt);
  check_l(pipe, form, 3, env());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(group(3).E_l, "100");
  EXPECT_FLOAT_EQ(section(3).length, 100.0f);
  EXPECT_FLOAT_EQ(pipe.total_length, 2200.0f);
}

// One answer to the velocity box; without a value the box is cancelled.
struct VelocityEntryCase {
  int m_unit;
  std::optional<std::string> answer;
  bool accepted;
};

void PrintTo(const VelocityEntryCase& c, std::ostream* os) {
  *os << (c.m_unit == 1 ? "imperial " : "metric ") << (c.answer ? "'" + *c.answer + "'" : "cancelled");
}

class VelocityEntry : public PipeTable, public ::testing::WithParamInterface<VelocityEntryCase> {};

// Unlike the length limit, both ends are refused: metric takes 201 to 1399, imperial 651 to 5999.
TEST_P(VelocityEntry, AcceptsOnlyTheOpenInterval) {
  const auto& c = GetParam();
  use_units(c.m_unit);
  pipe.section_count = 1;
  // Without the hand setting, the read below would look up 1200 for Steel and 100 instead of
  // storing the 300.
  set_hand(1, true);
  group(1).vel = "300";
  update_pipe_sections(pipe, form, env());
  dialogs.input_answers.push_back(c.answer);
  check_v(pipe, form, 1, env());
  if (c.accepted) {
    EXPECT_EQ(group(1).vel, *c.answer);
    EXPECT_EQ(section(1).vel, std::stoi(*c.answer));
    EXPECT_TRUE(dialogs.messages.empty());
  } else {
    EXPECT_EQ(group(1).vel, "300");
    EXPECT_EQ(section(1).vel, 300);
    // A refused answer is explained with the range of the current unit system, while a cancelled
    // box shows nothing.
    if (c.answer) {
      const std::string range = c.m_unit == 0 ? "200 - 1400" : "650 - 6000";
      EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Velocity out of range " + range});
    } else {
      EXPECT_TRUE(dialogs.messages.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VelocityEntry,
    ::testing::Values(VelocityEntryCase{0, "200", false}, VelocityEntryCase{0, "201", true},
                      VelocityEntryCase{0, "1399", true}, VelocityEntryCase{0, "1400", false},
                      VelocityEntryCase{1, "650", false}, VelocityEntryCase{1, "651", true},
                      VelocityEntryCase{1, "5999", true}, VelocityEntryCase{1, "6000", false},
                      VelocityEntryCase{0, "", false}, VelocityEntryCase{0, std::nullopt, false}));

enum class Button { length_up, length_down, vel_up, vel_down };

// One held button: the starting text and the text expected after each timer tick.
struct RepeatCase {
  const char* name;
  Button button;
  int m_unit;
  std::string start;
  std::vector<std::string> after_ticks;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class AutoRepeat : public PipeTable, public ::testing::WithParamInterface<RepeatCase> {};

// Plays a held button: the press arms the timer, each tick changes the text, and the release stops
// the timer and reads the page. A step that would reach or pass the bound is left out whole, not
// shortened to fit.
TEST_P(AutoRepeat, StepGrowsAndTheBoundIsNeverReached) {
  const auto& c = GetParam();
  use_units(c.m_unit);
  pipe.section_count = 1;
  // The velocity buttons work only for a hand velocity, so the box is checked first.
  set_hand(1, true);
  const bool length = c.button == Button::length_up || c.button == Button::length_down;
  (length ? group(1).E_l : group(1).vel) = c.start;
  // Carries the pressed button and the growing step from the press through the ticks to the
  // release, so one object must serve the whole sequence.
  IncState inc;
  switch (c.button) {
    case Button::length_up: PSB_ul1MouseDown(inc, 1); break;
    case Button::length_down: PSB_dl1MouseDown(inc, 1); break;
    case Button::vel_up: PSB_uv1MouseDown(inc, form, 1, units); break;
    case Button::vel_down: PSB_dv1MouseDown(inc, form, 1, units); break;
  }
  EXPECT_EQ(length ? group(1).E_l : group(1).vel, c.start) << "nothing changes at the press";
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < c.after_ticks.size(); ++i) {
    inc_timerTimer(inc, form, m_unit);
    seen.push_back(length ? group(1).E_l : group(1).vel);
  }
  EXPECT_EQ(seen, c.after_ticks);

  // The same release handler ends all four kinds of press.
  PSB_dl1MouseUp(inc, pipe, form, env());
  EXPECT_FALSE(inc.timer_enabled);
  if (length) {
    EXPECT_FLOAT_EQ(section(1).length,
                    static_cast<float>(strtofloat_decimal_correct(seen.back(), m_unit)));
  } else {
    EXPECT_EQ(section(1).vel, std::stoi(seen.back()));
  }
}

// Length steps are 0.1, 0.6, 1.1 and 1.6, so 100 becomes 100,1 then 100,7, 101,8 and 103,4.
// Velocity steps are 1, 2, 3 and so on: 1395 goes to 1396 and 1398, and the next step would give
// 1401, past 1400, so it stays. In imperial, 5996 + 4 would be exactly 6000, which is refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRepeat,
    ::testing::Values(
        RepeatCase{"length_up_grows", Button::length_up, 0, "100", {"100,1", "100,7", "101,8", "103,4"}},
        RepeatCase{"length_up_imperial", Button::length_up, 1, "100", {"100.1", "100.7"}},
        RepeatCase{"length_up_below_1000", Button::length_up, 0, "999,5", {"999,6", "999,6", "999,6"}},
        RepeatCase{"length_down_above_0", Button::length_down, 0, "0,5", {"0,4", "0,4", "0,4"}},
        RepeatCase{"vel_up_below_v_max", Button::vel_up, 0, "1395", {"1396", "1398", "1398", "1398"}},
        RepeatCase{"vel_down_above_v_min", Button::vel_down, 0, "205", {"204", "202", "202"}},
        RepeatCase{"vel_up_imperial", Button::vel_up, 1, "5990", {"5991", "5993", "5996", "5996"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a velocity from the table the press does not start the timer, and a tick that arrives
// anyway changes nothing.
TEST_F(PipeTable, VelocityButtonsDoNothingForATableVelocity) {
  pipe.section_count = 1;
  setup_pipe_table(pipe, form, env());
  IncState inc;
  PSB_uv1MouseDown(inc, form, 1, units);
  EXPECT_FALSE(inc.timer_enabled);
  inc_timerTimer(inc, form, m_unit);
  EXPECT_EQ(group(1).vel, "1200");
}

// Height of the work area, with the number of sections before and after one click on the add
// button.
struct CountCase {
  int height;
  int before;
  int after;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.before << " sections, work area " << c.height << " px";
}

class AddSection : public PipeTable, public ::testing::WithParamInterface<CountCase> {};

// The return value tells whether a section was added. The count label and the visible groups must
// agree with the model also when the click is refused.
TEST_P(AddSection, StopsAtTheLimitOfTheWorkArea) {
  const auto& c = GetParam();
  pipe.section_count = c.before;
  const bool added = bsSkinButtonLabel17Click(pipe, form, c.height, env());
  EXPECT_EQ(pipe.section_count, c.after);
  EXPECT_EQ(added, c.after != c.before);
  EXPECT_EQ(form.bsSkinStdLabel2, std::to_string(c.after));
  EXPECT_EQ(group(c.after).visible, true);
  // The last group has no successor to look at.
  if (c.after < kMaxSections) {
    EXPECT_FALSE(group(c.after + 1).visible);
  }
}

// The limit changes between 600 and 601 pixels: six sections up to 600, ten above. A pipe that
// already has 8 at 600 keeps them; the limit only stops adding.
INSTANTIATE_TEST_SUITE_P(Cases, AddSection,
                         ::testing::Values(CountCase{601, 9, 10}, CountCase{601, 10, 10},
                                           CountCase{600, 5, 6}, CountCase{600, 6, 6},
                                           CountCase{600, 8, 8}, CountCase{768, 1, 2}));

// Removing only lowers the count and hides the group. Its controls keep "42" and PE, so adding the
// section again reads the same values back. The last section cannot be removed.
TEST_F(PipeTable, RemovingKeepsOneSectionAndHiddenSectionsComeBackUnchanged) {
  pipe.section_count = 2;
  group(2).E_l = "42";
  choose_material(2, 1);
  EXPECT_TRUE(bsSkinButtonLabel19Click(pipe, form, env()));
  EXPECT_FALSE(bsSkinButtonLabel19Click(pipe, form, env()));
  EXPECT_EQ(pipe.section_count, 1);
  EXPECT_FALSE(group(2).visible);
  bsSkinButtonLabel17Click(pipe, form, 768, env());
  EXPECT_FLOAT_EQ(section(2).length, 42.0f);
  EXPECT_EQ(section(2).material, "PE");
}

TEST_F(PipeTable, ReversingSwapsWholeSectionsAndShowsHandVelocitiesChecked) {
  pipe.section_count = 3;
  // These values go straight into the model while the form still shows its defaults. The reversal
  // has to work from the model, since reading the page first would overwrite them.
  section(1) = Tsection{100.0f, "150", "Steel", 1150, false, 0, 0};
  section(2) = Tsection{50.0f, "110", "PE", 450, false, 0, 0};
  section(3) = Tsection{20.0f, " ", " ", 777, true, 0, 0};
  Button3Click(pipe, form, env());

  EXPECT_FLOAT_EQ(section(1).length, 20.0f);
  EXPECT_TRUE(section(1).man);
  EXPECT_EQ(section(1).vel, 777);
  EXPECT_EQ(section(2).material, "PE");
  EXPECT_EQ(section(3).material, "Steel");
  EXPECT_EQ(section(3).diameter, "150");
  EXPECT_EQ(section(3).vel, 1150);

  // The hand setting moves with its section: group 1 becomes checked and group 3 goes back to a
  // table velocity. Lengths are rewritten with one decimal, "20,0".
  EXPECT_TRUE(group(1).CB_checked);
  EXPECT_TRUE(group(1).vel_enabled);
  EXPECT_EQ(group(1).vel, "777");
  EXPECT_EQ(group(1).E_l, "20,0");
  EXPECT_FALSE(group(3).CB_checked);
  EXPECT_EQ(group(3).CB_m.text, "Steel");
  EXPECT_EQ(group(3).CB_d.text, "150");
  EXPECT_EQ(form.bsSkinStdLabel3, "170,0m");
}

TEST_F(PipeTable, SectionsFilledFromAFileSurviveTheNextRead) {
  pipe.section_count = 2;
  section(1) = Tsection{80.0f, "160", "PE", 400, false, 0, 0};
  section(2) = Tsection{30.0f, "200", "Cast iron", 900, false, 0, 0};  // not in this table
  // Fills the controls from the sections. The diameter list must be that of the section's own
  // material, PE, before 160 can be selected at index 1.
  setup_pipe_table_from_open(pipe, form, env());
  EXPECT_EQ(group(1).CB_d.items, (std::vector<std::string>{"110", "160"}));
  EXPECT_EQ(group(1).CB_d.item_index, 1);

  setup_pipe_table(pipe, form, env());  // leaving the page reads it
  EXPECT_EQ(section(1).material, "PE");
  EXPECT_EQ(section(1).diameter, "160");
  EXPECT_EQ(section(1).vel, 400);
  // Cast iron is not in the table, so its lookup fails: the section keeps its names and its 900,
  // and one message appears. Section 1 is found and brings none.
  EXPECT_EQ(section(2).material, "Cast iron");
  EXPECT_EQ(section(2).diameter, "200");
  EXPECT_EQ(section(2).vel, 900);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"No velocity"});
}

// Reading the page accepts the comma even in imperial mode, where the length box would refuse it.
// The number is not converted: 100.5 stays 100.5 and only the sign and the unit in the label
// change.
TEST_F(PipeTable, LengthsWrittenInTheOtherUnitSystemStillRead) {
  pipe.section_count = 1;
  group(1).E_l = "100,5";
  use_units(1);
  update_pipe_sections(pipe, form, env());
  EXPECT_FLOAT_EQ(section(1).length, 100.5f);
  EXPECT_EQ(form.bsSkinStdLabel3, "100.5ft");
}

}  // namespace
}  // namespace tessaran
