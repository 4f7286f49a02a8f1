#pragma once
// The program's audio platform: the sound card through ALSA, then the simulated sensors, in
// one device list (ALSA's capture devices first, then "Simulated sensors").
#include <memory>

#include "audio/alsa/alsa_platform.h"
#include "audio/platform/device_router.h"
#include "audio/sim/sim_platform.h"

namespace tessaran {

struct AudioBackends {
  std::unique_ptr<AlsaPlatform> alsa;
  std::unique_ptr<SimPlatform> sim;
  std::unique_ptr<DeviceRouter> router;

  AudioPlatform& platform() { return *router; }
  // The default device records from the simulation: the machine has no capture device, and
  // the program says so.
  bool simulated_by_default() const { return alsa->wave_in_count() == 0; }
  // Device number of the simulated pair in the list.
  int simulated_device() const { return static_cast<int>(alsa->wave_in_count()); }
};

// `alsa` may be given (for example with ALSA's "null" device); by default it lists the cards.
AudioBackends make_audio_backends(const SimConfig& sim_config, SimMode mode = SimMode::real_time,
                                  std::unique_ptr<AlsaPlatform> alsa = nullptr);

}  // namespace tessaran
