#pragma once
// The least that the audio component needs of the system's wave and mixer services. Backends:
// audio/alsa (the sound card), audio/sim (simulated sensors); platform/device_router.h puts
// them into one device list.
//
// Every call returns MMSYSERR_NOERROR or a code whose text is mm_error_text(code). Device
// number -1 is the default device (the wave mapper).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "audio/platform/wave_types.h"

namespace tessaran {

// An open input device. Buffers come back in the order they were added, through the callback
// with MM_WIM_DATA and dwBytesRecorded set; the callback got MM_WIM_OPEN before open returned
// and gets MM_WIM_CLOSE inside close().
class WaveInDevice {
 public:
  virtual ~WaveInDevice() = default;
  virtual MMRESULT prepare_header(WAVEHDR& hdr) = 0;
  virtual MMRESULT unprepare_header(WAVEHDR& hdr) = 0;  // WAVERR_STILLPLAYING while queued
  virtual MMRESULT add_buffer(WAVEHDR& hdr) = 0;
  virtual MMRESULT start() = 0;
  // Stops recording and returns every queued buffer (the one being filled with the bytes it
  // holds, the others empty) before it returns.
  virtual MMRESULT reset() = 0;
  virtual MMRESULT close() = 0;  // WAVERR_STILLPLAYING while buffers are queued
  // Overruns (samples lost because the buffers came back too late) recovered since the open.
  virtual unsigned overruns() const { return 0; }
  // Why the device stopped delivering (an overrun it could not recover from, a capture that
  // gives no data); empty while it works. Once set, every queued buffer comes back.
  virtual std::string fault() const { return {}; }
};

// An open output device. Written buffers play in order and come back with MM_WOM_DONE.
class WaveOutDevice {
 public:
  virtual ~WaveOutDevice() = default;
  virtual MMRESULT prepare_header(WAVEHDR& hdr) = 0;
  virtual MMRESULT unprepare_header(WAVEHDR& hdr) = 0;
  virtual MMRESULT write(WAVEHDR& hdr) = 0;
  virtual MMRESULT pause() = 0;
  virtual MMRESULT restart() = 0;
  // Stops playing and returns every queued buffer before it returns.
  virtual MMRESULT reset() = 0;
  virtual MMRESULT break_loop() = 0;
  virtual MMRESULT close() = 0;
};

// An open mixer: destination lines, each with source lines, and their controls.
class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  virtual MMRESULT line_info_destination(std::uint32_t destination, MIXERLINE& line) = 0;
  virtual MMRESULT line_info_source(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) = 0;
  virtual MMRESULT line_controls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) = 0;
  // `channels` values of 4 bytes each (volume 0..65535, mute 0/1, peak meter 0..32767).
  virtual MMRESULT get_control_details(std::uint32_t control_id, std::uint32_t channels,
                                       std::uint32_t* values) = 0;
  virtual MMRESULT set_control_details(std::uint32_t control_id, std::uint32_t channels,
                                       const std::uint32_t* values) = 0;
  // The inputs of the card's capture-source selector ("Mic", "Line", …) and the one chosen;
  // empty where the card has no selector.
  virtual std::vector<std::string> capture_sources() { return {}; }
  virtual std::string capture_source() { return {}; }
  // MMSYSERR_NOTSUPPORTED without a selector, MMSYSERR_INVALPARAM for a name it does not offer.
  virtual MMRESULT select_capture_source(const std::string& /*name*/) { return MMSYSERR_NOTSUPPORTED; }
};

// The index of `name` among a selector's items, letters compared without case; -1 if absent.
int find_capture_source(const std::vector<std::string>& items, const std::string& name);

class AudioPlatform {
 public:
  virtual ~AudioPlatform() = default;

  virtual unsigned wave_in_count() = 0;
  virtual unsigned wave_out_count() = 0;
  virtual MMRESULT wave_in_caps(int device, WAVEINCAPS& caps) = 0;
  virtual MMRESULT wave_out_caps(int device, WAVEOUTCAPS& caps) = 0;
  virtual MMRESULT open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                std::unique_ptr<WaveInDevice>& handle) = 0;
  virtual MMRESULT open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                 std::unique_ptr<WaveOutDevice>& handle) = 0;
  // Volume of an output device: low 16 bits left, high 16 bits right, 0..65535 each.
  virtual MMRESULT wave_out_get_volume(int device, std::uint32_t& volume) = 0;
  virtual MMRESULT wave_out_set_volume(int device, std::uint32_t volume) = 0;

  virtual unsigned mixer_count() = 0;
  virtual MMRESULT mixer_caps(unsigned id, MIXERCAPS& caps) = 0;
  virtual MMRESULT mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) = 0;

  // Zeroed memory for formats, headers and sample buffers; nullptr when none is left.
  virtual void* global_alloc(std::size_t bytes);
  virtual void global_free(void* block);
};

}  // namespace tessaran
