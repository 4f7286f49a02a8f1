#pragma once
// One device list over several backends, in the order given: device numbers count through the
// first backend's devices, then the next one's. The default device (-1) of each direction is the
// default of the first backend that has a device of that direction, so a machine without a
// capture device records from the backend listed after the sound card (the simulated sensors).
#include <utility>
#include <vector>

#include "audio/platform/audio_platform.h"

namespace tessaran {

class DeviceRouter : public AudioPlatform {
 public:
  // The backends are not owned and must outlive the router.
  explicit DeviceRouter(std::vector<AudioPlatform*> backends);

  unsigned wave_in_count() override;
  unsigned wave_out_count() override;
  MMRESULT wave_in_caps(int device, WAVEINCAPS& caps) override;
  MMRESULT wave_out_caps(int device, WAVEOUTCAPS& caps) override;
  MMRESULT open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                        std::unique_ptr<WaveInDevice>& handle) override;
  MMRESULT open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOutDevice>& handle) override;
  MMRESULT wave_out_get_volume(int device, std::uint32_t& volume) override;
  MMRESULT wave_out_set_volume(int device, std::uint32_t volume) override;
  unsigned mixer_count() override;
  MMRESULT mixer_caps(unsigned id, MIXERCAPS& caps) override;
  MMRESULT mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) override;

  // The backend and its own device number behind a device number; nullptr if there is none.
  std::pair<AudioPlatform*, int> input(int device);
  std::pair<AudioPlatform*, int> output(int device);

 private:
  enum class Kind { input, output, mixer };
  std::pair<AudioPlatform*, int> route(Kind kind, int device);
  static unsigned count(AudioPlatform& backend, Kind kind);

  std::vector<AudioPlatform*> backends_;
};

}  // namespace tessaran
