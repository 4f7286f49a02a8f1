// What an ALSA mixer element's events do to the card's mixer lines, over a made-up element
// list (element handles are only compared, never read).
#include <gtest/gtest.h>

#include <vector>

#include "audio/alsa/mixer_lines.h"

namespace {

using namespace tessaran;

snd_mixer_elem_t* fake(std::uintptr_t n) { return reinterpret_cast<snd_mixer_elem_t*>(n * 64); }

// "Master" (playback), "Mic" with a playback and a capture part, "Capture" (capture only).
std::vector<AlsaMixerLine> card_lines() {
  std::vector<AlsaMixerLine> lines(4);
  lines[0] = {0, -1, "Master", fake(1), true, 2, true, true};
  lines[1] = {0, 0, "Mic", fake(2), true, 1, true, true};
  lines[2] = {1, -1, "Capture", fake(3), false, 2, true, false};
  lines[3] = {1, 0, "Mic", fake(2), false, 1, true, true};
  return lines;
}

struct Recorder {
  std::vector<std::uint32_t> ids;
  std::function<void(std::uint32_t)> fn() {
    return [this](std::uint32_t id) { ids.push_back(id); };
  }
};

MixerElementWatch& watch_of(std::list<MixerElementWatch>& watches, snd_mixer_elem_t* e) {
  for (auto& w : watches)
    if (w.elem == e) return w;
  throw std::logic_error("no watch");
}

TEST(MixerLines, AnElementWithPlaybackAndCaptureReportsBothLines) {
  auto lines = card_lines();
  int owner = 0;
  auto watches = watch_elements(lines, &owner);
  ASSERT_EQ(watches.size(), 3u);  // one callback per element, not per line
  Recorder r;
  mixer_element_event(lines, watch_of(watches, fake(2)), SND_CTL_EVENT_MASK_VALUE, r.fn());
  EXPECT_EQ(r.ids, (std::vector<std::uint32_t>{mixer_control_id(1, kMixerVolume), mixer_control_id(1, kMixerMute),
                                                mixer_control_id(3, kMixerVolume), mixer_control_id(3, kMixerMute)}));
  r.ids.clear();
  mixer_element_event(lines, watch_of(watches, fake(3)), SND_CTL_EVENT_MASK_INFO, r.fn());
  EXPECT_TRUE(r.ids.empty());  // not a value change
}

// SND_CTL_EVENT_MASK_REMOVE has every bit set and passed the value test: the lines kept a
// freed element. Now the element is dropped from its lines, and their controls are reported.
TEST(MixerLines, ARemovedElementLeavesItsLinesAndIsReportedOnce) {
  auto lines = card_lines();
  int owner = 0;
  auto watches = watch_elements(lines, &owner);
  Recorder r;
  MixerElementWatch& mic = watch_of(watches, fake(2));
  mixer_element_event(lines, mic, SND_CTL_EVENT_MASK_REMOVE, r.fn());
  EXPECT_EQ(r.ids.size(), 4u);
  for (const std::size_t i : {std::size_t{1}, std::size_t{3}}) {
    EXPECT_EQ(lines[i].elem, nullptr);
    EXPECT_FALSE(lines[i].has_volume || lines[i].has_switch);
  }
  EXPECT_EQ(lines[0].elem, fake(1));
  r.ids.clear();
  mixer_element_event(lines, mic, SND_CTL_EVENT_MASK_VALUE, r.fn());  // a late event
  EXPECT_TRUE(r.ids.empty());
}

}  // namespace
