#include "audio/alsa/alsa_mixer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessaran {

namespace {

constexpr unsigned kVolume = kMixerVolume, kMute = kMixerMute;
constexpr std::uint32_t kSourceUndefined = 0x1000;

std::uint32_t control_id(std::size_t line, unsigned kind) { return mixer_control_id(line, kind); }

std::string element_name(snd_mixer_elem_t* e) {
  std::string name = snd_mixer_selem_get_name(e);
  if (const unsigned index = snd_mixer_selem_get_index(e); index > 0) name += " " + std::to_string(index);
  return name;
}

std::uint32_t to_wave_volume(long v, long min, long max) {
  if (max <= min) return 0;
  return static_cast<std::uint32_t>((std::clamp(v, min, max) - min) * 65535 / (max - min));
}

long from_wave_volume(std::uint32_t v, long min, long max) {
  return min + static_cast<long>(static_cast<long long>(std::min<std::uint32_t>(v, 65535)) * (max - min) / 65535);
}

}  // namespace

MMRESULT AlsaMixer::open(const std::string& ctl_name, unsigned id, MixerCallback callback,
                         std::unique_ptr<AlsaMixer>& mixer) {
  snd_mixer_t* m = nullptr;
  if (snd_mixer_open(&m, 0) < 0) return MMSYSERR_NOMEM;
  if (snd_mixer_attach(m, ctl_name.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
      snd_mixer_load(m) < 0) {
    snd_mixer_close(m);
    return MMSYSERR_NODRIVER;
  }
  mixer.reset(new AlsaMixer(m, id, std::move(callback)));
  return MMSYSERR_NOERROR;
}

AlsaMixer::AlsaMixer(snd_mixer_t* mixer, unsigned id, MixerCallback callback)
    : mixer_(mixer), id_(id), callback_(std::move(callback)) {
  build_lines();
  if (pipe(quit_pipe_) == 0) events_ = std::thread([this] { watch_events(); });
}

AlsaMixer::~AlsaMixer() {
  if (events_.joinable()) {
    const char stop = 'q';
    [[maybe_unused]] const auto n = ::write(quit_pipe_[1], &stop, 1);
    events_.join();
  }
  for (int fd : quit_pipe_)
    if (fd >= 0) ::close(fd);
  snd_mixer_close(mixer_);
}

namespace {

// libasound shows a capture enum as such only when its name says "Capture Enum" or it is an
// input selector; a USB card's selector unit ("PCM Capture Source") comes as a global enum.
bool is_source_selector(snd_mixer_elem_t* e) {
  if (!snd_mixer_selem_is_enumerated(e)) return false;
  if (snd_mixer_selem_is_enum_capture(e)) return true;
  return !snd_mixer_selem_is_enum_playback(e) && std::strstr(snd_mixer_selem_get_name(e), "Capture Source") != nullptr;
}

}  // namespace

void AlsaMixer::build_lines() {
  std::vector<snd_mixer_elem_t*> playback, capture;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e != nullptr; e = snd_mixer_elem_next(e)) {
    if (!snd_mixer_selem_is_active(e)) continue;
    if (source_selector_ == nullptr && is_source_selector(e)) source_selector_ = e;
    if (snd_mixer_selem_has_capture_switch_exclusive(e)) source_switches_.push_back(e);
    if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e)) playback.push_back(e);
    if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e)) capture.push_back(e);
  }
  add_destination(0, true, "Master", "Playback", playback);
  add_destination(1, false, "Capture", "Capture", capture);
  // One callback per element, reaching every line of it (an element with a playback and a
  // capture part has two).
  watches_ = watch_elements(lines_, this);
  for (MixerElementWatch& w : watches_) {
    snd_mixer_elem_set_callback(w.elem, &AlsaMixer::element_changed);
    snd_mixer_elem_set_callback_private(w.elem, &w);
  }
}

void AlsaMixer::add_destination(std::uint32_t destination, bool playback, const char* main_element,
                                const char* empty_name, const std::vector<snd_mixer_elem_t*>& elements) {
  const auto make = [&](snd_mixer_elem_t* e, int source) {
    Line line;
    line.destination = destination;
    line.source = source;
    line.playback = playback;
    line.elem = e;
    line.name = e ? element_name(e) : empty_name;
    if (e != nullptr) {
      line.has_volume = playback ? snd_mixer_selem_has_playback_volume(e) : snd_mixer_selem_has_capture_volume(e);
      line.has_switch = playback ? snd_mixer_selem_has_playback_switch(e) : snd_mixer_selem_has_capture_switch(e);
      line.channels = (playback ? snd_mixer_selem_is_playback_mono(e) : snd_mixer_selem_is_capture_mono(e)) ? 1 : 2;
    }
    lines_.push_back(line);
  };
  const auto main = std::find_if(elements.begin(), elements.end(),
                                 [&](snd_mixer_elem_t* e) { return std::strcmp(snd_mixer_selem_get_name(e), main_element) == 0; });
  make(main == elements.end() ? nullptr : *main, -1);
  int source = 0;
  for (snd_mixer_elem_t* e : elements)
    if (main == elements.end() || e != *main) make(e, source++);
}

void AlsaMixer::fill(const Line& line, std::uint32_t source_index, MIXERLINE& out) const {
  out = MIXERLINE{};
  out.dwDestination = line.destination;
  out.dwSource = source_index;
  out.szName = line.name;
  out.cChannels = line.channels;
  out.cControls = (line.has_volume ? 1 : 0) + (line.has_switch ? 1 : 0);
  out.dwLineID = static_cast<std::uint32_t>(&line - lines_.data());
  if (line.source < 0) {
    out.dwComponentType = line.playback ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS : MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    out.cConnections = static_cast<std::uint32_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const Line& l) { return l.destination == line.destination && l.source >= 0; }));
  } else {
    out.dwComponentType = kSourceUndefined;
  }
}

MMRESULT AlsaMixer::line_info_destination(std::uint32_t destination, MIXERLINE& line) {
  for (const Line& l : lines_) {
    if (l.destination != destination || l.source >= 0) continue;
    fill(l, 0, line);
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT AlsaMixer::line_info_source(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) {
  for (const Line& l : lines_) {
    if (l.destination != destination || l.source != static_cast<int>(source)) continue;
    fill(l, source, line);
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT AlsaMixer::line_controls(const MIXERLINE& line, std::vector<MIXERCONTROL>& controls) {
  if (line.dwLineID >= lines_.size()) return MIXERR_INVALLINE;
  const Line& l = lines_[line.dwLineID];
  controls.clear();
  if (l.has_volume) controls.push_back({control_id(line.dwLineID, kVolume), MIXERCONTROL_CONTROLTYPE_VOLUME});
  if (l.has_switch) controls.push_back({control_id(line.dwLineID, kMute), MIXERCONTROL_CONTROLTYPE_MUTE});
  return MMSYSERR_NOERROR;
}

const AlsaMixer::Line* AlsaMixer::line_of(std::uint32_t id, unsigned& kind) const {
  kind = id % 16;
  const std::size_t index = id / 16;
  if (index == 0 || index > lines_.size()) return nullptr;
  const Line* l = &lines_[index - 1];
  if (l->elem == nullptr || (kind == kVolume && !l->has_volume) || (kind == kMute && !l->has_switch)) return nullptr;
  return kind == kVolume || kind == kMute ? l : nullptr;
}

MMRESULT AlsaMixer::get_control_details(std::uint32_t id, std::uint32_t channels, std::uint32_t* values) {
  std::lock_guard lock(mutex_);  // a removal event may take the element off its line
  unsigned kind = 0;
  const Line* l = line_of(id, kind);
  if (l == nullptr) return MIXERR_INVALCONTROL;
  for (std::uint32_t c = 0; c < channels; ++c) {
    const auto ch = (c == 0 || l->channels == 1) ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
    if (kind == kVolume) {
      long min = 0, max = 0, v = 0;
      if (l->playback) {
        snd_mixer_selem_get_playback_volume_range(l->elem, &min, &max);
        if (snd_mixer_selem_get_playback_volume(l->elem, ch, &v) < 0) return MMSYSERR_ERROR;
      } else {
        snd_mixer_selem_get_capture_volume_range(l->elem, &min, &max);
        if (snd_mixer_selem_get_capture_volume(l->elem, ch, &v) < 0) return MMSYSERR_ERROR;
      }
      values[c] = to_wave_volume(v, min, max);
    } else {
      int on = 1;  // switch on = sound passes = not muted
      const int rc = l->playback ? snd_mixer_selem_get_playback_switch(l->elem, ch, &on)
                                 : snd_mixer_selem_get_capture_switch(l->elem, ch, &on);
      if (rc < 0) return MMSYSERR_ERROR;
      values[c] = on ? 0 : 1;
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaMixer::set_control_details(std::uint32_t id, std::uint32_t channels, const std::uint32_t* values) {
  std::lock_guard lock(mutex_);
  unsigned kind = 0;
  const Line* l = line_of(id, kind);
  if (l == nullptr || channels == 0) return MIXERR_INVALCONTROL;
  int rc = 0;
  if (kind == kMute) {
    rc = l->playback ? snd_mixer_selem_set_playback_switch_all(l->elem, values[0] ? 0 : 1)
                     : snd_mixer_selem_set_capture_switch_all(l->elem, values[0] ? 0 : 1);
    return rc < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
  }
  long min = 0, max = 0;
  if (l->playback)
    snd_mixer_selem_get_playback_volume_range(l->elem, &min, &max);
  else
    snd_mixer_selem_get_capture_volume_range(l->elem, &min, &max);
  const long left = from_wave_volume(values[0], min, max);
  const long right = from_wave_volume(values[channels > 1 ? 1 : 0], min, max);
  if (l->channels == 1 || channels == 1) {
    rc = l->playback ? snd_mixer_selem_set_playback_volume_all(l->elem, left)
                     : snd_mixer_selem_set_capture_volume_all(l->elem, left);
  } else if (l->playback) {
    rc = snd_mixer_selem_set_playback_volume(l->elem, SND_MIXER_SCHN_FRONT_LEFT, left);
    if (rc >= 0) rc = snd_mixer_selem_set_playback_volume(l->elem, SND_MIXER_SCHN_FRONT_RIGHT, right);
  } else {
    rc = snd_mixer_selem_set_capture_volume(l->elem, SND_MIXER_SCHN_FRONT_LEFT, left);
    if (rc >= 0) rc = snd_mixer_selem_set_capture_volume(l->elem, SND_MIXER_SCHN_FRONT_RIGHT, right);
  }
  return rc < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
}

std::vector<std::string> AlsaMixer::capture_sources() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> items;
  if (source_selector_ == nullptr) {
    for (snd_mixer_elem_t* e : source_switches_) items.emplace_back(snd_mixer_selem_get_name(e));
    return items;
  }
  const int n = snd_mixer_selem_get_enum_items(source_selector_);
  for (int i = 0; i < n; ++i) {
    char name[64] = {};
    if (snd_mixer_selem_get_enum_item_name(source_selector_, static_cast<unsigned>(i), sizeof name, name) < 0) break;
    items.emplace_back(name);
  }
  return items;
}

std::string AlsaMixer::capture_source() {
  const std::vector<std::string> items = capture_sources();
  std::lock_guard lock(mutex_);
  if (source_selector_ == nullptr) {
    for (std::size_t i = 0; i < source_switches_.size() && i < items.size(); ++i) {
      int on = 0;
      if (snd_mixer_selem_get_capture_switch(source_switches_[i], SND_MIXER_SCHN_FRONT_LEFT, &on) == 0 && on)
        return items[i];
    }
    return {};
  }
  unsigned item = 0;
  if (snd_mixer_selem_get_enum_item(source_selector_, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0 || item >= items.size())
    return {};
  return items[item];
}

MMRESULT AlsaMixer::select_capture_source(const std::string& name) {
  if (source_selector_ == nullptr && source_switches_.empty()) return MMSYSERR_NOTSUPPORTED;
  const int item = find_capture_source(capture_sources(), name);
  if (item < 0) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(mutex_);
  if (source_selector_ == nullptr) {
    // The switches are exclusive: turning one on turns the others off.
    return snd_mixer_selem_set_capture_switch_all(source_switches_[static_cast<std::size_t>(item)], 1) < 0
               ? MMSYSERR_ERROR
               : MMSYSERR_NOERROR;
  }
  // Every channel of the selector: a card may switch left and right separately. A global
  // enum has its values on the channels it has, without a capture side.
  bool set = false;
  for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
    const auto c = static_cast<snd_mixer_selem_channel_id_t>(ch);
    unsigned current = 0;
    if (snd_mixer_selem_get_enum_item(source_selector_, c, &current) < 0) continue;
    if (snd_mixer_selem_set_enum_item(source_selector_, c, static_cast<unsigned>(item)) < 0) return MMSYSERR_ERROR;
    set = true;
  }
  return set ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

int AlsaMixer::element_changed(snd_mixer_elem_t* elem, unsigned int mask) {
  // Runs inside snd_mixer_handle_events, under mutex_.
  auto* watch = static_cast<MixerElementWatch*>(snd_mixer_elem_get_callback_private(elem));
  if (watch == nullptr) return 0;
  auto* self = static_cast<AlsaMixer*>(watch->owner);
  mixer_element_event(self->lines_, *watch, mask,
                      [self](std::uint32_t id) { self->callback_(MM_MIXM_CONTROL_CHANGE, self->id_, id); });
  return 0;
}

void AlsaMixer::watch_events() {
  for (;;) {
    std::vector<pollfd> fds(1);
    fds[0] = {quit_pipe_[0], POLLIN, 0};
    {
      std::lock_guard lock(mutex_);
      const int n = snd_mixer_poll_descriptors_count(mixer_);
      if (n > 0) {
        fds.resize(1 + static_cast<std::size_t>(n));
        snd_mixer_poll_descriptors(mixer_, fds.data() + 1, static_cast<unsigned>(n));
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    std::lock_guard lock(mutex_);
    unsigned short revents = 0;
    snd_mixer_poll_descriptors_revents(mixer_, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), &revents);
    if (revents & (POLLERR | POLLNVAL)) return;  // the card went away
    if (revents & POLLIN) snd_mixer_handle_events(mixer_);
  }
}

}  // namespace tessaran
