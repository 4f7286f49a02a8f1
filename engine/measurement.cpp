#include "engine/measurement.h"

#include <algorithm>

#include "base/date_time.h"
#include "dsp/auto_method.h"
#include "dsp/correlation.h"
#include "dsp/quality.h"
#include "dsp/spectra.h"
#include "pipe/leak_position.h"

namespace tessaran {

namespace {

// Language texts of the status bar at a start.
constexpr int kText2dStart = 9;
constexpr int kText3dStart = 47;

// Set up as the form stores them: the analysis recorder at the analysed rate, splitting the
// channels; Audio2 at 8000 Hz.
void configure_recorder(TRecorder& r, std::uint16_t rate, bool split) {
  r.SetBitsPerSample(TBPS::_16);
  r.SetChannels(TChannels::Stereo);
  r.SetSampleRate(rate);
  r.SetSplitChannels(split);
  r.SetTrigLevel(0);
  r.SetTriggered(false);
}

}  // namespace

MeasurementEngine::MeasurementEngine(MeasurementSetup setup)
    : screen_(setup.display),
      timer_(setup.timer),
      lang_(setup.lang),
      temp_folder_(std::move(setup.temp_folder)),
      now_(std::move(setup.now)),
      display_(screen_, signal_, state_.history_rows, [this] { act_main_buttons(); }),
      audio1_(std::make_unique<TAudio>(setup.platform, setup.main_thread)),
      audio2_(std::make_unique<TAudio>(setup.platform, setup.main_thread)),
      file_recorder_(std::make_unique<TAudio>(setup.platform, setup.main_thread)),
      file_player_(std::make_unique<TAudio>(setup.platform, setup.main_thread)) {
  configure_recorder(audio1_->Recorder(), static_cast<std::uint16_t>(kSampleRate), true);
  audio1_->Texts = &lang_;  // its refusal of a mono card reaches the operator
  audio1_->OnRecord = [this](TRecorder& sender, std::uint8_t* lp, std::uint8_t* rp, std::uint16_t size) {
    Audio1Record(sender, lp, rp, size);
  };
  // A card that fails ends the measurement at once, not at the next tick.
  audio1_->OnRecordError = [this](TRecorder&) { check_recorders(); };
  configure_recorder(audio2_->Recorder(), kFileSampleRate, false);
  audio2_->OnPlayed = [this](TPlayer&) { stop_corr(); };  // Audio2Played

  TRecorder& file = file_recorder_->Recorder();
  configure_recorder(file, kFileSampleRate, false);
  file.SetNoSamples(kFileBufferFrames);
  file.SetTriggered(true);  // the file holds everything from the start on
  file_recorder_->OnRecordError = [this](TRecorder&) { check_recorders(); };
  file_player_->Player().PlayFolder = temp_folder_;
}

// The audio components are declared last, so they stop before the streams are freed.
MeasurementEngine::~MeasurementEngine() = default;

double MeasurementEngine::now() const { return now_ ? now_() : tdatetime_now(); }

void MeasurementEngine::correlation_button() {
  signal_.sample_rate = kSampleRate;
  state_.sound_file = temp_wave();
  state_.streaming_on = true;
  single_corr();
}

void MeasurementEngine::correlation_3d_button() {
  signal_.sample_rate = kSampleRate;
  state_.sound_file = temp_wave();
  state_.streaming_on = true;
  corr_3d();
}

void MeasurementEngine::play_audio_button() {
  state_.streaming_on = false;
  // A continuous recording that no cycle reads any more would only grow.
  if (continuous_run_) stop_streaming();
  play_sound();
}

void MeasurementEngine::single_corr() { start_measurement(false); }

void MeasurementEngine::corr_3d() { start_measurement(true); }

void MeasurementEngine::start_measurement(bool three_d) {
  recovered_recording_ = false;  // temp.wav is written anew
  state_.start_time = now();
  if (three_d) state_.history_rows = 0;
  signal_.mode_3d = three_d;
  corr_.exclude_on = false;
  corr_.cursor_index = 0;
  screen_.begin_measurement(three_d, lang_.lang_str(three_d ? kText3dStart : kText2dStart));
  recorder_fault_reported_ = false;
  file_fault_reported_ = false;
  reported_text_.clear();
  continuous_run_ = continuous_setting_;
  // Blocks cut off square, one after the other, unless the continuous run overlaps them.
  signal_.block_window = window_none;
  signal_.block_hop = 0;
  prepare_real_corr();
  timer_.set_enabled(true);
  std::fill(signal_.cross_avg.begin(), signal_.cross_avg.end(), TComplex{0.0f, 0.0f});
  clear_auto_spectra(signal_);
  reset_statistics(signal_, stats_);
  // The 3D start records whatever streaming_on says; the 2D start only with it.
  if (three_d || state_.streaming_on) {
    start_streaming();
    start_file_streaming();
  }
}

void MeasurementEngine::prepare_real_corr() {
  for (TAudio* audio : {audio1_.get(), audio2_.get()}) {
    TRecorder& r = audio->Recorder();
    r.SetBitsPerSample(TBPS::_16);
    r.SetChannels(TChannels::Stereo);
    r.SetSampleRate(static_cast<std::uint16_t>(signal_.sample_rate));
    r.SetSplitChannels(true);
    r.SetTrigLevel(0);
  }
}

void MeasurementEngine::stop_corr() {
  // Page changes and saves stop too: only the end of a running measurement is its stop time,
  // never a later moment of an opened or finished result.
  const bool running = state_.streaming_on || timer_.enabled() || file_recording_;
  stop_streaming();
  stop_sound();
  stop_file_streaming();
  state_.streaming_on = false;
  if (running) {
    state_.stop_time = now();
    state_.measure_duration = state_.stop_time - state_.start_time;
  }
  timer_.set_enabled(false);
  if (in_cycle_) stopped_in_cycle_ = true;
  screen_.end_measurement();
}

void MeasurementEngine::Timer1Timer() {
  // A tick delivered while a cycle waits for messages, or one the timer had queued just before
  // a stop: neither may start a cycle (nor switch the timer on again).
  if (in_cycle_ || !timer_.enabled()) return;
  timer_.set_enabled(false);
  in_cycle_ = true;
  stopped_in_cycle_ = false;
  struct CycleEnd {
    bool& flag;
    ~CycleEnd() { flag = false; }
  } cycle_end{in_cycle_};
  korrelation_kern();
  in_cycle_ = false;
  if (!stopped_in_cycle_) timer_.set_enabled(true);
}

bool MeasurementEngine::block_ready() const {
  // Both streams must hold a whole block of recorded samples, so that no sample of the block is
  // a repetition of the last one read.
  return state_.streaming_on && state_.stream_a && state_.stream_b &&
         state_.stream_a->size() >= kBlockStreamBytes && state_.stream_b->size() >= kBlockStreamBytes;
}

void MeasurementEngine::korrelation_kern() {
  duration_text_ = elapsed_text(now() - state_.start_time);
  screen_.show_duration(duration_text_);
  if (channels_apart_ && state_.streaming_on) {
    // A buffer lost on one channel only: every block from there on would pair sensor A with
    // B a buffer earlier or later. The block is started again on fresh streams.
    start_streaming();
  } else if (continuous_run_) {
    process_live_blocks();
  } else if (block_ready()) {
    stop_streaming();
    process_cycle_block(state_.stream_a->bytes(), state_.stream_b->bytes());
    if (state_.streaming_on) start_streaming();
  }
  check_recorders();
}

void MeasurementEngine::process_cycle_block(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  process_block(signal_, a, b, lang_, display_);
  signal_.data_valid = true;
  signal_.no_result = false;
  act_main_buttons();
  correlation_step();
  screen_.enable_spectrum_picture();
  if (!signal_.status_message.empty()) {
    screen_.show_status_message(signal_.status_message);
  } else {
    screen_.restore_status_bar();
  }
}

void MeasurementEngine::act_main_buttons() {
  buttons_ = tessaran::act_main_buttons(signal_.no_result, buttons_);
  // A recording recovered at the start has no result but is played and saved all the same.
  if (recovered_recording_) buttons_.bsSkinButtonLabel7 = buttons_.bsSkinButtonLabel13 = true;
  screen_.update_main_buttons();
}

void MeasurementEngine::reset_all() {
  corr_.filter_re = corr_.hydro ? 250 : signal_.sample_rate / 2;
  corr_.filter_li = 1;
  signal_.block_len = kBlockLen;
  signal_.centre_index = kCentreIndex;
  signal_.block_window = window_none;
  signal_.block_hop = 0;
  pipe_.section_count = 0;
  signal_.data_valid = false;
  pipe_.pipe_valid = false;
  signal_.mode_3d = false;
  corr_.exclude_on = false;
  signal_.no_result = true;
  corr_.cursor_index = 0;
  for (std::vector<TComplex>* v : {&signal_.cross_avg}) std::fill(v->begin(), v->end(), TComplex{0.0f, 0.0f});
  clear_auto_spectra(signal_);
  for (std::vector<float>* v : {&signal_.corr_norm, &signal_.cross_mag, &signal_.mag_a, &signal_.mag_b}) {
    std::fill(v->begin(), v->end(), 0.0f);
  }
  pipe_.table_from_file = false;
  pipeseclist_layout(pipe_, signal_);
  screen_.reset_measurement_view();
  stats_.analysis_count = 0;
  reset_statistics(signal_, stats_);
  screen_.restore_status_bar();
  signal_.status_message.clear();
  screen_.show_levels(0, 0);
  act_main_buttons();
}

}  // namespace tessaran

namespace tessaran {

void MeasurementEngine::set_correlation_method(int weighting, bool automatic) {
  corr_.weighting = automatic ? weighting_plain : weighting;
  automatic_method_ = automatic;
  if (!automatic) {
    method_note_.clear();
    method_clear_ = true;
    method_end_ = 0;
  }
}

void MeasurementEngine::correlation_step() {
  if (automatic_method_) {
    automatic_correlation_step();
  } else {
    correlation_core(signal_, corr_, stats_, display_);
  }
}

// Travel time of sound along the whole pipe in samples; 0 without a pipe (the automatic choice
// then sets no end peak aside).
double MeasurementEngine::pipe_travel_samples() const {
  if (!pipe_.pipe_valid) return 0.0;
  double t = 0.0;
  for (int i = 0; i < pipe_.section_count; ++i) {
    const Tsection& sec = pipe_.pipe_sections[static_cast<std::size_t>(i)];
    if (sec.length > 0.0f && sec.vel > 0) t += sec.length / static_cast<double>(sec.vel);
  }
  return t * signal_.sample_rate;
}

// As correlation_core, with the automatic choice in place of the single band pass. The choice
// works on a copy of the correlation state: the operator's band, band type, weighting and
// exclusion stay as they were for the next pass; only peak and cursor are taken over.
void MeasurementEngine::automatic_correlation_step() {
  SignalData& s = signal_;
  if (!s.data_valid) return;
  s.no_result = false;
  display_.update_main_buttons();
  kreuz_betrag(s);
  const int slot = corr_.multi_slot;
  if (slot >= 0 && slot <= 2) display_.draw_spectrum(slot);
  CorrelationState chosen = corr_;
  chosen.weighting = weighting_plain;
  const AutoChoice choice = auto_correlate(s, chosen, stats_, pipe_travel_samples(), velocity_uncertainty_);
  corr_.peak_index = chosen.peak_index;
  corr_.cursor_index = chosen.cursor_index;
  corr_.multi_peak1 = chosen.multi_peak1;
  corr_.multi_peak2 = chosen.multi_peak2;
  method_note_ = choice.explanation;
  method_clear_ = choice.clear;
  method_end_ = choice.at_end;
  if (s.mode_3d) {
    if (corr_.history_view == 0) {
      display_.draw_history_3d();
    } else {
      display_.draw_history_2d();
    }
  } else if (slot >= 0 && slot <= 2) {
    display_.draw_correlation(slot);
  }
}

}  // namespace tessaran
