#pragma once
// The wave format and ring of four buffers shared by the recorder and the player.
#include <atomic>
#include <cstdint>
#include <functional>

#include "audio/platform/wave_types.h"

namespace tessaran {

class TAudio;

enum class TChannels : std::uint8_t { Mono = 0, Stereo = 1 };
enum class TBPS : std::uint8_t { _8 = 0, _16 = 1 };  // 8-bit unsigned / 16-bit signed samples

inline constexpr int kRingBuffers = 4;

class TAudioSettings {
 public:
  TAudioSettings(const TAudioSettings&) = delete;
  TAudioSettings& operator=(const TAudioSettings&) = delete;

  // Without SeparateCtrls a format change applies to recorder and player alike.
  TBPS BitsPerSample() const { return FBPS; }
  void SetBitsPerSample(TBPS Value);
  TChannels Channels() const { return FChannels; }
  void SetChannels(TChannels Value);
  std::uint16_t SampleRate() const { return FSPS; }
  void SetSampleRate(std::uint16_t Value);
  std::uint16_t NoSamples() const { return FNoSamples; }  // frames per buffer

  bool device_open() const { return DeviceOpen; }
  bool active() const { return Active; }
  std::uint16_t wave_buf_size() const { return WaveBufSize; }  // bytes per buffer
  const WAVEFORMATEX* wave_format() const { return pWaveFmt; }

 protected:
  explicit TAudioSettings(TAudio& owner);
  ~TAudioSettings();

  bool AllocateBuffers();
  void FreeBuffers();
  void ResetHeaders();
  // A part whose format changed gets new buffers. While its device is open the device still
  // holds the old ones, so the exchange waits until the device has closed.
  void Reallocate();
  void ReallocateIfPending();

  void change_channels(TChannels v);
  void change_bps(TBPS v);
  void change_sps(std::uint16_t v);
  void change_no_samples(std::uint16_t v);
  // The format the buffers were made for (or would be made for, before any allocation).
  WAVEFORMATEX current_format() const;
  // Posts `request` to the main thread; it runs only while the device opened as `open_count`
  // is still open, so that a request of an earlier recording never touches a later one.
  void post_request(std::uint32_t open_count, std::function<void()> request);

  TAudio& FAudio;
  WAVEHDR* pWaveHeader[kRingBuffers] = {};
  std::uint8_t* pWaveBuffer[kRingBuffers] = {};
  std::uint8_t* pExtraBuffer[kRingBuffers] = {};
  // One writer each: ForwardIndex the main thread, ReturnIndex the service thread.
  std::atomic<std::int32_t> ForwardIndex{0};
  std::atomic<std::int32_t> ReturnIndex{0};
  std::atomic<std::int32_t> ActiveBuffers{0};
  bool DeviceOpen = false;
  TChannels FChannels = TChannels::Mono;
  TBPS FBPS = TBPS::_8;
  std::uint16_t FSPS = 11025;
  std::uint16_t FNoSamples = 8192;
  WAVEFORMATEX* pWaveFmt = nullptr;
  std::uint16_t WaveBufSize = 0;
  std::atomic<bool> Active{false};
  std::atomic<std::uint32_t> OpenCount{0};
  bool ReallocPending = false;

  friend class TAudio;
  friend class TRecorder;  // a change of NoSamples reaches the player too
};

}  // namespace tessaran
