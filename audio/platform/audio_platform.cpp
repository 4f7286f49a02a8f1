#include "audio/platform/audio_platform.h"

#include <cctype>
#include <cstdlib>

namespace tessaran {

void* AudioPlatform::global_alloc(std::size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }

void AudioPlatform::global_free(void* block) { std::free(block); }

int find_capture_source(const std::vector<std::string>& items, const std::string& name) {
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (std::size_t i = 0; i < items.size(); ++i)
    if (lower(items[i]) == lower(name)) return static_cast<int>(i);
  return -1;
}

std::string mm_error_text(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR: return {};
    case MMSYSERR_ERROR: return "Unspecified error.";
    case MMSYSERR_BADDEVICEID: return "The device number is out of range.";
    case MMSYSERR_ALLOCATED: return "The device is already in use.";
    case MMSYSERR_INVALHANDLE: return "The device handle is not valid.";
    case MMSYSERR_NODRIVER: return "No device driver is present.";
    case MMSYSERR_NOMEM: return "Not enough memory for the device.";
    case MMSYSERR_NOTSUPPORTED: return "The device does not support this function.";
    case MMSYSERR_INVALPARAM: return "A parameter is not valid.";
    case WAVERR_BADFORMAT: return "The device does not support this wave format.";
    case WAVERR_STILLPLAYING: return "A buffer is still queued on the device.";
    case WAVERR_UNPREPARED: return "The buffer header was not prepared.";
    case MIXERR_INVALLINE: return "The mixer line is not valid.";
    case MIXERR_INVALCONTROL: return "The mixer control is not valid.";
    default: return "Unknown error " + std::to_string(code) + ".";
  }
}

}  // namespace tessaran
