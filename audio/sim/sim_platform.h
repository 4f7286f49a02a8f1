#pragma once
// Simulated sensors: one stereo input device whose left and right channels are sensor A and B
// hearing the leak of a SimConfig, one output device that keeps what it played, and a mixer
// with a few lines. In stepped mode buffers complete only when the caller advances the clock,
// on the caller's thread; in real-time mode a service thread advances it at the sample rate.
// The device callbacks (and so OnRecord) run while the simulation holds its locks: they must
// not call back into the simulation.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/platform/audio_platform.h"
#include "audio/sim/sensor_scene.h"
#include "audio/sim/sim_config.h"
#include "audio/sim/sim_faults.h"

namespace tessaran {

class SimWaveIn;
class SimWaveOut;
class SimMixer;

enum class SimMode { stepped, real_time };

inline constexpr const char* kSimDeviceName = "Simulated sensors";

class SimPlatform : public AudioPlatform {
 public:
  explicit SimPlatform(SimConfig config = {}, SimMode mode = SimMode::stepped);
  ~SimPlatform() override;
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  // One device in each direction: number 0, or -1 for the default.
  unsigned wave_in_count() override { return 1; }
  unsigned wave_out_count() override { return 1; }
  MMRESULT wave_in_caps(int device, WAVEINCAPS& caps) override;
  MMRESULT wave_out_caps(int device, WAVEOUTCAPS& caps) override;
  MMRESULT open_wave_in(int device, const WAVEFORMATEX& format, WaveCallback callback,
                        std::unique_ptr<WaveInDevice>& handle) override;
  MMRESULT open_wave_out(int device, const WAVEFORMATEX& format, WaveCallback callback,
                         std::unique_ptr<WaveOutDevice>& handle) override;
  MMRESULT wave_out_get_volume(int device, std::uint32_t& volume) override;
  MMRESULT wave_out_set_volume(int device, std::uint32_t volume) override;
  unsigned mixer_count() override { return 1; }
  MMRESULT mixer_caps(unsigned id, MIXERCAPS& caps) override;
  MMRESULT mixer_open(unsigned id, MixerCallback callback, std::unique_ptr<MixerDevice>& handle) override;
  void* global_alloc(std::size_t bytes) override;

  // The signals of recordings opened from now on.
  void set_config(const SimConfig& config);
  SimConfig config() const;
  // Builds the scene of each recording opened from now on (sample rate of the recording,
  // number of the recording); the default is SensorScene(config, rate, number). Interferences
  // and test signals come in here.
  using SceneFactory = std::function<SensorScene(const SimConfig& config, double sample_rate, std::uint64_t stream)>;
  void set_scene_factory(SceneFactory factory);

  // Stepped clock: every running device moves on by `frames` frames of its own rate; buffers
  // that fill up (input) or finish playing (output) come back through their callbacks on this
  // thread.
  void advance_samples(std::size_t frames);
  // Advances exactly until the next queued buffer completes; false when no running device has
  // one queued.
  bool complete_next_buffer();

  SimFaults& faults() { return faults_; }
  // The input device is unplugged: the buffer being filled comes back with what it holds, the
  // rest come back empty on reset, and every new buffer or open fails with MMSYSERR_NODRIVER.
  void vanish();
  void reappear();
  // The open input device gives up as a sound card does whose overrun cannot be recovered:
  // its fault() says `why`, every queued buffer comes back and no new one is taken.
  void give_up_input(const std::string& why);
  // A sound card with one input channel (1) or the stereo pair of sensors (2, the default).
  void set_input_channels(unsigned channels) { input_channels_ = channels; }
  // The next input buffer to complete comes back with 0 bytes recorded.
  void return_next_buffer_empty() { empty_next_ = true; }

  // Output: the bytes played since the output device was last opened, after the volume.
  std::vector<std::uint8_t> played() const;
  // A driver that accepts a volume but ignores it.
  void set_volume_controllable(bool controllable) { volume_controllable_ = controllable; }

  // Mixer: a change of a control as the mixer service reports it (wParam = the mixer handle).
  void notify_mixer_change(std::uint32_t control_id);
  // Current values of a mixer control (for example a peak meter that a test sets).
  void set_control_values(std::uint32_t control_id, std::vector<std::uint32_t> values);
  std::vector<std::uint32_t> control_values(std::uint32_t control_id) const;
  static constexpr std::uint32_t kMixerHandle = 0x5A17;

 private:
  friend class SimWaveIn;
  friend class SimWaveOut;
  friend class SimMixer;

  void unregister(const void* device);
  bool take_empty_next() { return empty_next_.exchange(false); }
  void append_played(const std::uint8_t* data, std::size_t bytes, const WAVEFORMATEX& format);
  void run_clock();

  SimMode mode_;
  SimFaults faults_;
  mutable std::mutex config_mutex_;
  SimConfig config_;
  SceneFactory scene_factory_;
  std::uint64_t streams_opened_ = 0;

  // Registry of open devices; the clock holds this lock while it advances them.
  std::mutex devices_mutex_;
  std::vector<SimWaveIn*> inputs_;
  std::vector<SimWaveOut*> outputs_;
  SimMixer* mixer_ = nullptr;

  std::atomic<bool> vanished_{false};
  std::atomic<bool> empty_next_{false};
  std::atomic<unsigned> input_channels_{2};
  std::atomic<bool> volume_controllable_{true};
  std::atomic<std::uint32_t> volume_{0xFFFFFFFF};
  mutable std::mutex played_mutex_;
  std::vector<std::uint8_t> played_;
  mutable std::mutex controls_mutex_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> controls_;

  std::mutex clock_mutex_;
  std::condition_variable clock_stop_;
  bool clock_quit_ = false;
  std::thread clock_;
};

}  // namespace tessaran
