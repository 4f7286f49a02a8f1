#pragma once
// TAudio: records from and plays to a wave device and reaches its mixer. No operation throws;
// a failing one leaves its text in ErrorMessage and returns false.
//
// Threads: OnRecord and OnBufferPlayed run on the device's service thread and must copy what
// they need and return quickly; everything else, including OnPlayed and OnMixerChange, runs on
// the main thread, to which the service thread posts its requests through MainThread. Assign
// the events while the devices are closed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/mixer.h"
#include "audio/platform/audio_platform.h"
#include "audio/player.h"
#include "audio/post_to_main.h"
#include "audio/recorder.h"

namespace tessaran {

class LanguageTable;

// LP/RP point into the component's buffer and stay valid until the handler returns; BufferSize
// is in bytes (per channel when split). RP is nullptr unless the recorder splits channels.
using TNotifyAudioRecordEvent =
    std::function<void(TRecorder& Sender, std::uint8_t* LP, std::uint8_t* RP, std::uint16_t BufferSize)>;
using TNotifyBufferPlayedEvent = std::function<void(TPlayer& Sender)>;
using TNotifyPlayedEvent = std::function<void(TPlayer& Sender)>;
using TNotifyMixerChange =
    std::function<void(TMixerSettings& Sender, std::uint16_t Destination, std::uint16_t Source)>;
using TNotifyRecordErrorEvent = std::function<void(TRecorder& Sender)>;

inline constexpr const char* kAudioVersion = "4.1 (32bit)";

class TAudio {
 public:
  // Both must outlive the component.
  TAudio(AudioPlatform& platform, MainThread& main_thread);
  ~TAudio();
  TAudio(const TAudio&) = delete;
  TAudio& operator=(const TAudio&) = delete;

  // Describes the output device: product name, formats, controls and duplex ability.
  bool Query(std::string& Product, std::string& Formats);

  std::int32_t AudioDeviceID() const { return FDeviceID; }
  void SetAudioDeviceID(std::int32_t Value);  // 10 and above fall back to -1, the default device
  std::int32_t MixerDeviceID() const { return FMixerDeviceID; }
  void SetMixerDeviceID(std::int32_t Value);
  bool SeparateCtrls() const { return FSepCtrl; }
  void SetSeparateCtrls(bool Value) { FSepCtrl = Value; }
  TPlayer& Player() { return FPlayer; }
  TRecorder& Recorder() { return FRecorder; }
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& Value);  // the version cannot be changed

  AudioPlatform& platform() { return platform_; }

 private:
  friend class TAudioSettings;
  friend class TRecorder;
  friend class TPlayer;
  friend class TMixerSettings;

  // Requests of the service threads; they are dropped once the component is gone.
  void post_request(std::function<void()> request);
  // Processes main-thread messages until done() holds; false if it never can.
  bool wait_until(const std::function<bool()>& done);

  AudioPlatform& platform_;
  MainThread& main_;
  std::shared_ptr<int> alive_;
  std::string FVersion = kAudioVersion;
  std::int32_t FDeviceID = -1;
  bool FSepCtrl = false;
  TRecorder FRecorder;
  TPlayer FPlayer;
  std::int32_t WaveFmtSize = 18;
  std::int32_t FMixerDeviceID = 0;

 public:
  TNotifyAudioRecordEvent OnRecord;
  TNotifyBufferPlayedEvent OnBufferPlayed;
  TNotifyPlayedEvent OnPlayed;
  TNotifyMixerChange OnMixerChange;
  // Main thread: the recorder stopped by itself because its device failed (ErrorMessage says
  // why), so that the owner need not wait for its next look to tell the operator.
  TNotifyRecordErrorEvent OnRecordError;
  TMixerSettings Mixer;
  std::string ErrorMessage;  // text of the last failure of any part
  // The operator's language for the texts that reach the operator directly (the refusal of a
  // stereo recording on a mono device); English without it. Not owned.
  const LanguageTable* Texts = nullptr;
};

}  // namespace tessaran
