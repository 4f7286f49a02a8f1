#pragma once
// Wave input: four buffers circulate between the device and this part; each returned buffer is
// delivered through TAudio::OnRecord (split into left and right on request), optionally appended
// to a wave file, and queued again by the main thread.
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <string>

#include "audio/audio_settings.h"
#include "audio/platform/audio_platform.h"

namespace tessaran {

// Language text of the refusal of a stereo recording on a one-channel device, and the text
// used where no language table is given.
inline constexpr int kTextMonoDevice = 630;
inline constexpr const char* kMonoDeviceText =
    "The sound card has only one input channel, so sensor B would record a copy of sensor A. "
    "Connect the sensors to a stereo input or choose another sound card.";

class TRecorder : public TAudioSettings {
 public:
  bool Start();
  // Stops and closes the device (buffers not yet returned are dropped) and finishes a wave
  // file being recorded. True also when the recorder was closed already.
  bool Stop();
  void Pause();
  void Restart();
  // With LP: writes LP (and RP interleaved, when it has LP's size) as a wave file. Without LP:
  // from now on every delivered buffer is appended to the file until Stop. An empty name ends
  // appending.
  void RecordToFile(const std::string& FileName, std::istream* LP, std::istream* RP);

  // Applies to player and recorder whatever SeparateCtrls says.
  void SetNoSamples(std::uint16_t Value);
  bool SplitChannels() const { return FSplit; }
  void SetSplitChannels(bool Value);  // only a stereo recorder splits
  std::uint16_t TrigLevel() const { return static_cast<std::uint16_t>(FTrigLevel.load()); }
  void SetTrigLevel(std::uint16_t Value);
  // While false, returned buffers are dropped until one holds a sample >= TrigLevel; from that
  // buffer on (delivered whole) everything is delivered.
  bool Triggered() const { return FTriggered; }
  void SetTriggered(bool Value) { FTriggered = Value; }

  // Overruns recovered during the current (or last) recording: samples were lost there.
  std::uint32_t Overruns() const;

  bool paused() const { return FPause; }
  bool recording_to_file() const { return RecToFile; }

 private:
  friend class TAudio;
  explicit TRecorder(TAudio& owner);
  ~TRecorder();

  bool RefuseMonoDevice();
  bool OpenDevice();
  void DeviceFailed();  // main thread: the device gave up; stop and say why
  bool CloseDevice();
  bool AddNextInBuffer();
  void WaveInProc(unsigned uMsg, WAVEHDR* hdr);
  bool TriggerCheck(const std::uint8_t* LP, std::uint16_t BufferSize);
  void SplitBuffer(std::uint8_t* LP, std::uint8_t* RP, std::uint16_t& BufferSize) const;
  void SetWaveInError(const std::string& Prefix, MMRESULT code);
  void CloseRecordFile();

  std::unique_ptr<WaveInDevice> WaveIn;
  std::atomic<bool> FPause{false};
  std::atomic<bool> FSplit{false};
  std::atomic<std::int16_t> FTrigLevel{0};  // compared as a signed 16-bit sample
  std::atomic<bool> FTriggered{false};
  std::unique_ptr<std::fstream> RecStream;
  std::atomic<bool> RecToFile{false};
  std::atomic<bool> FailurePosted{false};
  std::uint32_t LastOverruns = 0;
};

}  // namespace tessaran
