#pragma once
// Which sound card records: the capture device kept in the settings by its name (so that cards
// plugged in another order keep their roles), and the start window's check of that card.
#include <string>

#include "audio/platform/audio_platform.h"

namespace tessaran {

// The name the device list shows for capture device `device`; empty when there is none.
std::string capture_device_name(AudioPlatform& platform, int device);
// The number of the capture device called `name`; where none is, the one whose name differs
// only in the card's long name in brackets (it holds the USB port, which changes with the
// socket); -1 (the default device) for an empty or unknown name.
int capture_device_by_name(AudioPlatform& platform, const std::string& name);

struct SoundCardCheck {
  MMRESULT result = MMSYSERR_NOERROR;  // not 0: the chosen device is missing ("Mixer Error %d")
  bool usb = false;                    // the card is a USB card: the OK picture
  std::string product;                 // the card as the device list names it
  std::string label;                   // "<mixer devices>, <product>"
};
// The start window's check of the capture device the settings choose (-1: the default).
SoundCardCheck check_soundcard(AudioPlatform& platform, int capture_device);

}  // namespace tessaran
