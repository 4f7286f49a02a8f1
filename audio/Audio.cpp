#include "audio/Audio.h"

#include <chrono>

namespace tessaran {

TAudio::TAudio(AudioPlatform& platform, MainThread& main_thread)
    : platform_(platform),
      main_(main_thread),
      alive_(std::make_shared<int>(0)),
      FRecorder(*this),
      FPlayer(*this),
      Mixer(*this) {
  Mixer.OpenMixer(static_cast<std::uint32_t>(FMixerDeviceID));
  ErrorMessage.clear();
  // Without an input device neither part gets buffers yet; the setters allocate them later.
  if (platform_.wave_in_count() >= 1 && FRecorder.AllocateBuffers() && platform_.wave_out_count() >= 1)
    FPlayer.AllocateBuffers();
}

TAudio::~TAudio() {
  if (FPlayer.device_open()) FPlayer.Stop();
  FRecorder.Stop();
  Mixer.CloseMixer();
  FRecorder.CloseRecordFile();
  // A device that refused to close still owns the buffers: end it before they are freed.
  FRecorder.WaveIn.reset();
  FPlayer.WaveOut.reset();
  FRecorder.FreeBuffers();
  FPlayer.FreeBuffers();
  alive_.reset();
}

void TAudio::SetAudioDeviceID(std::int32_t Value) {
  if (Value == FDeviceID) return;
  FDeviceID = Value < 10 ? Value : -1;
  FRecorder.Reallocate();
  FPlayer.Reallocate();
}

void TAudio::SetMixerDeviceID(std::int32_t Value) {
  if (Value == FMixerDeviceID) return;
  FMixerDeviceID = Value;
  Mixer.OpenMixer(static_cast<std::uint32_t>(Value));
}

void TAudio::SetVersion(const std::string& /*Value*/) { FVersion = kAudioVersion; }

void TAudio::post_request(std::function<void()> request) {
  // alive_ is only reset after every device has closed, so no service thread reads it then.
  std::weak_ptr<int> alive = alive_;
  main_.post_to_main([alive = std::move(alive), request = std::move(request)] {
    if (alive.lock()) request();
  });
}

bool TAudio::wait_until(const std::function<bool()>& done) {
  while (!done()) {
    if (!main_.process_messages(std::chrono::milliseconds(50))) return done();
  }
  return true;
}

}  // namespace tessaran
