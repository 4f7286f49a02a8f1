#pragma once
// The lines of a card's mixer and what an ALSA element's events do to them. An element with a
// playback and a capture part carries two lines (one under "Master", one under "Capture"), so
// its callback must reach both; a removed element must not be touched again. Kept apart from
// the open mixer so that the logic is tested over a made-up element list.
#include <alsa/asoundlib.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace tessaran {

struct AlsaMixerLine {
  std::uint32_t destination = 0;
  int source = -1;  // -1: the destination line
  std::string name;
  snd_mixer_elem_t* elem = nullptr;  // none: a line without controls (or its element is gone)
  bool playback = true;
  std::uint32_t channels = 2;
  bool has_volume = false, has_switch = false;
};

inline constexpr unsigned kMixerVolume = 1, kMixerMute = 2;
// Control ids: 16 per line, the kind in the low bits.
inline std::uint32_t mixer_control_id(std::size_t line, unsigned kind) {
  return static_cast<std::uint32_t>((line + 1) * 16 + kind);
}

// The lines of one element; its address is the element's callback data.
struct MixerElementWatch {
  snd_mixer_elem_t* elem = nullptr;
  std::vector<std::size_t> lines;  // indices into the line list
  void* owner = nullptr;
};

// One watch per element of `lines` (in order of first appearance); addresses stay put.
std::list<MixerElementWatch> watch_elements(const std::vector<AlsaMixerLine>& lines, void* owner);

// An event of the watched element: a value change reports every control of its lines through
// `notify`; a removal (SND_CTL_EVENT_MASK_REMOVE, all bits set) first takes the element off its
// lines, so that nothing reads it any more, and then reports their controls as changed.
void mixer_element_event(std::vector<AlsaMixerLine>& lines, MixerElementWatch& watch, unsigned mask,
                         const std::function<void(std::uint32_t control_id)>& notify);

}  // namespace tessaran
