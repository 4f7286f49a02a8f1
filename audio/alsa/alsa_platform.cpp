#include "audio/alsa/alsa_platform.h"

#include <alsa/asoundlib.h>

#include "audio/alsa/alsa_mixer.h"
#include "audio/alsa/capture_hub.h"
#include "audio/alsa/alsa_stream.h"
#include "audio/alsa/pcm_setup.h"

#include <algorithm>

namespace tessaran {

namespace {

std::string card_name(int card) {
  char* name = nullptr;
  std::string s = "card " + std::to_string(card);
  if (snd_card_get_name(card, &name) == 0 && name != nullptr) s = name;
  free(name);
  return s;
}

// "USB Audio CODEC (Burr-Brown from TI USB Audio CODEC at usb-0000:00:14.0-2, full speed)":
// the short name alone is often just "Generic" or "Device".
std::string card_title(int card) {
  std::string s = card_name(card);
  char* long_name = nullptr;
  if (snd_card_get_longname(card, &long_name) == 0 && long_name != nullptr && s != long_name) s += std::string(" (") + long_name + ")";
  free(long_name);
  return s;
}

// The PCM devices of one card that have a subdevice in the wanted direction.
void add_card_pcms(int card, bool capture, std::vector<AlsaDevice>& list) {
  snd_ctl_t* ctl = nullptr;
  const std::string hw = "hw:" + std::to_string(card);
  if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0) return;
  snd_pcm_info_t* info;
  snd_pcm_info_alloca(&info);
  int device = -1;
  while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
    snd_pcm_info_set_device(info, static_cast<unsigned>(device));
    snd_pcm_info_set_subdevice(info, 0);
    snd_pcm_info_set_stream(info, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
    if (snd_ctl_pcm_info(ctl, info) < 0) continue;
    const std::string address = std::to_string(card) + "," + std::to_string(device);
    const std::string name = card_title(card) + ": " + snd_pcm_info_get_name(info);
    if (capture)
      list.push_back(AlsaPlatform::describe_capture("hw:" + address, name));
    else
      list.push_back({"plughw:" + address, name});
  }
  snd_ctl_close(ctl);
}

}  // namespace

AlsaPlatform::AlsaPlatform() : AlsaPlatform(find_pcms(true), find_pcms(false), find_mixers()) {}

AlsaPlatform::AlsaPlatform(std::vector<AlsaDevice> capture, std::vector<AlsaDevice> playback,
                           std::vector<AlsaDevice> mixers)
    : capture_(std::move(capture)), playback_(std::move(playback)), mixers_(std::move(mixers)) {
  for (auto& v : volumes_) v = 0xFFFFFFFF;
}

std::vector<AlsaDevice> AlsaPlatform::find_pcms(bool capture) {
  std::vector<AlsaDevice> list;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) add_card_pcms(card, capture, list);
  return list;
}

AlsaDevice AlsaPlatform::describe_capture(const std::string& pcm, const std::string& name) {
  AlsaDevice d{pcm, name};
  if (pcm.rfind("hw:", 0) == 0) d.fallback = "plug" + pcm;
  const CaptureProbe probe = probe_capture(pcm, kMeasurementRate);
  // A busy card is not known here; its open then tries the native rates first.
  if (!probe.opened) return d;
  d.channels = probe.max_channels;
  if (!probe.native_rate) {
    if (!d.fallback.empty()) d.pcm = d.fallback;
    d.name += kPlugFallbackNote;
  }
  return d;
}

std::vector<AlsaDevice> AlsaPlatform::find_mixers() {
  std::vector<AlsaDevice> list;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) list.push_back({"hw:" + std::to_string(card), card_title(card)});
  return list;
}

const AlsaDevice* AlsaPlatform::pcm_of(const std::vector<AlsaDevice>& list, int device) const {
  if (device < 0) return &default_;
  if (static_cast<std::size_t>(device) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(device)];
}

std::atomic<std::uint32_t>* AlsaPlatform::volume_of(int device) {
  if (device < 0) return &volumes_[0];
  if (device + 1 >= static_cast<int>(volumes_.size()) || static_cast<std::size_t>(device) >= playback_.size())
    return nullptr;
  return &volumes_[static_cast<std::size_t>(device) + 1];
}

// A device whose capture failed is offered only while it can be opened (or is busy, held by
// this program or another): a card that went away is not, until it is plugged in again.
bool AlsaPlatform::gone(const std::string& pcm) {
  {
    std::lock_guard lock(capture_mutex_);
    if (gone_.count(pcm) == 0) return false;
  }
  snd_pcm_t* p = nullptr;
  const int err = snd_pcm_open(&p, pcm.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (err == 0) snd_pcm_close(p);
  if (err != 0 && err != -EBUSY) return true;
  std::lock_guard lock(capture_mutex_);
  gone_.erase(pcm);
  return false;
}

MMRESULT AlsaPlatform::wave_in_caps(int device, WAVEINCAPS& caps) {
  const AlsaDevice* d = pcm_of(capture_, device);
  if (d == nullptr) return MMSYSERR_BADDEVICEID;
  if (gone(d->pcm)) return MMSYSERR_NODRIVER;
  caps.szPname = d->name;
  caps.dwFormats = WAVE_FORMAT_ALL;
  // Not known: a stereo open finds out (and refuses a card with fewer channels).
  caps.wChannels = static_cast<std::uint16_t>(d->channels == 0 ? 2 : std::min(d->channels, 2u));
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaPlatform::wave_out_caps(int device, WAVEOUTCAPS& caps) {
  const AlsaDevice* d = pcm_of(playback_, device);
  if (d == nullptr) return MMSYSERR_BADDEVICEID;
  caps.szPname = d->name;
  caps.dwFormats = WAVE_FORMAT_ALL;  // the plug layer converts any PCM format
  caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  caps.wChannels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaPlatform::open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                    std::unique_ptr<WaveInDevice>& handle) {
  const AlsaDevice* d = pcm_of(capture_, device);
  if (d == nullptr) return MMSYSERR_BADDEVICEID;
  std::shared_ptr<CaptureHub> failed;  // let go after the lock: its end joins its thread
  std::lock_guard lock(capture_mutex_);
  std::shared_ptr<CaptureHub> hub = hubs_[d->pcm].lock();
  if (!hub || hub->failed()) {
    failed = std::move(hub);
    // A capture that fails may have lost its device (a USB card pulled out): the list looks
    // whether the device can still be opened before it offers it again.
    const std::string pcm = d->pcm;
    auto on_failure = [this, pcm] {
      std::lock_guard gone_lock(capture_mutex_);
      gone_.insert(pcm);
    };
    if (MMRESULT rc = CaptureHub::open(d->pcm, d->fallback, format, on_failure, hub)) return rc;
    hubs_[d->pcm] = hub;
  }
  std::unique_ptr<CaptureClient> client;
  const MMRESULT rc = CaptureHub::attach(hub, format, std::move(callback), client);
  if (rc == MMSYSERR_NOERROR) handle = std::move(client);
  return rc;
}

MMRESULT AlsaPlatform::open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                     std::unique_ptr<WaveOutDevice>& handle) {
  const AlsaDevice* d = pcm_of(playback_, device);
  if (d == nullptr) return MMSYSERR_BADDEVICEID;
  std::unique_ptr<AlsaStream> stream;
  const MMRESULT rc = AlsaStream::open(d->pcm, format, std::move(callback), volume_of(device), stream);
  if (rc == MMSYSERR_NOERROR) handle = std::move(stream);
  return rc;
}

MMRESULT AlsaPlatform::wave_out_get_volume(int device, std::uint32_t& volume) {
  const auto* v = volume_of(device);
  if (v == nullptr) return MMSYSERR_BADDEVICEID;
  volume = *v;
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaPlatform::wave_out_set_volume(int device, std::uint32_t volume) {
  auto* v = volume_of(device);
  if (v == nullptr) return MMSYSERR_BADDEVICEID;
  *v = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaPlatform::mixer_caps(unsigned id, MIXERCAPS& caps) {
  if (id >= mixers_.size()) return MMSYSERR_BADDEVICEID;
  caps.szPname = mixers_[id].name;
  caps.cDestinations = AlsaMixer::kDestinations;
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaPlatform::mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) {
  if (id >= mixers_.size()) return MMSYSERR_BADDEVICEID;
  std::unique_ptr<AlsaMixer> mixer;
  const MMRESULT rc = AlsaMixer::open(mixers_[id].pcm, id, std::move(callback), mixer);
  if (rc == MMSYSERR_NOERROR) handle = std::move(mixer);
  return rc;
}

}  // namespace tessaran
