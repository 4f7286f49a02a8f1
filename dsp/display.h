#pragma once
// The screen as the signal processing sees it. The core owns the results and only tells the
// display what to draw or show; the GUI implements this interface, tests record the calls and
// the command-line tools use NullDisplay.
#include <array>
#include <string>

namespace tessaran {

// Brush colours of the traffic light, 0x00BBGGRR.
struct LampColours {
  int S_red = 0;
  int S_yellow = 0;
  int S_green = 0;
};

// Everything the quality panel GB_analysis shows.
struct QualityPanel {
  float q = 0.0f;             // get_q, 0 … 100
  std::string lamp;           // "red", "yellow" or "green"
  LampColours lamps;
  bool analysis_offered = false;  // Label63 and Button2 visible
  std::string L_quality;
  std::string Label8;         // elapsed time
  std::string Label9;         // number of blocks
  std::array<int, 5> bars{};  // APB_1 … APB_5, may exceed 100
  std::array<std::string, 5> labels;  // L_stat1 … L_stat5
};

class Display {
 public:
  virtual ~Display() = default;

  // Time signals of both channels from block_buf, the latest block's samples as recorded.
  virtual void draw_time_signals() = 0;
  // Spectrum view: slot 0 the main page's picture Image2, 1 IM_f_multi1, 2 IM_f_multi2.
  // The view may rescale mag_a, mag_b and cross_mag in place.
  virtual void draw_spectrum(int slot) = 0;
  // Correlation view: slot 0 Image5, 1 IM_k_multi1, 2 IM_k_multi2.
  virtual void draw_correlation(int slot) = 0;
  virtual void draw_history_3d() = 0;
  virtual void draw_history_2d() = 0;
  // Thumbnail k (1 … 10, klein1 … klein10) of the filter analysis.
  virtual void draw_thumbnail(int k) = 0;

  // Status bar over the correlation picture: red with white text, or the normal bar.
  virtual void show_status_message(const std::string& text) = 0;
  virtual void restore_status_bar() = 0;
  // Enable the result buttons according to no_result.
  virtual void update_main_buttons() = 0;
  // L_fli and L_fre, for example "1Hz" and "250Hz".
  virtual void show_band_labels(const std::string& fli, const std::string& fre) = 0;
  // CB_hydro set from the core; must not trigger CB_hydroClick.
  virtual void set_hydro_checked(bool checked) = 0;
  // Level bars ALProgressBar1 (A) and ALProgressBar2 (B), 0 … 100.
  virtual void show_levels(int level_a, int level_b) = 0;
  virtual void show_quality(const QualityPanel& panel) = 0;

  // Filter analysis: hide the status bar and Image2, lay out thumbnails and labels on Panel13
  // (standard font colour, regular), show Panel13, hide L_delay.
  virtual void begin_analysis() = 0;
  // Label f<k>_m of thumbnail k.
  virtual void show_thumbnail_label(int k, const std::string& text) = 0;
  // Label of thumbnail k red and bold, marker bar SH_no1 on its top edge.
  virtual void mark_best_band(int k) = 0;
  // End of the analysis: hide L_delay.
  virtual void end_analysis() = 0;

  // Measurement control. Empty by default: pictures that show no live measurement ignore them.
  // Start: hide L_delay2, caption "TessaranPC, 3.33", status_text in the status bar in the
  // colour table's status colours, hourglass cursor, frequency scale strip redrawn, Image2
  // shown. 3D: Image2 disabled before the strip is redrawn, CB_m1 disabled.
  virtual void begin_measurement(bool /*mode_3d*/, const std::string& /*status_text*/) {}
  // Stop: default cursor, CB_m1 and Image2 enabled, Image2 shown.
  virtual void end_measurement() {}
  // L_duration, "hh:mm:ss [hh:mm:ss]".
  virtual void show_duration(const std::string& /*text*/) {}
  // Image2 enabled again after a processed block.
  virtual void enable_spectrum_picture() {}
  // Widget side of the measurement reset: hide I_arrow_left/I_arrow_right and the labels
  // L_fre, L_fli, L_delay, L_total, L_a, L_b, Label58, L_duration, L_delay2; caption; disable
  // Image2 and clear the pictures; lay out the multi page; redraw the scale strip; pipe_zoom and
  // free_zoom off, main and current view windows and the window of the current multi slot back
  // to 1 … block_len − 1, remembered previous page 0; refresh the pipe section list; hide
  // StringGrid1 and Panel13; show Image2. Status bar, level bars and buttons come separately.
  virtual void reset_measurement_view() {}
};

// Draws nothing: for the command-line tools and benchmarks.
class NullDisplay : public Display {
 public:
  void draw_time_signals() override {}
  void draw_spectrum(int) override {}
  void draw_correlation(int) override {}
  void draw_history_3d() override {}
  void draw_history_2d() override {}
  void draw_thumbnail(int) override {}
  void show_status_message(const std::string&) override {}
  void restore_status_bar() override {}
  void update_main_buttons() override {}
  void show_band_labels(const std::string&, const std::string&) override {}
  void set_hydro_checked(bool) override {}
  void show_levels(int, int) override {}
  void show_quality(const QualityPanel&) override {}
  void begin_analysis() override {}
  void show_thumbnail_label(int, const std::string&) override {}
  void mark_best_band(int) override {}
  void end_analysis() override {}
};

}  // namespace tessaran
