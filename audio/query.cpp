#include "audio/Audio.h"

namespace tessaran {

namespace {

std::string format_text(const WAVEOUTCAPS& caps) {
  const std::uint32_t f = caps.dwFormats;
  std::string s;
  if (f & WAVE_FORMAT_1M08) s += "11.025";
  if (f & WAVE_FORMAT_2M08) s += "/22.05";
  if (f & WAVE_FORMAT_4M08) s += "/44.1";
  s += " kHz, ";
  if (f & WAVE_FORMAT_1M08) s += "Mono";
  if (f & WAVE_FORMAT_1S08) s += "/Stereo";
  if (f & WAVE_FORMAT_1M08) s += ", 8";
  if (f & WAVE_FORMAT_1M16) s += "/16";
  s += "-bit, Playback Controls: ";
  if (caps.dwSupport & WAVECAPS_LRVOLUME)
    s += "Separate L/R Volume";
  else if (caps.dwSupport & WAVECAPS_VOLUME)
    s += "Volume";
  return s;
}

}  // namespace

bool TAudio::Query(std::string& Product, std::string& Formats) {
  Product.clear();
  Formats.clear();
  if (FDeviceID >= 0 && (static_cast<unsigned>(FDeviceID) >= platform_.wave_in_count() ||
                         static_cast<unsigned>(FDeviceID) >= platform_.wave_out_count())) {
    ErrorMessage = "No waveform device available";
    return false;
  }
  WAVEOUTCAPS caps;
  const MMRESULT rc = platform_.wave_out_caps(FDeviceID, caps);
  if (rc != MMSYSERR_NOERROR) {
    FPlayer.SetWaveOutError("", rc);
    return false;
  }
  Product = caps.szPname;
  Formats = format_text(caps);

  // A volume the driver ignores reads back unchanged.
  std::uint16_t left = 0, right = 0, left2 = 0, right2 = 0;
  FPlayer.GetVolume(left, right);
  const auto test_left = static_cast<std::uint16_t>((left + 10) % 65535);
  const auto test_right = static_cast<std::uint16_t>((right + 10) % 65535);
  FPlayer.SetVolume(test_left, test_right);
  FPlayer.GetVolume(left2, right2);
  FPlayer.SetVolume(left, right);
  if (left2 != test_left || right2 != test_right) Formats += " (not controllable with this DeviceID driver)";

  if (caps.dwSupport & WAVECAPS_PITCH) Formats += ", Pitch";
  if (caps.dwSupport & WAVECAPS_PLAYBACKRATE) Formats += ", Rate";
  if (caps.dwSupport & WAVECAPS_SYNC) Formats += ", Synchronous Device";

  // Duplex: can both directions be open at once?
  FRecorder.FPause = true;
  FRecorder.CloseDevice();
  const bool player_opened = FPlayer.OpenDevice();
  const bool recorder_opened = FRecorder.OpenDevice();
  const bool both = player_opened && recorder_opened && FPlayer.device_open() && FRecorder.device_open();
  Formats = (both ? "Full-duplex support, " : "Half-duplex support, ") + Formats;
  FRecorder.CloseDevice();
  FRecorder.FPause = false;
  FPlayer.post_request(FPlayer.OpenCount, [this] { FPlayer.CloseDevice(); });
  return true;
}

}  // namespace tessaran
