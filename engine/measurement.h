#pragma once
// Measurement control: starting a 2D or 3D measurement, recording both sensors, one cycle per
// timer tick from the recorded bytes to the correlation peak, stopping, the reset of all
// measurement data and playing the recording back.
//
// Threads: Audio1Record runs on the recorder's service thread and only appends to the two
// sample streams; everything else runs on the main thread. Each stream guards its bytes with a
// lock of its own (engine/sample_stream.h): the service thread appends under it, and the
// main thread copies blocks out and frees processed bytes under it, so a continuous recording
// is read while the recorder runs. The cycle that restarts the recorder reads the bytes without
// a copy, but only while the recorder is stopped. The main thread replaces the streams only
// while the recorder is stopped, so the record handler never meets a freed stream.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "audio/Audio.h"
#include "dsp/display.h"
#include "dsp/delay_estimate.h"
#include "dsp/quality.h"
#include "engine/recording_recovery.h"
#include "engine/sample_stream.h"
#include "dsp/signal_data.h"
#include "dsp/spectra.h"
#include "engine/engine_display.h"
#include "pipe/sections.h"

namespace tessaran {

inline constexpr std::chrono::milliseconds kTimer1Interval{2000};
// The parallel recording: 16-bit stereo PCM at 8000 Hz, whatever the analysed rate is.
inline constexpr std::uint16_t kFileSampleRate = 8000;
// Frames per buffer of the parallel recording (0.25 s): a stop drops at most this much of the
// end, and the ring of four still bridges a second of a busy main thread.
inline constexpr std::uint16_t kFileBufferFrames = 2000;
inline constexpr const char* kTempWaveName = "temp.wav";
inline constexpr const char* kWindowCaption = "TessaranPC, 3.33";
// A block of recorded samples only: the 50 skipped bytes and 2 bytes per sample.
inline constexpr std::size_t kBlockStreamBytes =
    kStreamSkipBytes + 2 * static_cast<std::size_t>(kBlockLen);  // 32818
// Continuous recording: the most blocks one tick processes. Blocks arrive every 2.73 s (1.37 s
// with overlap) and a tick comes about every 2 s, so a tick usually finds one or two; four keep
// a tick short after the main thread was held up and still work off the rest at the next
// ticks, none dropped.
inline constexpr int kMaxLiveBlocksPerTick = 4;

struct MeasurementState {
  // Sensor A (left) and B (right) since the recorder was last started, 16-bit little-endian
  // signed. Absent until the first start, or when they could not be created.
  std::unique_ptr<SampleStream> stream_a;
  std::unique_ptr<SampleStream> stream_b;
  bool streaming_on = false;  // live recording feeds the cycles
  double start_time = 0.0;    // date-time of the latest start, days since 1899-12-30
  double stop_time = 0.0;     // date-time of the latest stop
  double measure_duration = 0.0;  // stop_time − start_time, days
  std::filesystem::path sound_file;  // what the play button plays
  int history_rows = 0;  // highest filled row of corr_history
};

// Enabled state of the result buttons of the ribbon's main page.
struct MainButtons {
  bool bsSkinButtonLabel6 = false;   // stop
  bool bsSkinButtonLabel5 = false;   // refresh
  bool bsSkinButtonLabel7 = false;   // play audio
  bool bsSkinButtonLabel8 = false;   // filter analysis
  bool bsSkinButtonLabel11 = false;  // statistics
  bool bsSkinButtonLabel10 = false;  // velocity measurement
  bool bsSkinButtonLabel9 = false;   // zoom
  bool bsSkinButtonLabel12 = false;  // zoom pipe
  bool bsSkinButtonLabel13 = false;  // save
  bool bsSkinButtonLabel16 = false;  // print
  bool operator==(const MainButtons&) const = default;
};

// Without a result every result button is off; with one all are on except play audio, which
// keeps its state (only opening a correlation with a recording turns it on).
MainButtons act_main_buttons(bool no_result, MainButtons buttons);

// The history views' bookkeeping before they draw: history_rows grows up to 29, the rows move
// one down (the oldest falls out) and corr_norm becomes row 0.
void push_history(SignalData& s, int& history_rows);

// Elapsed time of a measurement (days) as "hh:mm:ss [hh:mm:ss]": whole seconds, hours from 00.
std::string elapsed_text(double days);

// Timer1: the GUI implements it with a real timer, the demo and tests with IntervalTimer.
class CycleTimer {
 public:
  virtual ~CycleTimer() = default;
  // Enabling starts a full interval from now; disabling drops a pending tick.
  virtual void set_enabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
};

// A timer that its owner polls: due() once an interval has passed since it was enabled.
class IntervalTimer final : public CycleTimer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit IntervalTimer(std::chrono::milliseconds interval = kTimer1Interval, Clock clock = {});
  void set_enabled(bool enabled) override;
  bool enabled() const override { return enabled_; }
  bool due() const;
  std::chrono::steady_clock::time_point next_tick() const { return next_; }

 private:
  std::chrono::milliseconds interval_;
  Clock clock_;
  bool enabled_ = false;
  std::chrono::steady_clock::time_point next_{};
};

// What the engine needs of its surroundings. All references must outlive the engine.
struct MeasurementSetup {
  AudioPlatform& platform;
  MainThread& main_thread;  // receives the audio components' requests
  Display& display;
  CycleTimer& timer;  // Timer1; its ticks call Timer1Timer
  const LanguageTable& lang;
  std::filesystem::path temp_folder;  // holds temp.wav and the player's PLAY.TMP
  std::function<double()> now;  // date-time in days since 1899-12-30; empty: the local clock
};

// Owns the measurement data (signal data, correlation state, statistics, measurement state,
// pipe model) and the audio components; the GUI and the demo only wire it to their controls.
class MeasurementEngine {
 public:
  explicit MeasurementEngine(MeasurementSetup setup);
  ~MeasurementEngine();
  MeasurementEngine(const MeasurementEngine&) = delete;
  MeasurementEngine& operator=(const MeasurementEngine&) = delete;

  // The two start buttons: sample_rate 6000, sound_file temp.wav, streaming on, then start.
  void correlation_button();
  void correlation_3d_button();
  // The play audio button: streaming off (cycles read nothing from now on), then play_sound.
  void play_audio_button();

  void single_corr();  // start of a 2D measurement (averaging)
  void corr_3d();      // start of a 3D measurement (each block its own curve)
  void stop_corr();    // allowed in any state
  void reset_all();    // state part; the widget steps go to Display::reset_measurement_view
  // Timer1's tick: no cycle overlaps another; the next tick comes a full interval after the end
  // of this one (unless the cycle stopped the measurement).
  void Timer1Timer();
  void korrelation_kern();  // one measurement cycle

  void prepare_real_corr();
  void start_streaming();
  void stop_streaming();
  void start_file_streaming();
  void stop_file_streaming();
  void play_sound();
  void stop_sound();
  void act_main_buttons();

  // The window's operations on the stored result. Each runs its core step with the engine's
  // display, so that the history rows and the result buttons follow what is drawn; the window
  // never hands its own display to the core.
  void band_changed();          // a band selected in the spectrum view (correlation_core_small,
                                // or the automatic choice's whole pass when it is on)
  void band_type_changed();     // RadioGroup2: bandpass or notch
  void spectrum_view_changed(int item);  // RadioGroup1
  void hydro_changed();         // CB_hydro, after corr().hydro took the box's state
  void wide_band();             // the wide-band button
  void velocity_band(const VafInput& in);  // the band of the sound velocity, on L_fli/L_fre
  // The filter analysis over ten bands; returns the best band 1 … 10, or 0.
  int filter_analysis(const VafInput& in);
  // Release of the exclusion drag at index exclude_hi (its press set exclude_on and
  // exclude_lo): the normalisation without the range, and the correlation redrawn.
  void exclusion_released(int exclude_hi);
  // The whole correlation step again, after a zoom, a file open or a change of the method,
  // with the status bar as at the end of a cycle. Nothing without valid data.
  void redraw();
  // Correlation method of every correlation step: the weighting of the averaged cross-spectrum
  // (Weighting of signal_data.h; plain is the program's own), or, with `automatic`, the
  // automatic choice of weighting, band and hum notch (dsp/auto_method.h) on each pass.
  void set_correlation_method(int weighting, bool automatic);
  bool automatic_method() const { return automatic_method_; }
  // The automatic choice's one-line explanation of its latest pass; empty otherwise.
  const std::string& method_note() const { return method_note_; }
  // False while the automatic choice's latest peak does not stand out of the noise of all the
  // curves it tried (no clear peak); true otherwise, and with the other methods.
  bool method_clear() const { return method_clear_; }
  // −1 / +1 while the automatic choice's latest result is "the strongest source is at or
  // beyond sensor A / B" (dsp/auto_method.h); 0 otherwise, and with the other methods.
  int method_end() const { return method_end_; }
  // Share by which the real sound velocities may differ from the typed ones (95 %): the end
  // zone of the automatic choice and the distances' ±.
  void set_velocity_uncertainty(double share) { velocity_uncertainty_ = share; }
  double velocity_uncertainty() const { return velocity_uncertainty_; }
  // The correlation step of a cycle, of a redraw after a zoom or file open, or of a method
  // change: correlation_core, or the automatic choice when it is on.
  void correlation_step();

  // The setting "continuous recording", taken over by the next start. On: the recorder runs
  // through the whole measurement and every tick processes each whole block recorded since the
  // previous one (at most kMaxLiveBlocksPerTick, the rest at the next ticks), the blocks one
  // after another without gap or repeat, or overlapping by half a block when an enhanced
  // method is chosen; processed bytes are freed. Off: the recorder is restarted around every
  // block, as the program always did.
  void set_continuous_recording(bool on) { continuous_setting_ = on; }
  bool continuous_recording() const { return continuous_setting_; }
  // Whether the running (or latest) measurement records continuously.
  bool continuous_run() const { return continuous_run_; }
  // Continuous recording: absolute stream offset of the next block's first sample, and the
  // distance between the starts of two blocks in bytes (a whole block with the program's own
  // method, half of one with an enhanced method).
  std::size_t next_block_offset() const { return next_block_; }
  std::size_t block_hop_bytes() const;
  void set_live_block_window();

  // Record handler of Audio1 (service thread): LP to stream_a, RP to stream_b.
  void Audio1Record(TRecorder& Sender, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t BufferSize);

  SignalData& signal() { return signal_; }
  CorrelationState& corr() { return corr_; }
  Statistics& stats() { return stats_; }
  MeasurementState& state() { return state_; }
  PipeModel& pipe() { return pipe_; }
  const MainButtons& main_buttons() const { return buttons_; }
  // Opening a correlation with (true) or without (false) a recording.
  // Either ends the offer of a recovered recording.
  void set_play_enabled(bool enabled) {
    buttons_.bsSkinButtonLabel7 = enabled;
    recovered_recording_ = false;
  }
  // For the window's start, after the first reset: a temp.wav that a crash or a power cut left
  // with wrong header sizes is repaired (repair_wave_sizes) and becomes the recording that the
  // play button plays and a save offers to store: Play and Save stay on through any new layout
  // of the page until a measurement is started or a correlation opened. Nothing when there is
  // no such file.
  std::optional<RecoveredRecording> recover_recording();
  bool recovered_recording() const { return recovered_recording_; }
  // Current text of L_duration (the statistics panel repeats it).
  const std::string& duration_text() const { return duration_text_; }
  std::filesystem::path temp_wave() const { return temp_folder_ / kTempWaveName; }

  // The display for core steps that the engine does not offer itself (the file open of
  // ProgramState): it keeps the history rows and the result buttons in step with what is drawn.
  Display& display() { return display_; }

  TAudio& Audio1() { return *audio1_; }
  TAudio& Audio2() { return *audio2_; }
  TAudio& StockAudioRecorder1() { return *file_recorder_; }
  TAudio& StockAudioPlayer1() { return *file_player_; }

 private:
  void start_measurement(bool three_d);
  bool block_ready() const;
  void process_cycle_block(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
  void process_live_blocks();
  void automatic_correlation_step();
  double pipe_travel_samples() const;
  void check_recorders();
  void report_failure(const std::string& text);  // once per start
  void show_failure(const std::string& text);
  double now() const;

  // Declared first so that it is destroyed last: the recorder's handler may append to the
  // streams until the audio components below have stopped.
  MeasurementState state_;
  SignalData signal_;
  CorrelationState corr_;
  Statistics stats_;
  PipeModel pipe_;
  MainButtons buttons_;

  Display& screen_;
  CycleTimer& timer_;
  const LanguageTable& lang_;
  std::filesystem::path temp_folder_;
  std::function<double()> now_;
  EngineDisplay display_;
  std::string duration_text_;

  bool in_cycle_ = false;
  bool stopped_in_cycle_ = false;
  // Each failure of a recorder is reported once per start, not on every tick.
  bool recorder_fault_reported_ = false;
  bool file_fault_reported_ = false;
  bool file_recording_ = false;  // the parallel recording should be running
  std::string reported_text_;     // failure text shown since the latest start
  bool recovered_recording_ = false;  // sound_file is a temp.wav recovered at the start
  // Set by the record handler when the two streams' byte counts differ after a buffer: one
  // channel lost it (no memory left), and the channels lie a buffer apart from there on.
  std::atomic<bool> channels_apart_{false};
  bool automatic_method_ = false;
  std::string method_note_;
  bool method_clear_ = true;
  int method_end_ = 0;
  double velocity_uncertainty_ = kDefaultVelocityUncertainty;
  bool continuous_setting_ = false;
  bool continuous_run_ = false;  // the setting as the latest start found it
  std::size_t next_block_ = kStreamSkipBytes;
  // A block of each channel copied out of the streams, in the layout the block reader expects
  // (50 bytes before the block's first sample).
  std::vector<std::uint8_t> live_a_;
  std::vector<std::uint8_t> live_b_;

  std::unique_ptr<TAudio> audio1_;         // live samples for the analysis
  std::unique_ptr<TAudio> audio2_;         // configured with Audio1, never started
  std::unique_ptr<TAudio> file_recorder_;  // parallel recording to temp.wav
  std::unique_ptr<TAudio> file_player_;    // playback of sound_file
};

}  // namespace tessaran
