#include "audio/sound_card.h"

namespace tessaran {

namespace {

// "Card (long name): PCM" → "Card: PCM".
std::string without_long_name(const std::string& name) {
  const std::size_t open = name.find(" (");
  const std::size_t colon = name.rfind(": ");
  if (open == std::string::npos || colon == std::string::npos || colon < open) return name;
  const std::size_t close = name.rfind(')', colon);
  if (close == std::string::npos || close < open) return name;
  return name.substr(0, open) + name.substr(close + 1);
}

}  // namespace

std::string capture_device_name(AudioPlatform& platform, int device) {
  WAVEINCAPS caps;
  return platform.wave_in_caps(device, caps) == MMSYSERR_NOERROR ? caps.szPname : std::string();
}

int capture_device_by_name(AudioPlatform& platform, const std::string& name) {
  if (name.empty()) return -1;
  const int count = static_cast<int>(platform.wave_in_count());
  for (int d = 0; d < count; ++d)
    if (capture_device_name(platform, d) == name) return d;
  const std::string stable = without_long_name(name);
  for (int d = 0; d < count; ++d)
    if (without_long_name(capture_device_name(platform, d)) == stable) return d;
  return -1;
}

SoundCardCheck check_soundcard(AudioPlatform& platform, int capture_device) {
  SoundCardCheck check;
  WAVEINCAPS caps;
  check.result = platform.wave_in_caps(capture_device, caps);
  if (check.result != MMSYSERR_NOERROR) return check;
  check.product = caps.szPname;
  // ALSA's names of a USB card say "USB" (driver "USB-Audio", long name "... at usb-...").
  check.usb = check.product.find("USB") != std::string::npos;
  check.label = std::to_string(platform.mixer_count()) + ", " + check.product;
  return check;
}

}  // namespace tessaran
