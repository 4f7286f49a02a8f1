/*
 * Keeps the pipe table page and the section records in step. Handlers for entries and clicks
 * change the form or the model, then mostly run update_pipe_sections, which reads the controls
 * into the records, looks up table velocities and sums the total length. After a file is opened or
 * the order is reversed, data flows the other way through update_pipe_sections_from_open. The up
 * and down buttons only prepare an IncState; timer ticks then change the edit texts, and the
 * records follow on release.
 */
#include "pipe/sections.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tessaran {

SectionTexts section_texts(const Tsection& s, int m_unit) {
  const Units units = set_units(m_unit);
  // Without the test for the hand text, a section with a hand velocity would read "DN mm" instead
  // of a blank.
  return SectionTexts{decimal_correct(s.length, m_unit) + units.len_unit,
                      s.diameter == kHandText ? std::string(" ") : "DN" + s.diameter + units.dia_unit,
                      s.material, std::to_string(s.vel) + units.vel_unit};
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A velocity text as the program writes and the integer dialog delivers it: optional sign and
// decimal digits within the 32-bit range.
std::optional<std::int32_t> parse_int(std::string_view text) {
  auto s = trim(text);
  // from_chars accepts a leading minus but no plus, so the plus is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing characters, so "12a" gives nothing rather than 12; a number
  // beyond 32 bits is refused through ec.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_unit_float(std::string_view text, int m_unit) {
  // strtofloat_decimal_correct throws on a text that is not a number. Testing first turns that
  // into an empty result, which callers treat as "keep the old value".
  if (!isFloat(text, unit_decimal_separator(m_unit))) return std::nullopt;
  return strtofloat_decimal_correct(text, m_unit);
}

// Length edits hold texts formatted in the unit system in force when they were written;
// switching the system keeps the numbers, so a length written with the other separator is
// still that length rather than a conversion error.
std::optional<double> parse_length(std::string_view text, int m_unit) {
  // The current separator is tried first. In metric, "12.5" fails with the comma and is then read
  // as 12.5 with the point.
  if (auto v = parse_unit_float(text, m_unit)) return v;
  return parse_unit_float(text, m_unit == 1 ? 0 : 1);
}

bool valid_section(int n) { return n >= 1 && n <= kMaxSections; }

int sections_in_use(const PipeModel& pipe) {
  // The count is a plain field, so it is clamped before it serves as an index bound for the ten
  // records and groups.
  return std::clamp(pipe.section_count, 0, kMaxSections);
}

void show_total(const PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  form.bsSkinStdLabel3 = decimal_correct(pipe.total_length, env.m_unit) + env.units.len_unit;
}

// Leaves the list without a selection; the caller picks an item or sets a text afterwards. An
// index of -1, meaning no material selected, leaves it empty.
void fill_diameters(ComboValue& combo, const MaterialTable& materials, int k) {
  combo.clear();
  if (k < 0 || k >= std::min(materials.mat_count, kMaxMaterials)) return;
  const Tsingle_mat& m = materials.mat_table[static_cast<std::size_t>(k)];
  const int dm = std::clamp(m.dm, 0, kMaxDiameters);
  for (int j = 0; j < dm; ++j) combo.items.push_back(m.n[static_cast<std::size_t>(j)]);
}

void show_groups(const PipeModel& pipe, PipeTableForm& form) {
  const int count = sections_in_use(pipe);
  form.bsSkinStdLabel2 = std::to_string(pipe.section_count);
  for (int i = 0; i < kMaxSections; ++i) form.groups[static_cast<std::size_t>(i)].visible = i < count;
}

}  // namespace

void ComboValue::clear() {
  items.clear();
  item_index = -1;
  text.clear();
}

void ComboValue::select(int index) {
  if (index >= 0 && index < static_cast<int>(items.size())) {
    item_index = index;
    text = items[static_cast<std::size_t>(index)];
  } else {
    item_index = -1;
    text.clear();
  }
}

void ComboValue::set_text(std::string value) {
  // The search must come before the move below, which empties value. With equal items the first
  // one is selected.
  const auto it = std::find(items.begin(), items.end(), value);
  item_index = it == items.end() ? -1 : static_cast<int>(it - items.begin());
  text = std::move(value);
}

float length_limit(int m_unit) { return m_unit == 1 ? 6000.0f : 2000.0f; }

int max_sections(int work_area_height) {
  return work_area_height > kSmallWorkArea ? kMaxSections : 6;
}

void update_pipe_sections(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  // The sum starts again from zero on each read, so repeated calls do not add up.
  pipe.total_length = 0.0f;
  const int count = sections_in_use(pipe);
  for (int i = 0; i < count; ++i) {
    Tsection& s = pipe.pipe_sections[static_cast<std::size_t>(i)];
    SectionControls& g = form.groups[static_cast<std::size_t>(i)];
    // An unreadable length leaves the record's former length in place, and that length still
    // counts in the total.
    if (const auto v = parse_length(g.E_l, env.m_unit)) s.length = static_cast<float>(*v);
    if (s.man) {
      g.vel_enabled = true;
      g.CB_m.enabled = false;
      g.CB_d.enabled = false;
      s.diameter = kHandText;
      s.material = kHandText;
      // As with lengths, a velocity text that is not an integer keeps the record's former
      // velocity.
      if (const auto v = parse_int(g.vel)) s.vel = *v;
    } else {
      s.diameter = g.CB_d.text;
      s.material = g.CB_m.text;
      const std::int32_t v = get_vel(env.materials, s.diameter, s.material);
      // get_vel returns 0 when the pair is not in the table. The record then keeps its former
      // velocity and the message appears once for each such section.
      if (v != 0) {
        s.vel = v;
      } else {
        env.dialogs.show_message(env.lang.lang_str(335));
      }
      // Writes the record's velocity back, so the edit shows the looked-up value, or the kept one
      // after a failed lookup.
      g.vel = std::to_string(s.vel);
      g.vel_enabled = false;
      g.CB_m.enabled = true;
      g.CB_d.enabled = true;
    }
    pipe.total_length += s.length;
    show_total(pipe, form, env);
  }
}

// No velocity is looked up here: the stored one is shown even if the current table holds another
// value for the same material and diameter.
void update_pipe_sections_from_open(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  pipe.total_length = 0.0f;
  const int count = sections_in_use(pipe);
  for (int i = 0; i < count; ++i) {
    Tsection& s = pipe.pipe_sections[static_cast<std::size_t>(i)];
    SectionControls& g = form.groups[static_cast<std::size_t>(i)];
    g.CB_checked = s.man;
    g.PSB_v_enabled = s.man;
    g.vel_enabled = s.man;
    g.CB_m.enabled = !s.man;
    g.CB_d.enabled = !s.man;
    if (s.man) {
      s.diameter = kHandText;
      s.material = kHandText;
    }
    g.E_l = decimal_correct(s.length, env.m_unit);
    // The diameter list is made the chosen material's first, so that the stored diameter is
    // found in it and the operator can pick another diameter of the same material.
    g.CB_m.set_text(s.material);
    // For a material outside the list there are no diameters to offer, so the list stays as it was
    // and set_text below still shows the stored diameter.
    if (g.CB_m.item_index >= 0) fill_diameters(g.CB_d, env.materials, g.CB_m.item_index);
    g.CB_d.set_text(s.diameter);
    g.vel = std::to_string(s.vel);
    pipe.total_length += s.length;
    show_total(pipe, form, env);
  }
}

void setup_pipe_table(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  show_groups(pipe, form);
  update_pipe_sections(pipe, form, env);
}

void setup_pipe_table_from_open(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  show_groups(pipe, form);
  update_pipe_sections_from_open(pipe, form, env);
}

// Lengths and velocities are left alone. With an empty material table both lists end up empty, and
// select(0) then means no selection.
void prepare_table_fields(PipeTableForm& form, const MaterialTable& materials) {
  const int count = std::clamp(materials.mat_count, 0, kMaxMaterials);
  for (SectionControls& g : form.groups) {
    g.CB_m.clear();
    for (int k = 0; k < count; ++k) g.CB_m.items.push_back(materials.mat_table[static_cast<std::size_t>(k)].mat_name);
    g.CB_m.select(0);
    fill_diameters(g.CB_d, materials, 0);
    g.CB_d.select(0);
  }
}

void CB_m1Change(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env) {
  if (!valid_section(n)) return;
  SectionControls& g = form.groups[static_cast<std::size_t>(n - 1)];
  // The order matters: the new material's diameters are listed, the first is selected, and only
  // then does the read look up the velocity for that pair.
  fill_diameters(g.CB_d, env.materials, g.CB_m.item_index);
  g.CB_d.select(0);
  update_pipe_sections(pipe, form, env);
}

void CB_d1Change(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  update_pipe_sections(pipe, form, env);
}

void CB_1Click(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env) {
  if (!valid_section(n)) return;
  SectionControls& g = form.groups[static_cast<std::size_t>(n - 1)];
  const bool checked = g.CB_checked;
  // Must be set before the read below, which chooses between hand and table velocity by this flag.
  pipe.pipe_sections[static_cast<std::size_t>(n - 1)].man = checked;
  g.CB_m.enabled = !checked;
  g.CB_d.enabled = !checked;
  g.vel_enabled = checked;
  g.PSB_v_enabled = checked;
  // A checked box only unlocks the velocity edit; unchecking looks the velocity up again.
  if (!checked) update_pipe_sections(pipe, form, env);
}

void check_l(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env) {
  if (!valid_section(n)) return;
  SectionControls& g = form.groups[static_cast<std::size_t>(n - 1)];
  const float limit = length_limit(env.m_unit);
  const std::string text = env.dialogs.input_box(env.lang.lang_str(31), " ", g.E_l);
  // The box gives back the old text when it is cancelled: nothing was entered, nothing changes
  // (not even with a total that was above the limit already, as an opened file's may be).
  if (text == g.E_l) return;
  // Only the current separator is accepted for typed input, so "12.5" in metric is ignored without
  // a message.
  const auto parsed = parse_unit_float(text, env.m_unit);
  if (!parsed) return;
  const float value = static_cast<float>(*parsed);
  // A negative length would fold the section back over its neighbours on the correlation
  // axis; it is refused like one above the limit.
  if (value > limit || value < 0.0f) {
    env.dialogs.show_message(env.lang.lang_str(60));
    return;
  }
  g.E_l = text;
  update_pipe_sections(pipe, form, env);
  // The limit applies to the whole pipe too. In metric, sections of 1500 and 600 give 2100, above
  // 2000, so the entry just made becomes 0 and the second read brings the total back to 1500.
  if (pipe.total_length > limit) {
    env.dialogs.show_message(env.lang.lang_str(60));
    g.E_l = "0";
    update_pipe_sections(pipe, form, env);
  }
}

void check_v(PipeModel& pipe, PipeTableForm& form, int n, const PipeEnv& env) {
  if (!valid_section(n)) return;
  SectionControls& g = form.groups[static_cast<std::size_t>(n - 1)];
  const auto answer = env.dialogs.get_input(env.lang.lang_str(51), g.vel, "integer");
  if (!answer) return;
  const auto v = parse_int(*answer);
  // Both bounds are excluded: with 200 and 1400, 201 and 1399 pass while 200 and 1400 bring up the
  // message.
  if (v && env.units.v_min < *v && *v < env.units.v_max) {
    g.vel = *answer;
    // The entry lasts only in a section marked as hand velocity; otherwise this read overwrites
    // the edit with the record's velocity.
    update_pipe_sections(pipe, form, env);
    return;
  }
  env.dialogs.show_message(env.lang.lang_str(62) + " " + std::to_string(env.units.v_min) +
                           " - " + std::to_string(env.units.v_max));
}

bool bsSkinButtonLabel17Click(PipeModel& pipe, PipeTableForm& form, int work_area_height,
                              const PipeEnv& env) {
  // A count already above the limit, such as 8 where only 6 are allowed, is not cut down; only
  // adding is refused.
  const bool added = pipe.section_count < max_sections(work_area_height);
  if (added) ++pipe.section_count;
  setup_pipe_table(pipe, form, env);
  return added;
}

// Only the count shrinks. The last group keeps its control contents, so adding a section again
// brings them back.
bool bsSkinButtonLabel19Click(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  const bool removed = pipe.section_count > 1;
  if (removed) --pipe.section_count;
  setup_pipe_table(pipe, form, env);
  return removed;
}

void reverse_sections(PipeModel& pipe) {
  const int count = sections_in_use(pipe);
  // Records beyond the count stay where they are. With three sections the first and third swap and
  // the second stays.
  std::reverse(pipe.pipe_sections.begin(), pipe.pipe_sections.begin() + count);
}

void Button3Click(PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  reverse_sections(pipe);
  // The page must be filled from the records here; reading it would overwrite the reversed records
  // with the old order.
  setup_pipe_table_from_open(pipe, form, env);
}

// Only the bound for the chosen direction is set, since a tick looks at no other. Each press
// starts again with the small step.
void PSB_ul1MouseDown(IncState& inc, int n) {
  if (!valid_section(n)) return;
  inc.direction = 1;
  inc.upper = 1000.0f;
  inc.step = 0.1f;
  inc.section = n;
  inc.length_edit = true;
  inc.timer_enabled = true;
}

void PSB_dl1MouseDown(IncState& inc, int n) {
  if (!valid_section(n)) return;
  inc.direction = 0;
  inc.lower = 0.0f;
  inc.step = 0.1f;
  inc.section = n;
  inc.length_edit = true;
  inc.timer_enabled = true;
}

void PSB_uv1MouseDown(IncState& inc, const PipeTableForm& form, int n, const Units& units) {
  // A velocity taken from the table cannot be stepped, as its edit is disabled.
  if (!valid_section(n) || !form.groups[static_cast<std::size_t>(n - 1)].vel_enabled) return;
  inc.direction = 1;
  inc.upper = static_cast<float>(units.v_max);
  inc.step = 1.0f;
  inc.section = n;
  inc.length_edit = false;
  inc.timer_enabled = true;
}

void PSB_dv1MouseDown(IncState& inc, const PipeTableForm& form, int n, const Units& units) {
  if (!valid_section(n) || !form.groups[static_cast<std::size_t>(n - 1)].vel_enabled) return;
  inc.direction = 0;
  inc.lower = static_cast<float>(units.v_min);
  inc.step = 1.0f;
  inc.section = n;
  inc.length_edit = false;
  inc.timer_enabled = true;
}

// Changes only the edit text; records and total wait for the release. A length of 10,0 held up
// goes to 10,1, then 10,7, then 11,8 as the step grows from 0.1 to 0.6 to 1.1.
void inc_timerTimer(IncState& inc, PipeTableForm& form, int m_unit) {
  if (!inc.timer_enabled || !valid_section(inc.section)) return;
  SectionControls& g = form.groups[static_cast<std::size_t>(inc.section - 1)];
  // Bounds and step are 32-bit values compared in double, so a step never lands on the bound.
  const double step = inc.step;
  const bool up = inc.direction == 1;
  if (inc.length_edit) {
    if (const auto x = parse_length(g.E_l, m_unit)) {
      // A step that would reach the bound is skipped, not shortened. From 999,5 with step 0.6 and
      // bound 1000 the text stays, and as the step keeps growing, it stays until the next press.
      if (up && inc.upper - step > *x) g.E_l = decimal_correct(*x + step, m_unit);
      if (!up && inc.lower + step < *x) g.E_l = decimal_correct(*x - step, m_unit);
    }
    inc.step += 0.5f;
  } else {
    if (const auto x = parse_int(g.vel)) {
      if (up && inc.upper - step > *x) g.vel = std::to_string(static_cast<std::int64_t>(*x + step));
      if (!up && inc.lower + step < *x) g.vel = std::to_string(static_cast<std::int64_t>(*x - step));
    }
    inc.step += 1.0f;
  }
}

void PSB_dl1MouseUp(IncState& inc, PipeModel& pipe, PipeTableForm& form, const PipeEnv& env) {
  // Stopped before the read, which can open a message box; ticks arriving after this do nothing.
  inc.timer_enabled = false;
  update_pipe_sections(pipe, form, env);
}

}  // namespace tessaran
