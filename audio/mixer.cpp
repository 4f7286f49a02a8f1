#include <algorithm>

#include "audio/Audio.h"

namespace tessaran {

TMixerSettings::TMixerSettings(TAudio& owner) : FAudio(owner) {}

TMixerSettings::~TMixerSettings() = default;

void TMixerSettings::CloseMixer() {
  MixerReady = false;
  MixerHandle.reset();
  MixerLines.clear();
}

bool TMixerSettings::OpenMixer(std::uint32_t ID) {
  // A new device replaces the old one with its handle and lines.
  CloseMixer();
  AudioPlatform& platform = FAudio.platform_;
  if (platform.mixer_count() == 0) return false;
  MIXERCAPS caps;
  if (platform.mixer_caps(ID, caps) != MMSYSERR_NOERROR) return false;
  const MixerCallback notify = [this](unsigned msg, std::uint32_t wParam, std::uint32_t lParam) {
    FAudio.post_request([this, msg, wParam, lParam] { MixerNotify(msg, wParam, lParam); });
  };
  if (platform.mixer_open(ID, notify, MixerHandle) != MMSYSERR_NOERROR) {
    MixerHandle.reset();
    return false;
  }
  TMixDetails head;
  head.Name = caps.szPname;
  MixerLines.push_back(head);
  for (std::uint32_t d = 0; d < caps.cDestinations; ++d) {
    MIXERLINE line;
    if (MixerHandle->line_info_destination(d, line) != MMSYSERR_NOERROR) return false;
    const bool speakers = line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    AddMixLine(line, speakers);
    for (std::uint32_t s = 0; s < line.cConnections; ++s) {
      MIXERLINE source;
      if (MixerHandle->line_info_source(d, s, source) != MMSYSERR_NOERROR) return false;
      AddMixLine(source, speakers);
    }
  }
  MixerReady = true;
  return true;
}

void TMixerSettings::AddMixLine(const MIXERLINE& line, bool Speakers) {
  TMixDetails rec;
  const TMixDetails& previous = MixerLines.back();
  rec.Destination = static_cast<std::uint16_t>(line.dwDestination);
  rec.Source = previous.Destination == rec.Destination ? static_cast<std::uint16_t>(previous.Source + 1) : 0;
  rec.Name = line.szName;
  rec.Speakers = Speakers;
  rec.CtrlType = 128;
  std::vector<MIXERCONTROL> controls;
  // A line whose controls cannot be fetched stays listed without controls.
  if (line.cControls > 0 && MixerHandle->line_controls(line, controls) == MMSYSERR_NOERROR)
    for (const MIXERCONTROL& control : controls) ReadControl(rec, line, control);
  MixerLines.push_back(rec);
}

void TMixerSettings::ReadControl(TMixDetails& rec, const MIXERLINE& line, const MIXERCONTROL& control) {
  // Sized by the line: a surround line has more than two channels.
  const std::uint32_t channels = std::max<std::uint32_t>(line.cChannels, 1);
  std::vector<std::uint32_t> values(channels);
  switch (control.dwControlType) {
    case MIXERCONTROL_CONTROLTYPE_VOLUME:
      if (MixerHandle->get_control_details(control.dwControlID, channels, values.data()) != MMSYSERR_NOERROR) return;
      rec.VolControlID = control.dwControlID;
      rec.Left = static_cast<std::uint16_t>(values[0]);
      if (channels == 1) {
        rec.Mono = true;
        rec.CtrlType |= 64;
      } else {
        rec.Right = static_cast<std::uint16_t>(values[1]);
      }
      rec.Available = true;
      return;
    case MIXERCONTROL_CONTROLTYPE_MUTE:
      if (rec.MuteControlID != kNoControl) return;  // the first mute control counts
      if (MixerHandle->get_control_details(control.dwControlID, 1, values.data()) != MMSYSERR_NOERROR) return;
      rec.MuteControlID = control.dwControlID;
      rec.Mute = values[0] != 0;
      rec.Available = true;
      rec.CtrlType &= 0x7F;
      return;
    case MIXERCONTROL_CONTROLTYPE_PEAKMETER:
      if (MixerHandle->get_control_details(control.dwControlID, channels, values.data()) != MMSYSERR_NOERROR) return;
      rec.MeterControlID = control.dwControlID;
      rec.Meter = channels == 1 ? 1 : 2;
      return;
    default:
      return;
  }
}

const TMixDetails* TMixerSettings::Find(std::uint16_t Dest, std::uint16_t Source) const {
  if (!MixerReady) return nullptr;
  for (std::size_t i = 1; i < MixerLines.size(); ++i)
    if (MixerLines[i].Destination == Dest && MixerLines[i].Source == Source) return &MixerLines[i];
  return nullptr;
}

std::string TMixerSettings::GetName(std::uint16_t Dest, std::uint16_t Source) const {
  const TMixDetails* rec = Find(Dest, Source);
  return rec ? rec->Name : std::string();
}

bool TMixerSettings::SetControl(std::uint16_t Dest, std::uint16_t Source, std::uint16_t LeftVolume,
                                std::uint16_t RightVolume, bool Mute) {
  const TMixDetails* rec = Find(Dest, Source);
  if (rec == nullptr) return false;
  if (rec->VolControlID != kNoControl) {
    const std::uint32_t values[2] = {LeftVolume, RightVolume};
    if (MixerHandle->set_control_details(rec->VolControlID, rec->Mono ? 1 : 2, values) != MMSYSERR_NOERROR) {
      FAudio.ErrorMessage = "Volume SetControlError in Mixer";
      return false;
    }
  }
  if (rec->MuteControlID != kNoControl) {
    const std::uint32_t value = Mute ? 1 : 0;
    if (MixerHandle->set_control_details(rec->MuteControlID, 1, &value) != MMSYSERR_NOERROR) {
      FAudio.ErrorMessage = "Mute SetControlError in Mixer";
      return false;
    }
  }
  return true;
}

bool TMixerSettings::GetControl(std::uint16_t Dest, std::uint16_t Source, std::uint16_t& LeftVolume,
                                std::uint16_t& RightVolume, bool& Mute, std::uint8_t& CtrlType) {
  const TMixDetails* rec = Find(Dest, Source);
  if (rec == nullptr) return false;
  CtrlType = static_cast<std::uint8_t>(rec->CtrlType);
  // A control the line does not have reads as 0 / not muted (CtrlType tells the caller which
  // are missing) rather than failing the whole call.
  LeftVolume = RightVolume = 0;
  Mute = false;
  if (rec->VolControlID != kNoControl) {
    std::uint32_t values[2] = {0, 0};
    if (MixerHandle->get_control_details(rec->VolControlID, rec->Mono ? 1 : 2, values) != MMSYSERR_NOERROR) {
      FAudio.ErrorMessage = "Volume GetControlError in Mixer";
      return false;
    }
    LeftVolume = static_cast<std::uint16_t>(values[0]);
    RightVolume = static_cast<std::uint16_t>(rec->Mono ? values[0] : values[1]);
  }
  if (rec->MuteControlID != kNoControl) {
    std::uint32_t value = 0;
    if (MixerHandle->get_control_details(rec->MuteControlID, 1, &value) != MMSYSERR_NOERROR) {
      FAudio.ErrorMessage = "Mute GetControlError in Mixer";
      return false;
    }
    Mute = value != 0;
  }
  return true;
}

bool TMixerSettings::GetMeter(std::uint16_t Dest, std::uint16_t Source, std::uint32_t& LeftVolume,
                              std::uint32_t& RightVolume) {
  if (!MixerReady) return false;
  for (std::size_t i = 1; i < MixerLines.size(); ++i) {
    const TMixDetails& rec = MixerLines[i];
    if (rec.Destination != Dest || rec.Source != Source || rec.MeterControlID == kNoControl) continue;
    std::uint32_t values[2] = {0, 0};
    if (MixerHandle->get_control_details(rec.MeterControlID, rec.Meter, values) != MMSYSERR_NOERROR) return false;
    LeftVolume = values[0];
    RightVolume = rec.Meter == 2 ? values[1] : values[0];
    return true;
  }
  return false;
}

const std::vector<std::string>& TMixerSettings::GetSources(std::uint16_t Dest) {
  FList.clear();
  if (!MixerReady) return FList;
  for (std::size_t i = 1; i < MixerLines.size(); ++i) {
    const TMixDetails& rec = MixerLines[i];
    if (rec.Destination != Dest) continue;
    const std::size_t at = std::min<std::size_t>(rec.Source, FList.size());
    FList.insert(FList.begin() + static_cast<std::ptrdiff_t>(at), rec.Available ? rec.Name : std::string());
  }
  return FList;
}

const std::vector<std::string>& TMixerSettings::GetDestinations() {
  FList.clear();
  if (!MixerReady) return FList;
  for (std::size_t i = 1; i < MixerLines.size(); ++i) {
    const TMixDetails& rec = MixerLines[i];
    if (rec.Source != 0) continue;
    const std::size_t at = std::min<std::size_t>(rec.Destination, FList.size());
    FList.insert(FList.begin() + static_cast<std::ptrdiff_t>(at), rec.Name);
  }
  return FList;
}

bool TMixerSettings::Query(std::string& Product, std::string& Formats) {
  Product.clear();
  Formats.clear();
  const unsigned count = FAudio.platform_.mixer_count();
  if (count == 0) {
    Formats = "Mixer not present";
    return false;
  }
  if (!MixerReady) return false;
  Product = MixerLines.front().Name;
  Formats = "Mixer devices present: " + std::to_string(count) + ". DeviceID " +
            std::to_string(FAudio.FMixerDeviceID) + " has:";
  unsigned i = 0;
  for (std::size_t k = 1; k < MixerLines.size(); ++k) {
    const TMixDetails& rec = MixerLines[k];
    if (rec.Destination == i) {
      Formats += "\r\n" + rec.Name + ": ";
      ++i;
    } else {
      Formats += rec.Name + ", ";
    }
  }
  return true;
}

void TMixerSettings::MixerNotify(unsigned uMsg, std::uint32_t wParam, std::uint32_t lParam) {
  if (uMsg != MM_MIXM_CONTROL_CHANGE || !MixerReady || !FAudio.OnMixerChange) return;
  FAudio.OnMixerChange(*this, static_cast<std::uint16_t>(wParam & 0xFFFF), static_cast<std::uint16_t>(lParam & 0xFFFF));
  if (lParam == kNoControl) return;  // 0xFFFF marks "no control" in the line records
  for (std::size_t i = 1; i < MixerLines.size(); ++i) {
    const TMixDetails& rec = MixerLines[i];
    if (rec.VolControlID == lParam || rec.MuteControlID == lParam) {
      const std::uint16_t dest = rec.Destination, source = rec.Source;
      FAudio.OnMixerChange(*this, dest, source);
      return;
    }
  }
}

std::vector<std::string> TMixerSettings::CaptureSources() {
  return MixerReady ? MixerHandle->capture_sources() : std::vector<std::string>{};
}

std::string TMixerSettings::CaptureSource() { return MixerReady ? MixerHandle->capture_source() : std::string(); }

bool TMixerSettings::SelectCaptureSource(const std::string& Name) {
  if (!MixerReady) return false;
  const MMRESULT rc = MixerHandle->select_capture_source(Name);
  if (rc == MMSYSERR_NOTSUPPORTED) FAudio.ErrorMessage = "The sound card has no capture-source selector";
  else if (rc == MMSYSERR_INVALPARAM) FAudio.ErrorMessage = "The sound card has no capture source \"" + Name + "\"";
  else if (rc != MMSYSERR_NOERROR) FAudio.ErrorMessage = "Capture source SetControlError in Mixer";
  return rc == MMSYSERR_NOERROR;
}

}  // namespace tessaran
