#include "audio/sim/sim_platform.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "audio/sim/sim_devices.h"
#include "audio/sim/sim_mixer.h"

namespace tessaran {

namespace {

bool is_sim_device(int device) { return device == 0 || device < 0; }

// Initial mixer values: volumes at three quarters, the microphone muted, meters silent.
std::map<std::uint32_t, std::vector<std::uint32_t>> initial_controls() {
  std::map<std::uint32_t, std::vector<std::uint32_t>> controls;
  for (const SimMixerLine& line : sim_mixer_lines()) {
    if (line.volume_id) controls[line.volume_id].assign(line.channels, 0xC000);
    if (line.mute_id) controls[line.mute_id].assign(1, line.channels == 1 ? 1 : 0);
    if (line.meter_id) controls[line.meter_id].assign(line.channels, 0);
  }
  return controls;
}

WAVEINCAPS sim_in_caps() {
  WAVEINCAPS caps;
  caps.szPname = kSimDeviceName;
  caps.dwFormats = WAVE_FORMAT_ALL;
  caps.wChannels = 2;
  return caps;
}

}  // namespace

SimPlatform::SimPlatform(SimConfig config, SimMode mode)
    : mode_(mode), config_(std::move(config)), controls_(initial_controls()) {
  if (mode_ == SimMode::real_time) clock_ = std::thread([this] { run_clock(); });
}

SimPlatform::~SimPlatform() {
  if (clock_.joinable()) {
    {
      std::lock_guard lock(clock_mutex_);
      clock_quit_ = true;
    }
    clock_stop_.notify_all();
    clock_.join();
  }
}

void SimPlatform::run_clock() {
  // The service thread of real-time mode: every device advances by the frames its rate owes.
  std::unique_lock lock(clock_mutex_);
  while (!clock_stop_.wait_for(lock, std::chrono::milliseconds(10), [this] { return clock_quit_; })) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard devices(devices_mutex_);
    for (SimWaveIn* in : inputs_) in->advance_real_time(now);
    for (SimWaveOut* out : outputs_) out->advance_real_time(now);
  }
}

void SimPlatform::unregister(const void* device) {
  std::lock_guard lock(devices_mutex_);
  std::erase(inputs_, static_cast<const SimWaveIn*>(device));
  std::erase(outputs_, static_cast<const SimWaveOut*>(device));
  if (mixer_ == device) mixer_ = nullptr;
}

void* SimPlatform::global_alloc(std::size_t bytes) {
  if (faults_.check(SimOp::alloc) != MMSYSERR_NOERROR) return nullptr;
  return AudioPlatform::global_alloc(bytes);
}

MMRESULT SimPlatform::wave_in_caps(int device, WAVEINCAPS& caps) {
  if (!is_sim_device(device)) return MMSYSERR_BADDEVICEID;
  caps = sim_in_caps();
  caps.wChannels = static_cast<std::uint16_t>(input_channels_.load());
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::wave_out_caps(int device, WAVEOUTCAPS& caps) {
  if (MMRESULT rc = faults_.check(SimOp::out_caps)) return rc;
  if (!is_sim_device(device)) return MMSYSERR_BADDEVICEID;
  caps = WAVEOUTCAPS{};
  caps.szPname = kSimDeviceName;
  caps.dwFormats = WAVE_FORMAT_ALL;
  caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  caps.wChannels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                   std::unique_ptr<WaveInDevice>& handle) {
  if (MMRESULT rc = faults_.check(SimOp::open_in)) return rc;
  if (!is_sim_device(device)) return MMSYSERR_BADDEVICEID;
  if (vanished_) return MMSYSERR_NODRIVER;
  if (format.wFormatTag != 1 || format.nBlockAlign == 0 || format.nSamplesPerSec == 0 ||
      format.nChannels > input_channels_)
    return WAVERR_BADFORMAT;
  SensorScene scene;
  {
    std::lock_guard lock(config_mutex_);
    ++streams_opened_;
    scene = scene_factory_ ? scene_factory_(config_, format.nSamplesPerSec, streams_opened_)
                           : SensorScene(config_, format.nSamplesPerSec, streams_opened_);
  }
  auto in = std::make_unique<SimWaveIn>(*this, format, callback, std::move(scene));
  callback(MM_WIM_OPEN, nullptr);
  {
    std::lock_guard lock(devices_mutex_);
    inputs_.push_back(in.get());
  }
  handle = std::move(in);
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                                    std::unique_ptr<WaveOutDevice>& handle) {
  if (MMRESULT rc = faults_.check(SimOp::open_out)) return rc;
  if (!is_sim_device(device)) return MMSYSERR_BADDEVICEID;
  if (format.wFormatTag != 1 || format.nBlockAlign == 0 || format.nSamplesPerSec == 0) return WAVERR_BADFORMAT;
  {
    std::lock_guard lock(played_mutex_);
    played_.clear();
  }
  auto out = std::make_unique<SimWaveOut>(*this, format, callback);
  callback(MM_WOM_OPEN, nullptr);
  {
    std::lock_guard lock(devices_mutex_);
    outputs_.push_back(out.get());
  }
  handle = std::move(out);
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::wave_out_get_volume(int device, std::uint32_t& volume) {
  if (MMRESULT rc = faults_.check(SimOp::get_volume)) return rc;
  if (!is_sim_device(device)) return MMSYSERR_BADDEVICEID;
  volume = volume_;
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::wave_out_set_volume(int device, std::uint32_t volume) {
  if (MMRESULT rc = faults_.check(SimOp::set_volume)) return rc;
  if (!is_sim_device(device)) return MMSYSERR_BADDEVICEID;
  if (volume_controllable_) volume_ = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::mixer_caps(unsigned id, MIXERCAPS& caps) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  caps.szPname = kSimDeviceName;
  caps.cDestinations = 0;
  for (const SimMixerLine& line : sim_mixer_lines()) caps.cDestinations += line.source < 0 ? 1 : 0;
  return MMSYSERR_NOERROR;
}

MMRESULT SimPlatform::mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) {
  if (MMRESULT rc = faults_.check(SimOp::mixer_open)) return rc;
  if (id != 0) return MMSYSERR_BADDEVICEID;
  auto mixer = std::make_unique<SimMixer>(*this, std::move(callback));
  {
    std::lock_guard lock(devices_mutex_);
    mixer_ = mixer.get();
  }
  handle = std::move(mixer);
  return MMSYSERR_NOERROR;
}

void SimPlatform::set_config(const SimConfig& config) {
  std::lock_guard lock(config_mutex_);
  config_ = config;
}

void SimPlatform::set_scene_factory(SceneFactory factory) {
  std::lock_guard lock(config_mutex_);
  scene_factory_ = std::move(factory);
}

SimConfig SimPlatform::config() const {
  std::lock_guard lock(config_mutex_);
  return config_;
}

void SimPlatform::advance_samples(std::size_t frames) {
  std::lock_guard lock(devices_mutex_);
  for (SimWaveIn* in : inputs_) in->advance(frames);
  for (SimWaveOut* out : outputs_) out->advance(frames);
}

bool SimPlatform::complete_next_buffer() {
  std::size_t next = std::numeric_limits<std::size_t>::max();
  {
    std::lock_guard lock(devices_mutex_);
    for (SimWaveIn* in : inputs_) next = std::min(next, in->frames_to_next_buffer());
    for (SimWaveOut* out : outputs_) next = std::min(next, out->frames_to_next_buffer());
  }
  if (next == std::numeric_limits<std::size_t>::max()) return false;
  advance_samples(next);
  return true;
}

void SimPlatform::vanish() {
  vanished_ = true;
  std::lock_guard lock(devices_mutex_);
  for (SimWaveIn* in : inputs_) in->vanish();
}

void SimPlatform::reappear() { vanished_ = false; }

void SimPlatform::give_up_input(const std::string& why) {
  std::lock_guard lock(devices_mutex_);
  for (SimWaveIn* in : inputs_) in->give_up(why);
}

void SimPlatform::append_played(const std::uint8_t* data, std::size_t bytes, const WAVEFORMATEX& format) {
  const std::uint32_t volume = volume_;
  const std::uint32_t gains[2] = {volume & 0xFFFF, volume >> 16};
  std::lock_guard lock(played_mutex_);
  if (format.wBitsPerSample != 16) {
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::uint32_t g = gains[format.nChannels == 2 ? i % 2 : 0];
      played_.push_back(static_cast<std::uint8_t>(128 + (static_cast<int>(data[i]) - 128) * static_cast<int>(g) / 65535));
    }
    return;
  }
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const std::uint32_t g = gains[format.nChannels == 2 ? (i / 2) % 2 : 0];
    const auto s = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
    const auto v = static_cast<std::int16_t>(static_cast<std::int64_t>(s) * g / 65535);
    played_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    played_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
}

std::vector<std::uint8_t> SimPlatform::played() const {
  std::lock_guard lock(played_mutex_);
  return played_;
}

void SimPlatform::notify_mixer_change(std::uint32_t control_id) {
  std::lock_guard lock(devices_mutex_);
  if (mixer_ != nullptr) mixer_->notify(control_id);
}

void SimPlatform::set_control_values(std::uint32_t control_id, std::vector<std::uint32_t> values) {
  std::lock_guard lock(controls_mutex_);
  controls_[control_id] = std::move(values);
}

std::vector<std::uint32_t> SimPlatform::control_values(std::uint32_t control_id) const {
  std::lock_guard lock(controls_mutex_);
  const auto it = controls_.find(control_id);
  return it == controls_.end() ? std::vector<std::uint32_t>{} : it->second;
}

}  // namespace tessaran
