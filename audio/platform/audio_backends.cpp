#include "audio/platform/audio_backends.h"

namespace tessaran {

AudioBackends make_audio_backends(const SimConfig& sim_config, SimMode mode, std::unique_ptr<AlsaPlatform> alsa) {
  AudioBackends b;
  b.alsa = alsa ? std::move(alsa) : std::make_unique<AlsaPlatform>();
  b.sim = std::make_unique<SimPlatform>(sim_config, mode);
  b.router = std::make_unique<DeviceRouter>(std::vector<AudioPlatform*>{b.alsa.get(), b.sim.get()});
  return b;
}

}  // namespace tessaran
