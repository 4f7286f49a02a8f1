// The audio side of a measurement: the analysis recorder and its two sample streams, the
// parallel recording to temp.wav, playback, and the report of audio failures.
#include <new>

#include "engine/measurement.h"

namespace tessaran {

namespace {

// Room for four buffers of 8192 samples per channel (a cycle usually finds four) and one more,
// so that the service thread rarely has to grow a stream.
constexpr std::size_t kStreamReserve = 5 * 2 * 8192;

// The component leaves a text for every failure; the fallback covers one that did not.
std::string failure_text(const TAudio& audio) {
  return audio.ErrorMessage.empty() ? std::string("Audio device error") : audio.ErrorMessage;
}

}  // namespace

void MeasurementEngine::Audio1Record(TRecorder& /*Sender*/, std::uint8_t* LP, std::uint8_t* RP,
                                     std::uint16_t BufferSize) {
  // The streams are replaced only while the recorder is stopped, so they stay put here.
  if (state_.stream_a) state_.stream_a->append(LP, BufferSize);
  if (RP != nullptr && state_.stream_b) state_.stream_b->append(RP, BufferSize);
  // Only this thread appends, so both counts are final here.
  if (RP != nullptr && state_.stream_a && state_.stream_b && state_.stream_a->size() != state_.stream_b->size())
    channels_apart_ = true;
}

void MeasurementEngine::start_streaming() {
  TRecorder& recorder = audio1_->Recorder();
  recorder.SetTriggered(false);
  if (recorder.device_open()) stop_streaming();
  state_.stream_a.reset();
  state_.stream_b.reset();
  channels_apart_ = false;
  next_block_ = kStreamSkipBytes;
  try {
    auto a = std::make_unique<SampleStream>(kStreamReserve);
    auto b = std::make_unique<SampleStream>(kStreamReserve);
    state_.stream_a = std::move(a);
    state_.stream_b = std::move(b);
  } catch (const std::bad_alloc&) {
    return;  // no streams: the recorder stays stopped and the ticks find nothing
  }
  if (!recorder.Start() && !recorder_fault_reported_) {
    recorder_fault_reported_ = true;
    report_failure(failure_text(*audio1_));
  }
}

void MeasurementEngine::stop_streaming() { audio1_->Recorder().Stop(); }

void MeasurementEngine::start_file_streaming() {
  TRecorder& recorder = file_recorder_->Recorder();
  if (recorder.device_open()) recorder.Stop();
  recorder.RecordToFile(temp_wave().string(), nullptr, nullptr);
  file_recording_ = recorder.recording_to_file() && recorder.Start();
  if (file_recording_) return;
  const std::string text = failure_text(*file_recorder_);
  recorder.Stop();  // finishes a file that was created before the device failed
  if (!file_fault_reported_) {
    file_fault_reported_ = true;
    report_failure(text);
  }
}

void MeasurementEngine::stop_file_streaming() {
  file_recording_ = false;
  file_recorder_->Recorder().Stop();
}

void MeasurementEngine::play_sound() {
  if (state_.sound_file.empty()) return;
  // The recording being written has its sizes only once it is finished; the player would find
  // an empty file.
  if (file_recording_ && state_.sound_file == temp_wave()) stop_file_streaming();
  if (!file_player_->Player().PlayFile(state_.sound_file.string(), 0)) {
    show_failure(failure_text(*file_player_));  // answers a press of the button: every time
  }
}

void MeasurementEngine::stop_sound() {
  if (file_player_->Player().device_open()) {
    file_player_->Player().Stop();
  } else {
    stop_file_streaming();
  }
}

std::optional<RecoveredRecording> MeasurementEngine::recover_recording() {
  auto recovered = repair_wave_sizes(temp_wave());
  if (!recovered) return std::nullopt;
  state_.sound_file = recovered->path;
  recovered_recording_ = true;
  act_main_buttons();
  return recovered;
}

void MeasurementEngine::check_recorders() {
  // A recorder that closed by itself while it should run has failed (a buffer could not be
  // queued, the device went away); from now on no data arrive. The analysis without data is
  // no measurement: it ends, and the text stays. (A start that fails is reported where it
  // fails and leaves the measurement waiting, as the program always did.)
  if (state_.streaming_on && state_.stream_a && !audio1_->Recorder().device_open() &&
      !recorder_fault_reported_) {
    recorder_fault_reported_ = true;
    const std::string text = failure_text(*audio1_);
    stop_corr();
    audio1_->ErrorMessage = text;  // not the stop's "Recorder already closed"
    report_failure(text);
    return;
  }
  if (file_recording_ && !file_recorder_->Recorder().device_open() && !file_fault_reported_) {
    file_fault_reported_ = true;
    report_failure(failure_text(*file_recorder_));
  }
}

void MeasurementEngine::report_failure(const std::string& text) {
  // The analysis and the file recorder fail alike when the card goes away: one text will do.
  if (text == reported_text_) return;
  reported_text_ = text;
  show_failure(text);
}

void MeasurementEngine::show_failure(const std::string& text) {
  signal_.status_message = text;
  screen_.show_status_message(text);
}

}  // namespace tessaran
