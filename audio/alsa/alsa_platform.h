#pragma once
// The sound card through libasound. Device numbers 0.. are the capture (input) and playback
// (output) PCMs found on the cards; -1 is ALSA's "default". Capture opens the card itself
// ("hw") at one of its own rates and converts here; a card that offers none of the usual rates
// is opened through "plughw" (ALSA's conversion, without an anti-alias filter), and its name
// says so. Playback goes through "plughw". Mixers are the cards' simple mixer elements.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/platform/audio_platform.h"

namespace tessaran {

class CaptureHub;

struct AlsaDevice {
  AlsaDevice(std::string pcm_, std::string name_, std::string fallback_ = {}, unsigned channels_ = 0)
      : pcm(std::move(pcm_)), name(std::move(name_)), fallback(std::move(fallback_)), channels(channels_) {}
  std::string pcm;   // ALSA name to open, e.g. "hw:0,0"; for a mixer the control, e.g. "hw:0"
  std::string name;  // shown to the operator: card name (long name): PCM name
  std::string fallback;   // capture: opened instead when `pcm` offers no usual rate
  unsigned channels = 0;  // capture channels of the card; 0 = not known (the card was busy)
};

// The text a device's name ends with when ALSA's own rate conversion is used.
inline constexpr const char* kPlugFallbackNote = " [ALSA rate conversion, no anti-alias filter]";
// The rate the device list judges a capture device by: the measurement's.
inline constexpr unsigned kMeasurementRate = 6000;

class AlsaPlatform : public AudioPlatform {
 public:
  // The devices of every card of this machine.
  AlsaPlatform();
  // Given devices, for example ALSA's "null" PCM.
  AlsaPlatform(std::vector<AlsaDevice> capture, std::vector<AlsaDevice> playback, std::vector<AlsaDevice> mixers);

  unsigned wave_in_count() override { return static_cast<unsigned>(capture_.size()); }
  unsigned wave_out_count() override { return static_cast<unsigned>(playback_.size()); }
  // MMSYSERR_NODRIVER for a card that went away during a recording and is still gone.
  MMRESULT wave_in_caps(int device, WAVEINCAPS& caps) override;
  MMRESULT wave_out_caps(int device, WAVEOUTCAPS& caps) override;
  // Recorders of the same device share one open capture (a "hw" device opens only once): the
  // analysis and the parallel recording of a measurement both record the card.
  MMRESULT open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                        std::unique_ptr<WaveInDevice>& handle) override;
  MMRESULT open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOutDevice>& handle) override;
  // A volume in software, applied to what this program plays on that device.
  MMRESULT wave_out_get_volume(int device, std::uint32_t& volume) override;
  MMRESULT wave_out_set_volume(int device, std::uint32_t volume) override;
  unsigned mixer_count() override { return static_cast<unsigned>(mixers_.size()); }
  MMRESULT mixer_caps(unsigned id, MIXERCAPS& caps) override;
  MMRESULT mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) override;

  static std::vector<AlsaDevice> find_pcms(bool capture);
  // A capture device as the list shows it, from a look at the PCM: its channels, and whether
  // ALSA's conversion must be used (then a "hw:C,D" device becomes "plughw:C,D").
  static AlsaDevice describe_capture(const std::string& pcm, const std::string& name);
  static std::vector<AlsaDevice> find_mixers();

 private:
  const AlsaDevice* pcm_of(const std::vector<AlsaDevice>& list, int device) const;
  std::atomic<std::uint32_t>* volume_of(int device);
  bool gone(const std::string& pcm);

  std::mutex capture_mutex_;
  std::map<std::string, std::weak_ptr<CaptureHub>> hubs_;  // open captures by PCM name
  std::set<std::string> gone_;  // PCMs whose capture failed: the device may be gone

  std::vector<AlsaDevice> capture_, playback_, mixers_;
  AlsaDevice default_{"default", "ALSA default device"};
  std::array<std::atomic<std::uint32_t>, 11> volumes_;  // devices -1..9
};

}  // namespace tessaran
