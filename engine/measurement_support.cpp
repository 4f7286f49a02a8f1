// Small pieces of the measurement control: result buttons, history rows, the elapsed-time text,
// the polled timer and the engine's display.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine_display.h"
#include "engine/measurement.h"

namespace tessaran {

MainButtons act_main_buttons(bool no_result, MainButtons b) {
  const bool on = !no_result;
  b.bsSkinButtonLabel6 = on;
  b.bsSkinButtonLabel5 = on;
  if (no_result) b.bsSkinButtonLabel7 = false;
  b.bsSkinButtonLabel8 = on;
  b.bsSkinButtonLabel11 = on;
  b.bsSkinButtonLabel10 = on;
  b.bsSkinButtonLabel9 = on;
  b.bsSkinButtonLabel12 = on;
  b.bsSkinButtonLabel13 = on;
  b.bsSkinButtonLabel16 = on;
  return b;
}

void push_history(SignalData& s, int& history_rows) {
  const int last = kHistoryRows - 1;
  history_rows = std::clamp(history_rows, 0, last);
  if (history_rows < last) ++history_rows;
  // Rows 0 … min(history_rows, 28) move one down; the row they push out (or the unused one
  // below them) takes the new curve. Moving the row vectors copies no samples.
  const int moved = std::min(history_rows, last - 1) + 1;
  auto& rows = s.corr_history;
  std::rotate(rows.begin(), rows.begin() + moved, rows.begin() + moved + 1);
  std::copy(s.corr_norm.begin(), s.corr_norm.end(), rows[0].begin());
}

std::string elapsed_text(double days) {
  // To the millisecond first, then whole seconds, as the date-time formatting always did; a
  // clock set back shows 0.
  const double ms = std::isfinite(days) ? std::clamp(days * 86400000.0, 0.0, 1e15) : 0.0;
  const long long seconds = std::llround(ms) / 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld [hh:mm:ss]", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

IntervalTimer::IntervalTimer(std::chrono::milliseconds interval, Clock clock)
    : interval_(interval), clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {}

void IntervalTimer::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) next_ = clock_() + interval_;
}

bool IntervalTimer::due() const { return enabled_ && clock_() >= next_; }

EngineDisplay::EngineDisplay(Display& inner, SignalData& signal, int& history_rows,
                             std::function<void()> act_main_buttons)
    : inner_(inner), signal_(signal), history_rows_(history_rows), act_main_buttons_(std::move(act_main_buttons)) {}

void EngineDisplay::draw_history_3d() {
  push_history(signal_, history_rows_);
  inner_.draw_history_3d();
}

void EngineDisplay::draw_history_2d() {
  push_history(signal_, history_rows_);
  inner_.draw_history_2d();
}

void EngineDisplay::update_main_buttons() { act_main_buttons_(); }

}  // namespace tessaran
