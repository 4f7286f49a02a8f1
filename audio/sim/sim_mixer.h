#pragma once
// The simulated mixer: "Speakers" with "Wave", a mono "Line In" without mute and a "CD Audio"
// without controls; "Recording Control" with the sensors' input and a mono "Microphone".
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/platform/audio_platform.h"

namespace tessaran {

class SimPlatform;

struct SimMixerLine {
  std::uint32_t destination;
  int source;  // -1: the destination line itself
  const char* name;
  std::uint32_t component_type;
  std::uint32_t channels;
  std::uint32_t volume_id, mute_id, meter_id;  // 0: the line has no such control
};

const std::vector<SimMixerLine>& sim_mixer_lines();

class SimMixer final : public MixerDevice {
 public:
  SimMixer(SimPlatform& sim, MixerCallback callback);
  ~SimMixer() override;

  MMRESULT line_info_destination(std::uint32_t destination, MIXERLINE& line) override;
  MMRESULT line_info_source(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) override;
  MMRESULT line_controls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) override;
  MMRESULT get_control_details(std::uint32_t control_id, std::uint32_t channels, std::uint32_t* values) override;
  MMRESULT set_control_details(std::uint32_t control_id, std::uint32_t channels,
                               const std::uint32_t* values) override;

  // The simulated card's selector: the sensors' line input or the microphone.
  std::vector<std::string> capture_sources() override { return {"Line", "Mic"}; }
  std::string capture_source() override;
  MMRESULT select_capture_source(const std::string& name) override;

  void notify(std::uint32_t control_id);

 private:
  SimPlatform& sim_;
  MixerCallback callback_;
  std::mutex source_mutex_;
  std::string source_ = "Line";
};

}  // namespace tessaran
