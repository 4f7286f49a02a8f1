#pragma once
// The display as the measurement engine hands it to the core: every call goes on to the real
// display, but first the engine's own bookkeeping runs where a drawing depends on it: the
// history rows before a history view draws, the result buttons before they are shown.
#include <functional>
#include <string>

#include "dsp/display.h"
#include "dsp/signal_data.h"

namespace tessaran {

class EngineDisplay final : public Display {
 public:
  // history_rows belongs to the measurement state; act_main_buttons computes the buttons and
  // shows them on `inner`.
  EngineDisplay(Display& inner, SignalData& signal, int& history_rows,
                std::function<void()> act_main_buttons);

  void draw_history_3d() override;
  void draw_history_2d() override;
  void update_main_buttons() override;

  void draw_time_signals() override { inner_.draw_time_signals(); }
  void draw_spectrum(int slot) override { inner_.draw_spectrum(slot); }
  void draw_correlation(int slot) override { inner_.draw_correlation(slot); }
  void draw_thumbnail(int k) override { inner_.draw_thumbnail(k); }
  void show_status_message(const std::string& text) override { inner_.show_status_message(text); }
  void restore_status_bar() override { inner_.restore_status_bar(); }
  void show_band_labels(const std::string& fli, const std::string& fre) override {
    inner_.show_band_labels(fli, fre);
  }
  void set_hydro_checked(bool checked) override { inner_.set_hydro_checked(checked); }
  void show_levels(int level_a, int level_b) override { inner_.show_levels(level_a, level_b); }
  void show_quality(const QualityPanel& panel) override { inner_.show_quality(panel); }
  void begin_analysis() override { inner_.begin_analysis(); }
  void show_thumbnail_label(int k, const std::string& text) override {
    inner_.show_thumbnail_label(k, text);
  }
  void mark_best_band(int k) override { inner_.mark_best_band(k); }
  void end_analysis() override { inner_.end_analysis(); }
  void begin_measurement(bool mode_3d, const std::string& status_text) override {
    inner_.begin_measurement(mode_3d, status_text);
  }
  void end_measurement() override { inner_.end_measurement(); }
  void show_duration(const std::string& text) override { inner_.show_duration(text); }
  void enable_spectrum_picture() override { inner_.enable_spectrum_picture(); }
  void reset_measurement_view() override { inner_.reset_measurement_view(); }

 private:
  Display& inner_;
  SignalData& signal_;
  int& history_rows_;
  std::function<void()> act_main_buttons_;
};

}  // namespace tessaran
