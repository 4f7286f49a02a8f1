#pragma once
// The sound card through libasound. Device numbers 0.. are the capture (input) and playback
// (output) PCMs found on the cards, opened through the "plughw" layer so that any rate and
// sample format works; -1 is ALSA's "default". Mixers are the cards' simple mixer elements.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/platform/audio_platform.h"

namespace tessaran {

struct AlsaDevice {
  std::string pcm;   // ALSA name to open, e.g. "plughw:0,0"; for a mixer the control, e.g. "hw:0"
  std::string name;  // shown to the operator
};

class AlsaPlatform : public AudioPlatform {
 public:
  // The devices of every card of this machine.
  AlsaPlatform();
  // Given devices, for example ALSA's "null" PCM.
  AlsaPlatform(std::vector<AlsaDevice> capture, std::vector<AlsaDevice> playback, std::vector<AlsaDevice> mixers);

  unsigned wave_in_count() override { return static_cast<unsigned>(capture_.size()); }
  unsigned wave_out_count() override { return static_cast<unsigned>(playback_.size()); }
  MMRESULT wave_in_caps(int device, WAVEINCAPS& caps) override;
  MMRESULT wave_out_caps(int device, WAVEOUTCAPS& caps) override;
  MMRESULT open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                        std::unique_ptr<WaveInDevice>& handle) override;
  MMRESULT open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOutDevice>& handle) override;
  // A volume in software, applied to what this program plays on that device.
  MMRESULT wave_out_get_volume(int device, std::uint32_t& volume) override;
  MMRESULT wave_out_set_volume(int device, std::uint32_t volume) override;
  unsigned mixer_count() override { return static_cast<unsigned>(mixers_.size()); }
  MMRESULT mixer_caps(unsigned id, MIXERCAPS& caps) override;
  MMRESULT mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) override;

  static std::vector<AlsaDevice> find_pcms(bool capture);
  static std::vector<AlsaDevice> find_mixers();

 private:
  const AlsaDevice* pcm_of(const std::vector<AlsaDevice>& list, int device) const;
  std::atomic<std::uint32_t>* volume_of(int device);

  std::vector<AlsaDevice> capture_, playback_, mixers_;
  AlsaDevice default_{"default", "ALSA default device"};
  std::array<std::atomic<std::uint32_t>, 11> volumes_;  // devices -1..9
};

}  // namespace tessaran
