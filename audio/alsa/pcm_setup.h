#pragma once
// Hardware and software parameters of an ALSA PCM: capture at one of the card's own rates and
// formats (the rate conversion is then ours, with a proper anti-alias filter), or any format
// through ALSA's plug conversions.
#include <alsa/asoundlib.h>

#include <string>

#include "audio/alsa/capture_converter.h"
#include "audio/platform/wave_types.h"

namespace tessaran {

// Results of setup_capture_native besides 0 and ALSA's own negative codes.
inline constexpr int kNoNativeFormat = -ENOTSUP;  // no usual rate or sample format fits
inline constexpr int kTooFewChannels = -EXFULL;   // the card has fewer channels than wanted

struct PcmTiming {
  snd_pcm_uframes_t buffer_frames = 0;  // ALSA's ring
  snd_pcm_uframes_t period_frames = 0;
};

// Capture at a rate and format the PCM offers without its own conversion; `card` tells which.
int setup_capture_native(snd_pcm_t* pcm, const WAVEFORMATEX& wanted, CardFormat& card, PcmTiming& timing);
// Exactly `format`, converted by the plug layer where the device lacks it.
int setup_converted(snd_pcm_t* pcm, bool capture, const WAVEFORMATEX& format, PcmTiming& timing);

// The wave service's code for an ALSA error of opening or setting up a PCM.
MMRESULT alsa_open_error(int err);

// What the device list says of a capture PCM, found by opening it for a moment.
struct CaptureProbe {
  bool opened = false;          // false: busy or gone; nothing below is known
  unsigned max_channels = 0;
  bool native_rate = false;     // a usual rate ≥ the measurement rate and a usable format
};
CaptureProbe probe_capture(const std::string& pcm_name, unsigned wanted_rate);

}  // namespace tessaran
