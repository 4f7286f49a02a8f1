#pragma once
// The main window TForm1: the ribbon, the page control with the measurement page, the status
// bar and the level bars. It owns the program's state (one ProgramState), shows what the core
// reports through Display, and wires the controls to the engine's operations; it computes
// nothing itself.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/language.h"
#include "shell/shell.h"
#include "audio/platform/audio_platform.h"
#include "dsp/display.h"
#include "dsp/quality.h"
#include "pipe/leak_position.h"
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace tessaran {

class MainThread;
class MeasurementEngine;
class ProgramState;
class QtCycleTimer;
class Ribbon;
class RadioGroup;
class TF_input;
class TYesNoForm;
class QtPipeDialogs;
class MeasurementPictures;
class PipeSectionList;

// What the window is built over. Tests hand in the stepped simulated sensors, a folder of their
// own as the documents folder and a manual queue for the audio requests.
struct WindowSetup {
  AudioPlatform& platform;
  bool simulated = false;  // the default input device is the simulated sensors
  std::filesystem::path program_folder;
  std::filesystem::path docs_dir;    // empty: the user's documents folder
  MainThread* main_thread = nullptr;  // empty: queued calls into the event loop
  std::function<double()> now;        // date-time in days; empty: the local clock
  std::chrono::milliseconds timer_interval{2000};
  QRect work_area;  // empty: the screen's available geometry
};

// Correlation method of the measurement page (off by default: the program's own).
enum CorrelationMethod : int { method_plain = 0, method_phat, method_scot, method_ml, method_auto };

// Roles of the drawn controls (pictures, pipe strip and grid) for the accessibility interface.
void install_accessible_roles();

class TForm1 : public QMainWindow, public Display, public Shell {
  Q_OBJECT
 public:
  explicit TForm1(const WindowSetup& setup, QWidget* parent = nullptr);
  ~TForm1() override;

  // The other windows, created after this one (program entry).
  void set_dialogs(TYesNoForm* yes_no, TF_input* input);
  void add_window(QWidget* window) { windows_.append(window); }
  // The OK of the start window.
  void startbild_confirmed();
  // Shows the window at its last place or over the screen's work area.
  void show_placed();
  QSize minimum_window_size() const;

  // Shell
  ProgramState& state() override { return *state_; }
  QWidget* window() override { return this; }
  PipeDialogs& pipe_dialogs() override;
  void stop_measurement() override;
  void redraw_measurement() override;
  void refresh_pipe_strip() override;
  void show_status(const QString& text, bool error = false) override;
  void set_caption(const QString& text) override;
  void show_page(int index) override;

  // Display
  void draw_time_signals() override;
  void draw_spectrum(int slot) override;
  void draw_correlation(int slot) override;
  void draw_history_3d() override;
  void draw_history_2d() override;
  void draw_thumbnail(int k) override;
  void show_status_message(const std::string& text) override;
  void restore_status_bar() override;
  void update_main_buttons() override;
  void show_band_labels(const std::string& fli, const std::string& fre) override;
  void set_hydro_checked(bool checked) override;
  void show_levels(int level_a, int level_b) override;
  void show_quality(const QualityPanel& panel) override;
  void begin_analysis() override;
  void show_thumbnail_label(int k, const std::string& text) override;
  void mark_best_band(int k) override;
  void end_analysis() override;
  void begin_measurement(bool mode_3d, const std::string& status_text) override;
  void end_measurement() override;
  void show_duration(const std::string& text) override;
  void enable_spectrum_picture() override;
  void reset_measurement_view() override;

  // Operations named as the program names them.
  void format_TS_main();
  void set_text();
  void set_hints();
  void apply_language();
  void set_status_bar(QColor back, QColor front, const QString& text);
  void reset_status_bar();
  void show_help();
  void bsRibbon1ChangePage(int index);
  void back_from_table();
  void bsSkinComboBox7Change(int index);
  void bsSkinSplitter2Moved();
  void check_updates();

  QtCycleTimer& Timer1() { return *timer1_; }
  MeasurementEngine& engine();
  const MessageTexts& message_texts() const { return message_texts_; }
  int last_page() const { return last_page_; }
  bool first_layout() const { return first_layout_; }
  QRect work_area() const;
  // Creation steps in the order they ran (the start-up test reads them).
  const QStringList& start_log() const { return start_log_; }
  void log_step(const QString& step) { start_log_ << step; }
  int correlation_method() const { return method_; }
  // The window of correlation indices the current page shows.
  IndexWindow current_window() const;
  // Drawing of the multi page's slots 1 and 2 (spectrum or correlation), set by that page.
  std::function<void(int slot, bool correlation)> multi_drawer;
  // The pipe on the measurement page (grid, "<->", PN_Pipes), set once the pipe page exists.
  PipeSectionList* pipe_list = nullptr;
  // Lays out the pipe panel Panel14 (sensors, distances, pipe strip, grid) for the picture width.
  void layout_pipe_panel();
  // The pictures at the window's present size, showing again what they showed.
  void relayout_pictures();
  // The band edge labels at the band's edges over Image2.
  void pos_filter_label();

  // Controls of the measurement page and the ribbon (objectNames as given).
  Ribbon* bsRibbon1 = nullptr;
  QStackedWidget* bsSkinPageControl1 = nullptr;
  std::array<QWidget*, 5> pages{};
  QSplitter* splitter = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QWidget* Panel3 = nullptr;
  QWidget* Panel14 = nullptr;
  QLabel* StaticText1 = nullptr;
  QProgressBar* ALProgressBar1 = nullptr;
  QProgressBar* ALProgressBar2 = nullptr;
  RadioGroup* RadioGroup1 = nullptr;
  RadioGroup* RadioGroup2 = nullptr;
  RadioGroup* bsSkinRadioGroup2 = nullptr;
  QCheckBox* CB_hydro = nullptr;
  QToolButton* bsSkinButtonLabel1 = nullptr;
  QComboBox* CB_method = nullptr;
  QCheckBox* CB_interval = nullptr;
  QLabel* L_fli = nullptr;
  QLabel* L_fre = nullptr;
  QLabel* L_delay = nullptr;
  QLabel* L_delay2 = nullptr;
  QLabel* L_duration = nullptr;
  QLabel* L_total = nullptr;
  QLabel* L_a = nullptr;
  QLabel* L_b = nullptr;
  QLabel* LA = nullptr;
  QLabel* LB = nullptr;
  QWidget* PN_Pipes = nullptr;
  QLabel* I_arrow_left = nullptr;   // the peak lies left of the zoomed window
  QLabel* I_arrow_right = nullptr;  // … right of it
  QLabel* L_no_pipe = nullptr;      // says where the pipe for the distances is entered
  // Configuration page.
  QLineEdit* bsSkinEdit2 = nullptr;
  QListWidget* bsSkinFileListBox1 = nullptr;
  QLabel* Image19 = nullptr;
  RadioGroup* bsSkinRadioGroup1 = nullptr;
  QComboBox* bsSkinComboBox7 = nullptr;
  QToolButton* bsSkinButton7 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose_sound_card();
  void offer_recovered_recording();
  void FormCreate(const WindowSetup& setup);
  void build_window();
  void build_ribbon();
  void build_measurement_ribbon();
  void build_measurement_page();
  void build_band_row(QWidget* row);
  void build_result_band();
  void build_config_page();
  void layout_spectrum_band();
  void layout_correlation_band();
  void wire_pictures();
  bool FormClose();
  void close_queued();
  std::string placement() const;

  // Ribbon handlers of the measurement page.
  void correlation_clicked(bool three_d);
  void use_simulation_pipe();
  void analysis_clicked();
  void statistics_clicked();
  void velocity_clicked();
  void zoom_clicked();
  void zoom_pipe_clicked();
  void RadioGroup1Click(int item);
  void RadioGroup2Click(int item);
  void CB_hydroClick(bool checked);
  void method_changed(int method);
  void apply_method();
  // Configuration page handlers.
  void bsSkinEdit2Change(const QString& text);
  void bsSkinFileListBox1Click();
  void bsSkinRadioGroup1Click(int item);
  void bsSkinButton7Click();
  void fill_logo_list();
  void load_logo();

  void show_delay_label(int index, bool cursor = false);
  int layout_width() const;
  void redraw_pictures();
  void update_accessible_results();
  void set_accessible_names();
  void show_distances();
  void show_method_note();
  void show_history_delay();
  std::optional<double> distance_interval() const;
  bool peak_unclear();
  // −1 / +1 while the automatic method's result, with the cursor on its peak, is "the
  // strongest source is at or beyond sensor A / B"; 0 otherwise.
  int auto_end() const;
  // Distance from that sensor within which such a result lies (the end zone, or as far as the
  // peak's interval reaches).
  std::optional<double> end_reach(int side) const;
  static constexpr int kTextVelocityUncertainty = 662;  // "Velocity uncertainty (%)"
  VafInput vaf_input();

  std::unique_ptr<ProgramState> state_;
  std::unique_ptr<MainThread> own_main_thread_;
  MainThread* main_thread_ = nullptr;
  QtCycleTimer* timer1_ = nullptr;
  std::unique_ptr<QtPipeDialogs> pipe_dialogs_;
  std::unique_ptr<MeasurementPictures> pictures_;
  QPointer<TYesNoForm> yes_no_;
  QPointer<TF_input> input_;
  QList<QWidget*> windows_;
  MessageTexts message_texts_;
  QStringList start_log_;
  QRect fixed_work_area_;
  bool simulated_ = false;
  bool first_layout_ = true;
  bool splitter_skip_ = true;
  bool closing_confirmed_ = false;
  int last_page_ = 0;
  int skin_in_use_ = -1;
  int method_ = method_plain;
  bool gamma_view_ = false;     // RadioGroup1's coherence γ² item
  bool show_interval_ = false;  // distances with their ± metres
  bool had_settings_ = true;    // a settings file existed at start (else: a first start)
  bool relayout_queued_ = false;
  QString start_note_;          // said once in the status bar of the next measurement's start
};

}  // namespace tessaran
