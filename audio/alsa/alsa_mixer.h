#pragma once
// A card's mixer as destination and source lines: destination 0 "Master" (playback; the line of
// that element, or an empty "Playback" line) with the other playback elements as sources;
// destination 1 "Capture" likewise with the capture elements. Each line has the element's
// volume (scaled to 0..65535) and its switch as mute control; ALSA offers no peak meters.
// A thread waits for the card's change events and reports them through the callback.
#include <alsa/asoundlib.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa/mixer_lines.h"
#include "audio/platform/audio_platform.h"

namespace tessaran {

class AlsaMixer final : public MixerDevice {
 public:
  static constexpr std::uint32_t kDestinations = 2;

  static MMRESULT open(const std::string& ctl_name, unsigned id, MixerCallback callback,
                       std::unique_ptr<AlsaMixer>& mixer);
  ~AlsaMixer() override;

  MMRESULT line_info_destination(std::uint32_t destination, MIXERLINE& line) override;
  MMRESULT line_info_source(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) override;
  MMRESULT line_controls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) override;
  MMRESULT get_control_details(std::uint32_t control_id, std::uint32_t channels, std::uint32_t* values) override;
  MMRESULT set_control_details(std::uint32_t control_id, std::uint32_t channels,
                               const std::uint32_t* values) override;
  std::vector<std::string> capture_sources() override;
  std::string capture_source() override;
  MMRESULT select_capture_source(const std::string& name) override;

 private:
  using Line = AlsaMixerLine;

  AlsaMixer(snd_mixer_t* mixer, unsigned id, MixerCallback callback);
  void build_lines();
  void add_destination(std::uint32_t destination, bool playback, const char* main_element, const char* empty_name,
                       const std::vector<snd_mixer_elem_t*>& elements);
  const Line* line_of(std::uint32_t control_id, unsigned& kind) const;
  void fill(const Line& line, std::uint32_t source_index, MIXERLINE& out) const;
  void watch_events();
  static int element_changed(snd_mixer_elem_t* elem, unsigned int mask);

  snd_mixer_t* mixer_;
  unsigned id_;
  MixerCallback callback_;
  std::mutex mutex_;  // libasound's mixer is not thread-safe
  std::vector<Line> lines_;
  std::list<MixerElementWatch> watches_;  // callback data of the elements
  // The card's capture-source selector, in one of the two shapes libasound gives it: one
  // enumerated element ("Input Source", a USB card's "PCM Capture Source"), or, for a control
  // named just "Capture Source", one element per input with an exclusive capture switch.
  snd_mixer_elem_t* source_selector_ = nullptr;
  std::vector<snd_mixer_elem_t*> source_switches_;
  int quit_pipe_[2] = {-1, -1};
  std::thread events_;
};

}  // namespace tessaran
