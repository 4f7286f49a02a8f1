#pragma once
// Mixer lines of one mixer device with their volume, mute and peak-meter controls, addressed by
// (destination, source): source 0 is the destination line itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/platform/audio_platform.h"

namespace tessaran {

class TAudio;

inline constexpr std::uint32_t kNoControl = 0xFFFF;

struct TMixDetails {
  std::uint16_t Destination = 65535;  // the head record holds 65535 in both
  std::uint16_t Source = 65535;
  std::string Name;  // the head: the mixer's product name
  std::uint32_t VolControlID = kNoControl;
  std::uint32_t MuteControlID = kNoControl;
  std::uint32_t MeterControlID = kNoControl;
  std::uint16_t Left = 0;   // volumes read at enumeration
  std::uint16_t Right = 0;
  std::uint16_t Meter = 0;  // peak-meter channels: 0 none, 1 mono, 2 stereo
  std::uint16_t CtrlType = 0;  // bit 128: no mute control; bit 64: one-channel volume
  bool Mute = false;
  bool Mono = false;
  bool Speakers = false;
  bool Available = false;  // has a volume or a mute control
};

class TMixerSettings {
 public:
  TMixerSettings(const TMixerSettings&) = delete;
  TMixerSettings& operator=(const TMixerSettings&) = delete;

  std::string GetName(std::uint16_t Dest, std::uint16_t Source) const;
  bool SetControl(std::uint16_t Dest, std::uint16_t Source, std::uint16_t LeftVolume,
                  std::uint16_t RightVolume, bool Mute);
  bool GetControl(std::uint16_t Dest, std::uint16_t Source, std::uint16_t& LeftVolume,
                  std::uint16_t& RightVolume, bool& Mute, std::uint8_t& CtrlType);
  bool GetMeter(std::uint16_t Dest, std::uint16_t Source, std::uint32_t& LeftVolume,
                std::uint32_t& RightVolume);
  // Names by source position; lines without controls appear as empty strings.
  const std::vector<std::string>& GetSources(std::uint16_t Dest);
  const std::vector<std::string>& GetDestinations();
  bool Query(std::string& Product, std::string& Formats);
  // Replaces the open mixer (if any) by mixer device ID and lists its lines.
  bool OpenMixer(std::uint32_t ID);
  // Main thread: a notification of the mixer service.
  void MixerNotify(unsigned uMsg, std::uint32_t wParam, std::uint32_t lParam);

  // The card's capture-source selector (line input or microphone), where it has one: its
  // inputs, the one chosen, and the choice by name. False with ErrorMessage set otherwise.
  std::vector<std::string> CaptureSources();
  std::string CaptureSource();
  bool SelectCaptureSource(const std::string& Name);

  bool ready() const { return MixerReady; }
  // The line list, head record first, in enumeration order.
  const std::vector<TMixDetails>& lines() const { return MixerLines; }

 private:
  friend class TAudio;
  explicit TMixerSettings(TAudio& owner);
  ~TMixerSettings();

  void CloseMixer();
  void AddMixLine(const MIXERLINE& line, bool Speakers);
  void ReadControl(TMixDetails& rec, const MIXERLINE& line, const MIXERCONTROL& control);
  const TMixDetails* Find(std::uint16_t Dest, std::uint16_t Source) const;

  TAudio& FAudio;
  std::unique_ptr<MixerDevice> MixerHandle;
  std::vector<TMixDetails> MixerLines;  // MixerStart is MixerLines.front()
  bool MixerReady = false;
  std::vector<std::string> FList;
};

}  // namespace tessaran
