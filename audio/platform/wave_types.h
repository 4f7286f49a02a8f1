#pragma once
// Records, codes and message numbers of the wave and mixer services as the audio component
// expects them. Numbers and field names are those of the Windows multimedia services the
// component was first written against, so that stored values and error codes keep their meaning.
#include <cstdint>
#include <functional>
#include <string>

namespace tessaran {

using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

// Callback messages of wave output, wave input and the mixer.
inline constexpr unsigned MM_WOM_OPEN = 0x3BB;
inline constexpr unsigned MM_WOM_CLOSE = 0x3BC;
inline constexpr unsigned MM_WOM_DONE = 0x3BD;
inline constexpr unsigned MM_WIM_OPEN = 0x3BE;
inline constexpr unsigned MM_WIM_CLOSE = 0x3BF;
inline constexpr unsigned MM_WIM_DATA = 0x3C0;
inline constexpr unsigned MM_MIXM_CONTROL_CHANGE = 0x3D1;

inline constexpr std::uint32_t WHDR_DONE = 0x1;
inline constexpr std::uint32_t WHDR_PREPARED = 0x2;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// Format bits of WAVEOUTCAPS::dwFormats (11.025, 22.05, 44.1 kHz; mono/stereo; 8/16 bit).
inline constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x1;
inline constexpr std::uint32_t WAVE_FORMAT_1S08 = 0x2;
inline constexpr std::uint32_t WAVE_FORMAT_1M16 = 0x4;
inline constexpr std::uint32_t WAVE_FORMAT_1S16 = 0x8;
inline constexpr std::uint32_t WAVE_FORMAT_2M08 = 0x10;
inline constexpr std::uint32_t WAVE_FORMAT_4M08 = 0x100;
inline constexpr std::uint32_t WAVE_FORMAT_ALL = 0xFFF;
// Support bits of WAVEOUTCAPS::dwSupport.
inline constexpr std::uint32_t WAVECAPS_PITCH = 0x1;
inline constexpr std::uint32_t WAVECAPS_PLAYBACKRATE = 0x2;
inline constexpr std::uint32_t WAVECAPS_VOLUME = 0x4;
inline constexpr std::uint32_t WAVECAPS_LRVOLUME = 0x8;
inline constexpr std::uint32_t WAVECAPS_SYNC = 0x10;

inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_PEAKMETER = 0x10020001;

struct WAVEFORMATEX {
  std::uint16_t wFormatTag = 1;  // 1 = PCM
  std::uint16_t nChannels = 1;
  std::uint32_t nSamplesPerSec = 11025;
  std::uint32_t nAvgBytesPerSec = 11025;
  std::uint16_t nBlockAlign = 1;  // bytes per frame
  std::uint16_t wBitsPerSample = 8;
  std::uint16_t cbSize = 0;
};

// PCM of `channels` × `bits` at `rate` frames a second, with block size and byte rate to match.
inline WAVEFORMATEX pcm_format(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
  WAVEFORMATEX f;
  f.nChannels = channels;
  f.wBitsPerSample = bits;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// One buffer handed to a device. The owner keeps lpData valid while the header is prepared.
struct WAVEHDR {
  std::uint8_t* lpData = nullptr;
  std::uint32_t dwBufferLength = 0;
  std::uint32_t dwBytesRecorded = 0;  // input: bytes filled when returned
  std::uintptr_t dwUser = 0;
  std::uint32_t dwFlags = 0;  // WHDR_*; written by the device layer only
  std::uint32_t dwLoops = 0;
};

struct WAVEINCAPS {
  std::string szPname;
  std::uint32_t dwFormats = 0;
  std::uint16_t wChannels = 0;
};

struct WAVEOUTCAPS {
  std::string szPname;
  std::uint32_t dwFormats = 0;
  std::uint32_t dwSupport = 0;
  std::uint16_t wChannels = 0;
};

struct MIXERCAPS {
  std::string szPname;
  std::uint32_t cDestinations = 0;
};

struct MIXERLINE {
  std::uint32_t dwDestination = 0;
  std::uint32_t dwSource = 0;
  std::string szName;
  std::uint32_t dwComponentType = 0;
  std::uint32_t cChannels = 0;
  std::uint32_t cConnections = 0;  // source lines of a destination
  std::uint32_t cControls = 0;
  std::uint32_t dwLineID = 0;
};

struct MIXERCONTROL {
  std::uint32_t dwControlID = 0;
  std::uint32_t dwControlType = 0;
};

// Wave callbacks run on the device's service thread (or, for a stepped simulation, on the thread
// that advances its clock); they must not call back into the device.
using WaveCallback = std::function<void(unsigned uMsg, WAVEHDR* hdr)>;
// Mixer notifications may arrive on any thread; wParam identifies the mixer, lParam the control.
using MixerCallback = std::function<void(unsigned uMsg, std::uint32_t wParam, std::uint32_t lParam)>;

// The service's text for a result code (the same texts for input, output and mixer); empty for
// MMSYSERR_NOERROR.
std::string mm_error_text(MMRESULT code);

}  // namespace tessaran
