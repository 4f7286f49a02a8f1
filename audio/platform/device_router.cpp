#include "audio/platform/device_router.h"

namespace tessaran {

DeviceRouter::DeviceRouter(std::vector<AudioPlatform*> backends) : backends_(std::move(backends)) {}

unsigned DeviceRouter::count(AudioPlatform& backend, Kind kind) {
  switch (kind) {
    case Kind::input: return backend.wave_in_count();
    case Kind::output: return backend.wave_out_count();
    case Kind::mixer: return backend.mixer_count();
  }
  return 0;
}

std::pair<AudioPlatform*, int> DeviceRouter::route(Kind kind, int device) {
  if (device < 0) {
    for (AudioPlatform* b : backends_)
      if (count(*b, kind) > 0) return {b, -1};
    return {nullptr, 0};
  }
  for (AudioPlatform* b : backends_) {
    const int n = static_cast<int>(count(*b, kind));
    if (device < n) return {b, device};
    device -= n;
  }
  return {nullptr, 0};
}

std::pair<AudioPlatform*, int> DeviceRouter::input(int device) { return route(Kind::input, device); }

std::pair<AudioPlatform*, int> DeviceRouter::output(int device) { return route(Kind::output, device); }

unsigned DeviceRouter::wave_in_count() {
  unsigned n = 0;
  for (AudioPlatform* b : backends_) n += b->wave_in_count();
  return n;
}

unsigned DeviceRouter::wave_out_count() {
  unsigned n = 0;
  for (AudioPlatform* b : backends_) n += b->wave_out_count();
  return n;
}

unsigned DeviceRouter::mixer_count() {
  unsigned n = 0;
  for (AudioPlatform* b : backends_) n += b->mixer_count();
  return n;
}

MMRESULT DeviceRouter::wave_in_caps(int device, WAVEINCAPS& caps) {
  const auto [b, d] = input(device);
  return b ? b->wave_in_caps(d, caps) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::wave_out_caps(int device, WAVEOUTCAPS& caps) {
  const auto [b, d] = output(device);
  return b ? b->wave_out_caps(d, caps) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                    std::unique_ptr<WaveInDevice>& handle) {
  const auto [b, d] = input(device);
  return b ? b->open_wave_in(d, format, std::move(callback), handle) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                     std::unique_ptr<WaveOutDevice>& handle) {
  const auto [b, d] = output(device);
  return b ? b->open_wave_out(d, format, std::move(callback), handle) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::wave_out_get_volume(int device, std::uint32_t& volume) {
  const auto [b, d] = output(device);
  return b ? b->wave_out_get_volume(d, volume) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::wave_out_set_volume(int device, std::uint32_t volume) {
  const auto [b, d] = output(device);
  return b ? b->wave_out_set_volume(d, volume) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::mixer_caps(unsigned id, MIXERCAPS& caps) {
  const auto [b, d] = route(Kind::mixer, static_cast<int>(id));
  return b ? b->mixer_caps(static_cast<unsigned>(d), caps) : MMSYSERR_BADDEVICEID;
}

MMRESULT DeviceRouter::mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) {
  const auto [b, d] = route(Kind::mixer, static_cast<int>(id));
  return b ? b->mixer_open(static_cast<unsigned>(d), std::move(callback), handle) : MMSYSERR_BADDEVICEID;
}

}  // namespace tessaran
