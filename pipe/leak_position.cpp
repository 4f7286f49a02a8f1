#include "pipe/leak_position.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tessaran {

namespace {

// Widest a single section may get on the axis. Far beyond any locatable pipe (the whole axis is
// kBlockLen indices) yet small enough that ten of them cannot overflow pipe_span, whatever
// length a file brings.
constexpr double kMaxSectionSpan = 1 << 26;

// Distances typed in the velocity dialogs beyond this are refused like non-numbers: they would
// overflow the whole-unit arithmetic and give no plausible velocity anyway.
constexpr double kMaxTypedDistance = 1e9;

int trunc_half(long long value) { return static_cast<int>(value / 2); }  // toward zero

// Travel time in whole ms through a section, 0 for a section without one. length * 1000 / vel
// instead of length / vel * 1000: the same value, but exact whenever the time is a whole number
// of ms, so a section of 100 m at 1000 m/s gives 100 ms and never 99.
double travel_ms(const Tsection& s) {
  if (s.vel <= 0 || !(s.length > 0.0f)) return 0.0;
  return std::trunc(static_cast<double>(s.length) * 1000.0 / s.vel);
}

std::string distance_text(double value, const DistanceEnv& env) {
  return decimal_correct(value, env.m_unit) + env.units.len_unit;
}

std::optional<long long> parse_distance(const std::string& text, int m_unit) {
  if (!isFloat(text, unit_decimal_separator(m_unit))) return std::nullopt;
  const double v = strtofloat_decimal_correct(text, m_unit);
  if (!(std::fabs(v) < kMaxTypedDistance)) return std::nullopt;
  return static_cast<long long>(std::trunc(v));
}

// The pipe becomes one section with the measured velocity typed in by hand.
void apply_measured_velocity(PipeModel& pipe, int v, const VelocityEnv& env) {
  if (env.actions.reset_all) env.actions.reset_all();
  SectionControls& g = env.form.groups[0];
  g.CB_checked = true;
  g.PSB_v_enabled = true;
  // The lists keep their items so that unchecking later offers the materials again.
  g.CB_m.select(-1);
  g.CB_d.select(-1);
  g.CB_m.enabled = false;
  g.CB_d.enabled = false;
  g.vel_enabled = true;
  g.vel = std::to_string(v);
  Tsection& s = pipe.pipe_sections[0];
  s.man = true;
  s.vel = v;
  s.material = kHandText;
  s.diameter = kHandText;
  pipe.section_count = 1;
  pipe.pipe_valid = true;
  if (env.actions.show_pipe_table) env.actions.show_pipe_table();
}

}  // namespace

namespace {

// Indices a section spans on the correlation axis. At the live rate the program lays the axis
// out in whole milliseconds (half the axis 1365 ms for 1365.33, each travel time truncated to
// whole ms), as its screens and saved files have it. At any other rate — an office analysis at
// a recording's own rate — whole milliseconds are too coarse (170 for 170.67 ms at 48 kHz puts
// a leak 0.6 % off; one ms is 96 indices there), so the exact travel time is used.
double section_span(const Tsection& s, const CorrelationAxis& signal) {
  if (signal.sample_rate <= 0 || signal.centre_index <= 0) return 0.0;
  if (signal.sample_rate != kSampleRate) {
    if (s.vel <= 0 || !(s.length > 0.0f)) return 0.0;
    const double travel_samples = static_cast<double>(s.length) / s.vel * signal.sample_rate;
    return std::trunc(travel_samples * signal.block_len / signal.centre_index);
  }
  const int half_ms = static_cast<int>(signal.centre_index * 1000.0 / signal.sample_rate);
  return half_ms > 0 ? std::trunc(travel_ms(s) * signal.block_len / half_ms) : 0.0;
}

}  // namespace

void pipeseclist_layout(PipeModel& pipe, const CorrelationAxis& signal) {
  pipe.pipe_span = 0;
  const int count = std::clamp(pipe.section_count, 0, kMaxSections);
  for (int i = 0; i < count; ++i) {
    Tsection& s = pipe.pipe_sections[static_cast<std::size_t>(i)];
    s.len = static_cast<std::int32_t>(std::clamp(section_span(s, signal), 0.0, kMaxSectionSpan));
    s.li = pipe.pipe_span;
    pipe.pipe_span += s.len;
  }
  if (pipe.pipe_valid) pipe.pipe_start = trunc_half(static_cast<long long>(signal.block_len) - pipe.pipe_span);
}

void compute_end_margin(PipeModel& pipe, int tolerance) {
  long long sum = 0;
  const int count = std::clamp(pipe.section_count, 0, kMaxSections);
  for (int i = 0; i < count; ++i) sum += pipe.pipe_sections[static_cast<std::size_t>(i)].len;
  pipe.end_margin = static_cast<int>(std::trunc(tolerance * static_cast<double>(sum) / 100.0));
}

float get_distance_A(PipeModel& pipe, int pos, int block_len, int peak_index) {
  const long long b = trunc_half(static_cast<long long>(block_len) - pipe.pipe_span);
  const long long d = trunc_half(static_cast<long long>(block_len) + pipe.pipe_span);
  double sum = 0.0;
  double e = 0.0;
  bool found = false;
  const int count = std::clamp(pipe.section_count, 0, kMaxSections);
  for (int i = 0; i < count; ++i) {
    const Tsection& s = pipe.pipe_sections[static_cast<std::size_t>(i)];
    const long long start = b + s.li;
    const long long end = start + s.len;
    // A section without indices cannot hold pos; it only adds its length once passed.
    if (s.len > 0 && start <= pos && pos <= end) {
      e = static_cast<double>(pos - start) * s.length / s.len;
      found = true;
      break;
    }
    if (end < pos) sum += s.length;
  }
  const long long m = pipe.end_margin;
  const bool at_end = (b - m < peak_index && peak_index < b + m) ||
                      (d - m < peak_index && peak_index < d + m);
  pipe.position_state = at_end ? -2 : (found ? 0 : -1);
  return static_cast<float>(sum + e);
}

DistanceLabels calc_distance(PipeModel& pipe, const DistanceEnv& env) {
  pipe.cursor_dist_a =
      get_distance_A(pipe, env.corr.cursor_index, env.signal.block_len, env.corr.peak_index);
  DistanceLabels out;
  if (pipe.position_state == -1) {
    pipe.dist_a_text = "xxx";
    pipe.dist_b_text = "xxx";
    if (pipe.pipe_valid) {
      if (env.quality > kGoodQuality) env.signal.status_message = env.lang.lang_str(36);
      out.visibility = LabelVisibility::hide;
    }
  } else {
    pipe.dist_a_text = distance_text(pipe.cursor_dist_a, env);
    pipe.dist_b_text = distance_text(pipe.total_length - pipe.cursor_dist_a, env);
    out.visibility = LabelVisibility::show;
    if (pipe.position_state == -2) env.signal.status_message = env.lang.lang_str(102);
  }
  out.L_a = pipe.dist_a_text;
  out.L_b = pipe.dist_b_text;
  return out;
}

std::string calc_distance_multi(PipeModel& pipe, int multi_cursor, const DistanceEnv& env) {
  const float x = get_distance_A(pipe, multi_cursor, env.signal.block_len, env.corr.peak_index);
  if (pipe.position_state == -1) {
    if (env.quality > kGoodQuality) env.signal.status_message = env.lang.lang_str(36);
    return "xxx";
  }
  return distance_text(x, env);
}

IndexWindow set_mode_left_right(int multi_slot, const IndexWindow& main_view,
                                const IndexWindow& multi2_view) {
  return multi_slot == 2 ? multi2_view : main_view;
}

int get_abs_pos(int n_pos, int w, int block_len, const IndexWindow& view) {
  if (n_pos <= 0 || n_pos >= block_len || view.hi == view.lo) return 0;
  const double x = static_cast<double>(static_cast<long long>(n_pos - view.lo) * w) /
                   (static_cast<double>(view.hi) - view.lo);
  return static_cast<int>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

int get_rel_pos(int x, int w, const IndexWindow& view) {
  if (x <= 0 || x >= w) return 0;
  const double n = static_cast<double>(x) * (static_cast<double>(view.hi) - view.lo) / w + view.lo;
  return static_cast<int>(std::clamp(std::trunc(n), -2147483648.0, 2147483647.0));
}

int calc_velocity(PipeModel& pipe, long long dist_ab, long long dist_a, bool leak_outside,
                  double delay_ms, const VelocityEnv& env) {
  const bool imperial = env.m_unit == 1;
  const int vmax = imperial ? kMeasuredVelMaxImperial : kMeasuredVelMaxMetric;
  const int vmin = imperial ? kMeasuredVelMinImperial : kMeasuredVelMinMetric;
  if (!(std::fabs(delay_ms) >= kMinVelocityDelayMs)) {
    env.dialogs.show_message(env.lang.lang_str(61));
    pipe.measured_velocity = 1;
    return 1;
  }
  const long long numerator = leak_outside ? dist_ab * 1000 : (2 * dist_a - dist_ab) * 1000;
  const double v = std::trunc(std::fabs(static_cast<double>(numerator) / delay_ms));
  if (v > vmax || v < vmin) {
    env.dialogs.show_message(env.lang.lang_str(62) + " " + std::to_string(vmin) + " - " +
                             std::to_string(vmax) + env.units.len_unit + "/s");
    pipe.measured_velocity = 1;
    return 1;
  }
  const int velocity = static_cast<int>(v);
  pipe.measured_velocity = velocity;
  env.dialogs.show_message(env.lang.lang_str(51) + ": " + std::to_string(velocity) +
                           env.units.len_unit + "/s");
  apply_measured_velocity(pipe, velocity, env);
  return velocity;
}

void v_request(PipeModel& pipe, double delay_ms, const VelocityEnv& env) {
  const LanguageTable& lang = env.lang;
  const std::string unit = " [" + env.units.len_unit + "]";
  YesNoAnswer a = env.dialogs.ask_yes_no(
      {lang.lang_str(56) + unit, true, "100", lang.lang_str(45), lang.lang_str(57)});
  if (a.modal_result != kModalYes) return;
  const auto dist_ab = parse_distance(a.edit_text, env.m_unit);
  if (!dist_ab) {
    env.dialogs.show_message(lang.lang_str(60));
    return;
  }
  a = env.dialogs.ask_yes_no({lang.lang_str(58), false, "", lang.lang_str(49), lang.lang_str(50)});
  if (a.modal_result != kModalNo) {  // the source lies beyond one of the sensors
    calc_velocity(pipe, *dist_ab, 1, true, delay_ms, env);
    return;
  }
  a = env.dialogs.ask_yes_no(
      {lang.lang_str(59) + unit, true, "50", lang.lang_str(45), lang.lang_str(57)});
  if (a.modal_result != kModalYes) {
    env.dialogs.show_message(lang.lang_str(60));
    return;
  }
  if (const auto dist_a = parse_distance(a.edit_text, env.m_unit)) {
    calc_velocity(pipe, *dist_ab, *dist_a, false, delay_ms, env);
  }
}

}  // namespace tessaran
