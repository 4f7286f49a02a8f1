// Handlers of the measurement page: the ribbon commands, the band controls, the method choice
// and the mouse actions on the pictures, each handed to the engine.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "app/engine_ops.h"
#include "app/main_window.h"
#include "app/measurement_pictures.h"
#include "app/language.h"
#include "app/radio_group.h"
#include "audio/sim/sim_config.h"
#include "dsp/auto_method.h"
#include "dsp/correlation.h"
#include "dsp/quality.h"
#include "dsp/weighting.h"
#include "engine/measurement.h"
#include "pipe/leak_position.h"
#include "state/program_state.h"
#include "views/view_geometry.h"

namespace tessaran {

void TForm1::wire_pictures() {
  PictureActions a;
  a.band_drag_started = [this] {
    pictures_->Panel13()->hide();
    if (!state_->signal().no_result) L_delay->show();
  };
  a.band_chosen = [this](int lo, int hi) {
    CorrelationState& c = state_->corr();
    c.filter_li = lo;
    c.filter_re = hi;
    c.hydro = false;
    set_hydro_checked(false);
    show_band_labels(std::to_string(lo) + "Hz", std::to_string(hi) + "Hz");
    pictures_->Image5()->show();
    if (!state_->signal().no_result) band_changed(*state_);
  };
  a.cursor_moved = [this](int index) {
    state_->corr().cursor_index = index;
    if (state_->signal().no_result) return;  // no curve: no delay to name
    show_delay_label(index, true);
    show_distances();
  };
  a.exclusion_released = [this](int lo, int hi) {
    CorrelationState& c = state_->corr();
    if (state_->signal().no_result) {  // nothing to search: the range is forgotten
      c.exclude_on = false;
      return;
    }
    c.exclude_lo = lo;
    c.exclude_hi = hi;
    c.exclude_on = true;
    band_changed(*state_);
  };
  a.zoom_chosen = [this](int lo, int hi) {
    ViewWindows& v = state_->views();
    v.main_view = IndexWindow{lo, hi};
    v.free_zoom = false;
    redraw_measurement();
  };
  a.thumbnail_chosen = [this](int k) {
    pictures_->Image2()->show();
    pictures_->Panel13()->hide();
    pictures_->Image5()->show();
    thumbnail_band(*state_, k, vaf_input());
  };
  pictures_ = std::make_unique<MeasurementPictures>(*state_, Panel1, Panel2, Panel3, pages[0], std::move(a));
  pictures_->set_analysis_handler([this] { analysis_clicked(); });
}

VafInput TForm1::vaf_input() {
  const PipeModel& pipe = state_->pipe();
  return VafInput{pipe.section_count > 0 ? pipe.pipe_sections[0].vel : 0, state_->settings().m_unit};
}

// The simulated sensors hear the pipe of config/simulation.ini: without a pipe of the operator's
// that pipe gives the distances (hand velocities, so the Pipe page shows it as it is).
void TForm1::use_simulation_pipe() {
  const std::filesystem::path ini = state_->folders().program_folder / "config" / "simulation.ini";
  const SimConfig config = std::filesystem::exists(ini) ? load_sim_config(ini) : SimConfig{};
  PipeModel& pipe = state_->pipe();
  pipe.section_count = std::min<int>(static_cast<int>(config.sections.size()), kMaxSections);
  pipe.total_length = 0.0f;
  for (int i = 0; i < pipe.section_count; ++i) {
    Tsection& sec = pipe.pipe_sections[static_cast<std::size_t>(i)];
    sec = Tsection{};
    sec.length = static_cast<float>(config.sections[static_cast<std::size_t>(i)].length);
    sec.vel = static_cast<std::int32_t>(config.sections[static_cast<std::size_t>(i)].velocity);
    sec.material = " ";
    sec.diameter = " ";
    sec.man = true;
    pipe.total_length += sec.length;
  }
  if (pipe.section_count == 0) return;
  pipe.pipe_valid = true;
  pipe.table_from_file = true;  // the Pipe page shows these sections
  pipeseclist_layout(pipe, state_->signal());
  compute_end_margin(pipe, state_->settings().tolerance);
  start_note_ = lang_qstr(state_->lang(), kTextSimulationPipe);
  // As after entering a pipe on the Pipe page: the correlation shows the pipe.
  if (!state_->views().pipe_zoom) zoom_pipe(*state_);
  refresh_pipe_strip();
}

void TForm1::correlation_clicked(bool three_d) {
  if (simulated_ && !state_->pipe().pipe_valid) use_simulation_pipe();
  apply_method();
  if (three_d) {
    engine().correlation_3d_button();
  } else {
    engine().correlation_button();
  }
}

void TForm1::analysis_clicked() {
  pictures_->GB_analysis()->hide();
  filter_analysis(*state_, vaf_input());
}

void TForm1::statistics_clicked() {
  const QualityPanel panel = get_quality(state_->signal(), state_->stats(), state_->lang(), engine().duration_text(),
                                         state_->settings().m_unit);
  show_quality(panel);
}

void TForm1::velocity_clicked() {
  const SignalData& s = state_->signal();
  const double delay_ms = index_delay(state_->corr().cursor_index, s.centre_index, s.sample_rate);
  const Units units = set_units(state_->settings().m_unit);
  VelocityActions actions;
  actions.reset_all = [this] { engine().reset_all(); };
  actions.show_pipe_table = [this] {
    // The pipe page fills its boxes from the records the measurement has just set.
    state_->pipe().table_from_file = true;
    show_page(1);
  };
  PipeTableForm form;
  v_request(state_->pipe(), delay_ms,
            VelocityEnv{form, state_->settings().m_unit, units, state_->lang(), pipe_dialogs(), actions});
}

void TForm1::zoom_clicked() {
  if (pictures_->free_zoom()) {
    pictures_->set_free_zoom(false);
    state_->views().free_zoom = false;
    redraw_measurement();
  } else {
    pictures_->set_free_zoom(true);
    state_->views().free_zoom = true;
  }
}

void TForm1::zoom_pipe_clicked() { zoom_pipe(*state_); }

void TForm1::RadioGroup1Click(int item) {
  gamma_view_ = item == 4;
  if (!gamma_view_) state_->corr().spectrum_view = item;
  draw_spectrum(0);
}

void TForm1::RadioGroup2Click(int item) {
  state_->corr().band_type = item;
  if (!state_->signal().no_result) band_changed(*state_);
}

void TForm1::CB_hydroClick(bool checked) {
  state_->corr().hydro = checked;
  hydro_changed(*state_);
}

void TForm1::method_changed(int method) {
  method_ = method;
  apply_method();
  if (state_->signal().data_valid) redraw_measurement();
}

// The engine's correlation step applies the weighting; the automatic choice runs after it.
void TForm1::apply_method() {
  static constexpr int kWeighting[] = {weighting_plain, weighting_phat, weighting_scot, weighting_ml, weighting_plain};
  const int m = std::clamp(method_, 0, static_cast<int>(method_auto));
  engine().set_correlation_method(kWeighting[m], m == method_auto);
}

void TForm1::redraw_measurement() {
  if (!state_->signal().data_valid) return;
  redraw(*state_);
}

void TForm1::show_delay_label(int index, bool cursor) {
  const SignalData& s = state_->signal();
  const QRect r = pictures_->Image5()->geometry();
  L_delay->setText(QString::fromStdString(delay_caption(index, s.centre_index, s.sample_rate, state_->settings().m_unit)));
  L_delay->adjustSize();
  // The peak's label two lines down, the cursor's one line (so the two are told apart).
  const int top = cursor ? r.top() + L_delay->height() + 15 : r.top() + 2 * L_delay->height() + 5;
  L_delay->move(delay_label_left(index, r.width(), s.block_len, current_window(), L_delay->width(), r.left()), top);
  L_delay->show();
  L_delay->raise();
}

void TForm1::show_method_note() {
  if (method_ != method_auto || engine().method_note().empty()) return;
  QString text = QString::fromStdString(engine().method_note());
  if (const int end = auto_end(); end != 0)  // the finding first, in the operator's language
    text = QString::fromStdString(state_->lang().lang_str(end > 0 ? 661 : 660)) + " — " + text;
  show_status(text);
}

}  // namespace tessaran
