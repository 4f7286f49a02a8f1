/*
 * Groups mixer lines by the element they share and turns an element's event into one notification
 * per control, with line indices linking the two, so the line list must keep its order while
 * watches exist.
 */
#include "audio/alsa/mixer_lines.h"

#include <algorithm>

namespace tessaran {

std::list<MixerElementWatch> watch_elements(const std::vector<AlsaMixerLine>& lines, void* owner) {
  std::list<MixerElementWatch> watches;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].elem == nullptr) continue;
    auto w = std::find_if(watches.begin(), watches.end(),
                          [&](const MixerElementWatch& x) { return x.elem == lines[i].elem; });
    if (w == watches.end()) w = watches.insert(watches.end(), MixerElementWatch{lines[i].elem, {}, owner});
    w->lines.push_back(i);
  }
  return watches;
}

void mixer_element_event(std::vector<AlsaMixerLine>& lines, MixerElementWatch& watch, unsigned mask,
                         const std::function<void(std::uint32_t)>& notify) {
  // The removal mask has every bit set, the value bit too: it is told apart first.
  const bool removed = mask == SND_CTL_EVENT_MASK_REMOVE;
  if (!removed && !(mask & SND_CTL_EVENT_MASK_VALUE)) return;
  for (const std::size_t i : watch.lines) {
    AlsaMixerLine& line = lines[i];
    // Copied before a removal clears the flags, so the vanished controls are still reported.
    const bool volume = line.has_volume, mute = line.has_switch;
    if (removed) {
      line.elem = nullptr;
      line.has_volume = line.has_switch = false;
    }
    if (volume) notify(mixer_control_id(i, kMixerVolume));
    if (mute) notify(mixer_control_id(i, kMixerMute));
  }
  // Done after the loop, which walks this list; a later event then finds no lines.
  if (removed) {
    watch.lines.clear();
    watch.elem = nullptr;
  }
}

}  // namespace tessaran
