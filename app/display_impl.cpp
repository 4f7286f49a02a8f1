// TForm1 as the core's Display: what the engine reports is drawn by the pictures adapter or
// shown in the labels, buttons and bars of the measurement page.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/main_window.h"
#include "app/measurement_pictures.h"
#include "app/pipe_page/pipe_section_list.h"
#include "app/ribbon.h"
#include "dsp/delay_estimate.h"
#include "dsp/quality.h"
#include "engine/measurement.h"
#include "pipe/leak_position.h"
#include "state/program_state.h"
#include "views/gui/marker_icons.h"
#include "views/view_geometry.h"
#include "views/zoom.h"

namespace tessaran {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// "The strongest source is at or beyond sensor A" / "… B".
constexpr int kTextAtOrBeyondA = 660;
constexpr int kTextAtOrBeyondB = 661;

IndexWindow TForm1::current_window() const {
  const ViewWindows& v = state_->views();
  return set_mode_left_right(state_->corr().multi_slot, v.main_view, v.multi2_view);
}

void TForm1::draw_time_signals() { pictures_->draw_time_signals(); }

void TForm1::draw_spectrum(int slot) {
  if (slot == 0) {
    pictures_->draw_spectrum(gamma_view_ ? 4 : state_->corr().spectrum_view);
    pos_filter_label();
  }
  if (slot != 0 && multi_drawer) multi_drawer(slot, false);
}

void TForm1::draw_correlation(int slot) {
  if (slot != 0) {
    if (multi_drawer) multi_drawer(slot, true);
    return;
  }
  pictures_->draw_correlation();
  // A curve (of a cycle, a file or a redraw) can take a new band, whatever reset came before.
  pictures_->Image2()->setEnabled(true);
  show_delay_label(state_->corr().peak_index);
  show_distances();
  show_method_note();
  update_accessible_results();
}

void TForm1::draw_history_3d() {
  pictures_->draw_history(true);
  show_history_delay();
  refresh_pipe_strip();  // a history has no single leak on the pipe
  update_accessible_results();
}

void TForm1::draw_history_2d() {
  pictures_->draw_history(false);
  show_history_delay();
  refresh_pipe_strip();
  update_accessible_results();
}

void TForm1::show_history_delay() {
  L_delay->hide();
  const SignalData& s = state_->signal();
  const double delay = 1000.0 / s.sample_rate * (state_->corr().peak_index - s.centre_index);
  L_delay2->setText(lang_qstr(state_->lang(), 91) + ": " + q(decimal_correct(delay, state_->settings().m_unit)) + "ms");
  L_delay2->adjustSize();
  L_delay2->move(L_duration->geometry().right() + 20, L_duration->y());
  L_delay2->show();
}

void TForm1::draw_thumbnail(int k) { pictures_->draw_thumbnail(k); }

void TForm1::show_status_message(const std::string& text) { show_status(q(text), true); }

void TForm1::restore_status_bar() {
  reset_status_bar();
  show_method_note();
}

void TForm1::update_main_buttons() {
  const MainButtons& b = engine().main_buttons();
  const std::pair<const char*, bool> states[] = {
      {"bsSkinButtonLabel6", b.bsSkinButtonLabel6},   {"bsSkinButtonLabel5", b.bsSkinButtonLabel5},
      {"bsSkinButtonLabel7", b.bsSkinButtonLabel7},   {"bsSkinButtonLabel8", b.bsSkinButtonLabel8},
      {"bsSkinButtonLabel11", b.bsSkinButtonLabel11}, {"bsSkinButtonLabel10", b.bsSkinButtonLabel10},
      {"bsSkinButtonLabel9", b.bsSkinButtonLabel9},   {"bsSkinButtonLabel12", b.bsSkinButtonLabel12},
      {"bsSkinButtonLabel13", b.bsSkinButtonLabel13}, {"bsSkinButtonLabel16", b.bsSkinButtonLabel16}};
  for (const auto& [name, on] : states) {
    if (auto* button = bsRibbon1->findChild<QToolButton*>(name)) button->setEnabled(on);
  }
}

// The captions are the band's values; they are placed at the band's edges.
void TForm1::show_band_labels(const std::string&, const std::string&) { pos_filter_label(); }

void TForm1::set_hydro_checked(bool checked) {
  const QSignalBlocker quiet(CB_hydro);
  CB_hydro->setChecked(checked);
}

void TForm1::show_levels(int level_a, int level_b) {
  ALProgressBar1->setValue(std::clamp(level_a, 0, 100));
  ALProgressBar2->setValue(std::clamp(level_b, 0, 100));
}

void TForm1::show_quality(const QualityPanel& panel) { pictures_->show_quality(panel); }

void TForm1::begin_analysis() {
  reset_status_bar();
  pictures_->begin_analysis();
  L_delay->hide();
}

void TForm1::show_thumbnail_label(int k, const std::string& text) { pictures_->show_thumbnail_label(k, q(text)); }

void TForm1::mark_best_band(int k) { pictures_->mark_best_band(k); }

void TForm1::end_analysis() { L_delay->hide(); }

void TForm1::begin_measurement(bool mode_3d, const std::string& status_text) {
  L_delay2->hide();
  setWindowTitle(kWindowCaption);
  QString text = q(status_text);
  // Without a sound card the program measures the simulated sensors, and says so.
  if (simulated_) text += "   —   " + lang_qstr(state_->lang(), 462);
  if (!start_note_.isEmpty()) text += "   —   " + start_note_;
  start_note_.clear();
  show_status(text);
  setCursor(Qt::BusyCursor);
  if (mode_3d) pictures_->Image2()->setEnabled(false);
  pictures_->draw_scale();
  if (mode_3d) {
    if (QWidget* cb = findChild<QWidget*>("CB_m1")) cb->setEnabled(false);
  }
  pictures_->Image2()->show();
}

void TForm1::end_measurement() {
  unsetCursor();
  if (QWidget* cb = findChild<QWidget*>("CB_m1")) cb->setEnabled(true);
  pictures_->Image2()->setEnabled(true);
  pictures_->Image2()->show();
}

void TForm1::show_duration(const std::string& text) {
  L_duration->setText(q(text));
  L_duration->adjustSize();
  const ViewWindows& v = state_->views();
  L_duration->move(v.pic_left + (v.pic_width - L_duration->width()) / 2, L_duration->y());
  L_duration->show();
}

void TForm1::enable_spectrum_picture() { pictures_->Image2()->setEnabled(true); }

void TForm1::reset_measurement_view() {
  for (const char* name : {"I_arrow_left", "I_arrow_right", "Label58", "StringGrid1"}) {
    if (QWidget* w = findChild<QWidget*>(name)) w->hide();
  }
  for (QLabel* l : {L_fre, L_fli, L_delay, L_total, L_a, L_b, L_duration, L_delay2}) l->hide();
  setWindowTitle(kWindowCaption);
  pictures_->Image2()->setEnabled(false);
  pictures_->clear();
  pictures_->draw_scale();
  pictures_->set_free_zoom(false);
  ViewWindows& v = state_->views();
  v.pipe_zoom = false;
  v.free_zoom = false;
  v.main_view = v.multi1_view = v.multi2_view = v.view = full_window(state_->signal().block_len);
  last_page_ = 0;
  pictures_->Panel13()->hide();
  pictures_->Image2()->show();
  refresh_pipe_strip();
}

// Distances of the cursor from A and B; with a known interval of the peak also its ± metres.
void TForm1::show_distances() {
  PipeModel& pipe = state_->pipe();
  SignalData& s = state_->signal();
  if (!pipe.pipe_valid || s.no_result) return;
  const Units units = set_units(state_->settings().m_unit);
  const int m_unit = state_->settings().m_unit;
  // A peak within the tolerance of an end gives position state −2 and text 102.
  compute_end_margin(pipe, state_->settings().tolerance);
  const DistanceLabels d =
      calc_distance(pipe, DistanceEnv{s, state_->corr(), get_q(s), m_unit, units, state_->lang()});
  QString a = q(d.L_a), b = q(d.L_b);
  if (const int end = auto_end(); end != 0) {
    // The automatic method's result at an end: the sensor's place, ± the end zone.
    pipe.position_state = -2;
    const double at_a = end > 0 ? pipe.total_length : 0.0;
    a = q(decimal_correct(at_a, m_unit)) + q(units.len_unit);
    b = q(decimal_correct(pipe.total_length - at_a, m_unit)) + q(units.len_unit);
    if (const std::optional<double> reach = end_reach(end)) {
      const QString tail = " ±" + q(decimal_correct(*reach, m_unit)) + q(units.len_unit);
      a += tail;
      b += tail;
    }
    s.status_message = state_->lang().lang_str(end > 0 ? kTextAtOrBeyondB : kTextAtOrBeyondA);
  } else if (pipe.position_state != -1) {
    if (const std::optional<double> pm = distance_interval()) {
      const QString tail = " ±" + q(decimal_correct(*pm, m_unit)) + q(units.len_unit);
      a += tail;
      b += tail;
    }
    if (peak_unclear()) {  // the status bar says why: only a guess
      a += " ?";
      b += " ?";
    }
  }
  L_a->setText(a);
  L_b->setText(b);
  L_a->adjustSize();
  L_b->adjustSize();
  const ViewWindows& v = state_->views();
  L_a->move(std::max(0, v.pic_left - L_a->width() / 2), 5);
  L_b->move(std::min(Panel14->width() - L_b->width(), v.pic_left + v.pic_width - L_b->width() / 2), 5);
  if (d.visibility == LabelVisibility::show) {
    L_a->show();
    L_b->show();
  } else if (d.visibility == LabelVisibility::hide) {
    L_a->hide();
    L_b->hide();
  }
  refresh_pipe_strip();
  update_accessible_results();
}

// The automatic choice found no peak that stands out of the noise, and the cursor is on it.
bool TForm1::peak_unclear() {
  const CorrelationState& c = state_->corr();
  return method_ == method_auto && !engine().method_clear() && c.cursor_index == c.peak_index;
}

int TForm1::auto_end() const {
  const CorrelationState& c = state_->corr();
  if (method_ != method_auto || c.cursor_index != c.peak_index) return 0;
  return const_cast<TForm1*>(this)->engine().method_end();
}

// ± of the leak position from the interval of the latest peak and the velocities'
// uncertainty, when the distances are on.
std::optional<double> TForm1::distance_interval() const {
  if (!show_interval_) return std::nullopt;
  const SignalData& s = state_->signal();
  const CorrelationState& c = state_->corr();
  if (c.cursor_index != c.peak_index) return std::nullopt;
  const SubsamplePeak fine = subsample_peak(s, c.peak_index);
  const std::optional<DelayInterval> interval = delay_confidence(s, c, fine);
  if (!interval) return std::nullopt;
  const PipeModel& pipe = state_->pipe();
  return distance_half_width(std::span<const Tsection>(pipe.pipe_sections.data(), pipe.section_count),
                             fine.delay_ms / 1000.0, interval->half_width_ms / 1000.0,
                             state_->settings().velocity_uncertainty / 100.0);
}

std::optional<double> TForm1::end_reach(int side) const {
  const SignalData& s = state_->signal();
  const CorrelationState& c = state_->corr();
  const SubsamplePeak fine = subsample_peak(s, c.peak_index);
  const std::optional<DelayInterval> interval = delay_confidence(s, c, fine);
  const PipeModel& pipe = state_->pipe();
  return end_result_reach(std::span<const Tsection>(pipe.pipe_sections.data(), pipe.section_count), side,
                          fine.delay_ms / 1000.0, interval ? interval->half_width_ms / 1000.0 : 0.0,
                          state_->settings().velocity_uncertainty / 100.0, s.sample_rate);
}

}  // namespace tessaran

namespace tessaran {

void TForm1::refresh_pipe_strip() {
  if (pipe_list == nullptr) return;
  pipe_list->pipeseclist_refresh();  // drops the previous leak marker
  I_arrow_left->hide();
  I_arrow_right->hide();
  const PipeModel& pipe = state_->pipe();
  const SignalData& s = state_->signal();
  L_no_pipe->setVisible(!pipe.pipe_valid);
  // The marker stands for the peak, wherever the cursor is; a history has no single peak.
  if (!pipe.pipe_valid || s.no_result || s.mode_3d) return;
  if (const int end = auto_end(); end != 0) {
    // At the sensor, with an arrow outwards: there or beyond it.
    const int at = end > 0 ? pipe.pipe_start + pipe.pipe_span : pipe.pipe_start;
    const MarkerPlace m = marker_place(at, get_q(s), PN_Pipes->width(), s.block_len, current_window());
    pipe_list->show_leak_marker(m.left + kMarkerHalfWidth, leak_marker_colour(m.icon), end);
    return;
  }
  // Under the peak, coloured by the curve's quality like the marker icons; at the window's edge
  // with an arrow when the peak lies outside the zoomed window.
  const MarkerPlace m = marker_place(state_->corr().peak_index, get_q(s), PN_Pipes->width(), s.block_len,
                                     current_window());
  pipe_list->show_leak_marker(m.left + kMarkerHalfWidth, leak_marker_colour(peak_unclear() ? 2 : m.icon));
  I_arrow_left->setVisible(m.arrow_left);
  I_arrow_right->setVisible(m.arrow_right);
  I_arrow_left->raise();
  I_arrow_right->raise();
}

}  // namespace tessaran
