#include <algorithm>
#include <new>

#include "audio/Audio.h"

namespace tessaran {

TAudioSettings::TAudioSettings(TAudio& owner) : FAudio(owner) {}

TAudioSettings::~TAudioSettings() = default;

WAVEFORMATEX TAudioSettings::current_format() const {
  if (pWaveFmt != nullptr) return *pWaveFmt;
  return pcm_format(FChannels == TChannels::Stereo ? 2 : 1, FBPS == TBPS::_16 ? 16 : 8, FSPS);
}

bool TAudioSettings::AllocateBuffers() {
  AudioPlatform& platform = FAudio.platform_;
  const WAVEFORMATEX format = current_format();
  void* block = platform.global_alloc(sizeof(WAVEFORMATEX));
  if (block == nullptr) {
    FAudio.ErrorMessage = "Not enough memory to allocate WaveFormat";
    return false;
  }
  pWaveFmt = new (block) WAVEFORMATEX(format);
  // The byte count is a 16-bit field: a buffer is cut to the whole frames below 65536 bytes
  // rather than letting the size wrap round to a tiny or empty buffer.
  const unsigned max_frames = 65535u / pWaveFmt->nBlockAlign;
  const unsigned frames = std::clamp<unsigned>(FNoSamples, 1u, max_frames);
  WaveBufSize = static_cast<std::uint16_t>(frames * pWaveFmt->nBlockAlign);
  for (int i = 0; i < kRingBuffers; ++i) {
    void* hdr = platform.global_alloc(sizeof(WAVEHDR));
    if (hdr == nullptr) {
      FreeBuffers();
      FAudio.ErrorMessage = "Not enough memory to allocate WaveHeader";
      return false;
    }
    pWaveHeader[i] = new (hdr) WAVEHDR();
    pWaveBuffer[i] = static_cast<std::uint8_t*>(platform.global_alloc(WaveBufSize));
    pExtraBuffer[i] = pWaveBuffer[i] == nullptr
                          ? nullptr
                          : static_cast<std::uint8_t*>(platform.global_alloc(WaveBufSize / 2u));
    if (pExtraBuffer[i] == nullptr) {
      FreeBuffers();
      FAudio.ErrorMessage = "Not enough memory to allocate Wave Buffer";
      return false;
    }
    pWaveHeader[i]->lpData = pWaveBuffer[i];
  }
  return true;
}

void TAudioSettings::FreeBuffers() {
  if (pWaveFmt == nullptr) return;
  AudioPlatform& platform = FAudio.platform_;
  platform.global_free(pWaveFmt);
  pWaveFmt = nullptr;
  for (int i = 0; i < kRingBuffers; ++i) {
    platform.global_free(pWaveHeader[i]);
    platform.global_free(pWaveBuffer[i]);
    platform.global_free(pExtraBuffer[i]);
    pWaveHeader[i] = nullptr;
    pWaveBuffer[i] = nullptr;
    pExtraBuffer[i] = nullptr;
  }
  WaveBufSize = 0;
}

void TAudioSettings::ResetHeaders() {
  for (int i = 0; i < kRingBuffers; ++i) {
    if (pWaveHeader[i] == nullptr) continue;
    *pWaveHeader[i] = WAVEHDR{};
    pWaveHeader[i]->lpData = pWaveBuffer[i];
    pWaveHeader[i]->dwBufferLength = WaveBufSize;
  }
}

void TAudioSettings::Reallocate() {
  if (DeviceOpen) {
    ReallocPending = true;
    return;
  }
  FreeBuffers();
  AllocateBuffers();
}

void TAudioSettings::ReallocateIfPending() {
  if (!ReallocPending) return;
  ReallocPending = false;
  Reallocate();
}

void TAudioSettings::change_channels(TChannels v) {
  if (FChannels == v) return;
  FChannels = v;
  Reallocate();
}

void TAudioSettings::change_bps(TBPS v) {
  if (FBPS == v) return;
  FBPS = v;
  Reallocate();
}

void TAudioSettings::change_sps(std::uint16_t v) {
  if (FSPS == v) return;
  FSPS = v;
  Reallocate();
}

void TAudioSettings::change_no_samples(std::uint16_t v) {
  if (FNoSamples == v) return;
  FNoSamples = v;
  Reallocate();
}

void TAudioSettings::SetChannels(TChannels Value) {
  if (FAudio.FSepCtrl) {
    change_channels(Value);
  } else {
    FAudio.FRecorder.change_channels(Value);
    FAudio.FPlayer.change_channels(Value);
  }
  FAudio.FRecorder.SetSplitChannels(FAudio.FRecorder.SplitChannels());
}

void TAudioSettings::SetBitsPerSample(TBPS Value) {
  if (FAudio.FSepCtrl) {
    change_bps(Value);
  } else {
    FAudio.FRecorder.change_bps(Value);
    FAudio.FPlayer.change_bps(Value);
  }
}

void TAudioSettings::SetSampleRate(std::uint16_t Value) {
  if (FAudio.FSepCtrl) {
    change_sps(Value);
  } else {
    FAudio.FRecorder.change_sps(Value);
    FAudio.FPlayer.change_sps(Value);
  }
}

void TAudioSettings::post_request(std::uint32_t open_count, std::function<void()> request) {
  FAudio.post_request([this, open_count, request = std::move(request)] {
    if (DeviceOpen && OpenCount == open_count) request();
  });
}

}  // namespace tessaran
