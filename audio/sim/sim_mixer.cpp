#include "audio/sim/sim_mixer.h"

#include <algorithm>

#include "audio/sim/sim_platform.h"

namespace tessaran {

namespace {

// Source component types of the mixer service.
constexpr std::uint32_t kSrcLine = 0x1002;
constexpr std::uint32_t kSrcMicrophone = 0x1003;
constexpr std::uint32_t kSrcCompactDisc = 0x1005;
constexpr std::uint32_t kSrcWaveOut = 0x1008;

void fill_line(const SimMixerLine& entry, std::uint32_t source_index, MIXERLINE& line) {
  line = MIXERLINE{};
  line.dwDestination = entry.destination;
  line.dwSource = source_index;
  line.szName = entry.name;
  line.dwComponentType = entry.component_type;
  line.cChannels = entry.channels;
  line.cControls = (entry.volume_id ? 1 : 0) + (entry.mute_id ? 1 : 0) + (entry.meter_id ? 1 : 0);
  if (entry.source < 0) {
    line.cConnections = static_cast<std::uint32_t>(std::count_if(
        sim_mixer_lines().begin(), sim_mixer_lines().end(),
        [&](const SimMixerLine& l) { return l.destination == entry.destination && l.source >= 0; }));
  }
  line.dwLineID = entry.destination << 16 | static_cast<std::uint32_t>(entry.source + 1);
}

const SimMixerLine* find_line(std::uint32_t destination, int source) {
  for (const SimMixerLine& l : sim_mixer_lines())
    if (l.destination == destination && l.source == source) return &l;
  return nullptr;
}

}  // namespace

const std::vector<SimMixerLine>& sim_mixer_lines() {
  static const std::vector<SimMixerLine> lines = {
      {0, -1, "Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, 1, 2, 3},
      {0, 0, "Wave", kSrcWaveOut, 2, 4, 5, 6},
      {0, 1, "Line In", kSrcLine, 1, 7, 0, 0},
      {0, 2, "CD Audio", kSrcCompactDisc, 2, 0, 0, 0},
      {1, -1, "Recording Control", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, 8, 9, 0},
      {1, 0, "Sensors A/B", kSrcLine, 2, 10, 11, 12},
      {1, 1, "Microphone", kSrcMicrophone, 1, 13, 14, 15},
  };
  return lines;
}

SimMixer::SimMixer(SimPlatform& sim, MixerCallback callback) : sim_(sim), callback_(std::move(callback)) {}

SimMixer::~SimMixer() { sim_.unregister(this); }

void SimMixer::notify(std::uint32_t control_id) {
  callback_(MM_MIXM_CONTROL_CHANGE, SimPlatform::kMixerHandle, control_id);
}

MMRESULT SimMixer::line_info_destination(std::uint32_t destination, MIXERLINE& line) {
  if (MMRESULT rc = sim_.faults().check(SimOp::mixer_line)) return rc;
  const SimMixerLine* entry = find_line(destination, -1);
  if (entry == nullptr) return MIXERR_INVALLINE;
  fill_line(*entry, 0, line);
  return MMSYSERR_NOERROR;
}

MMRESULT SimMixer::line_info_source(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) {
  if (MMRESULT rc = sim_.faults().check(SimOp::mixer_line)) return rc;
  const SimMixerLine* entry = find_line(destination, static_cast<int>(source));
  if (entry == nullptr) return MIXERR_INVALLINE;
  fill_line(*entry, source, line);
  return MMSYSERR_NOERROR;
}

MMRESULT SimMixer::line_controls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) {
  if (MMRESULT rc = sim_.faults().check(SimOp::mixer_controls)) return rc;
  const SimMixerLine* entry = find_line(line.dwDestination, static_cast<int>(line.dwLineID & 0xFFFF) - 1);
  if (entry == nullptr) return MIXERR_INVALLINE;
  controls.clear();
  if (entry->volume_id) controls.push_back({entry->volume_id, MIXERCONTROL_CONTROLTYPE_VOLUME});
  if (entry->mute_id) controls.push_back({entry->mute_id, MIXERCONTROL_CONTROLTYPE_MUTE});
  if (entry->meter_id) controls.push_back({entry->meter_id, MIXERCONTROL_CONTROLTYPE_PEAKMETER});
  return MMSYSERR_NOERROR;
}

MMRESULT SimMixer::get_control_details(std::uint32_t control_id, std::uint32_t channels, std::uint32_t* values) {
  if (MMRESULT rc = sim_.faults().check(SimOp::mixer_get)) return rc;
  const std::vector<std::uint32_t> stored = sim_.control_values(control_id);
  if (stored.empty()) return MIXERR_INVALCONTROL;
  for (std::uint32_t c = 0; c < channels; ++c) values[c] = stored[std::min<std::size_t>(c, stored.size() - 1)];
  return MMSYSERR_NOERROR;
}

MMRESULT SimMixer::set_control_details(std::uint32_t control_id, std::uint32_t channels,
                                       const std::uint32_t* values) {
  if (MMRESULT rc = sim_.faults().check(SimOp::mixer_set)) return rc;
  std::vector<std::uint32_t> stored = sim_.control_values(control_id);
  if (stored.empty() || channels == 0) return MIXERR_INVALCONTROL;
  // One value for a multi-channel control sets every channel (uniform), as the service does.
  for (std::size_t c = 0; c < stored.size(); ++c) stored[c] = values[std::min<std::size_t>(c, channels - 1)];
  sim_.set_control_values(control_id, std::move(stored));
  return MMSYSERR_NOERROR;
}

std::string SimMixer::capture_source() {
  std::lock_guard lock(source_mutex_);
  return source_;
}

MMRESULT SimMixer::select_capture_source(const std::string& name) {
  const auto items = capture_sources();
  const int item = find_capture_source(items, name);
  if (item < 0) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(source_mutex_);
  source_ = items[static_cast<std::size_t>(item)];
  return MMSYSERR_NOERROR;
}

}  // namespace tessaran
