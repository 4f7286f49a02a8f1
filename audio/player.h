#pragma once
// Wave output: the data to play is queued in the file "PLAY.TMP" and read from it into a ring of
// four buffers; the service thread reports each played buffer and the main thread refills it,
// repeats the stream on request and closes the device at the end (TAudio::OnPlayed).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>

#include "audio/audio_settings.h"
#include "audio/platform/audio_platform.h"

namespace tessaran {

class TPlayer : public TAudioSettings {
 public:
  // Plays LP (interleaved with RP when the player is stereo and RP has LP's size), NoOfRepeats
  // more times after the first. While playing, new data is appended to the queue.
  void Play(std::istream* LP, std::istream* RP, std::uint16_t NoOfRepeats);
  // Plays the samples of a PCM wave file in the file's format; the format before is restored
  // when playback ends.
  bool PlayFile(const std::string& FileName, std::uint16_t NoOfRepeats);
  // Discards what is not yet queued, takes the queued buffers back and closes the device.
  void Stop();
  void Pause();
  void Reset();
  void Restart();
  void BreakLoop();
  void SetVolume(std::uint16_t LeftVolume, std::uint16_t RightVolume);
  void GetVolume(std::uint16_t& LeftVolume, std::uint16_t& RightVolume);

  // Folder of "PLAY.TMP"; empty means the current directory.
  std::filesystem::path PlayFolder;

  bool playing_file() const { return FPlayFile; }
  std::int32_t active_buffers() const { return ActiveBuffers; }

 private:
  friend class TAudio;
  explicit TPlayer(TAudio& owner);
  ~TPlayer();

  bool OpenDevice();
  bool CloseDevice();
  std::uint32_t AddNextOutBuffer();
  void WaveOutProc(unsigned uMsg, WAVEHDR* hdr);
  void SetWaveOutError(const std::string& Prefix, MMRESULT code);
  bool CreatePlayStream();
  // Queues as many buffers as the ring has free; closes the device when none could be queued.
  void QueueFreeBuffers();
  void AwaitPendingClose();
  bool ApplyFileFormat(TChannels channels, std::uint16_t sample_rate, TBPS bps);
  void RestoreFormat();
  void post_close();
  void FinishIfDrained();

  std::unique_ptr<WaveOutDevice> WaveOut;
  std::uint16_t FNoOfRepeats = 0;
  std::int32_t ReadPlayStreamPos = 0;
  std::unique_ptr<std::fstream> PlayStream;
  bool FPlayFile = false;
  TChannels FOldChannels = TChannels::Mono;
  TBPS FOldBPS = TBPS::_8;
  std::uint16_t FOldSPS = 11025;
  std::atomic<bool> FinishedPlaying{false};  // the close is decided (once per playback)
  std::atomic<bool> StreamDone{true};        // the play stream is exhausted or discarded
  unsigned CloseAttempts = 0;  // lets Stop see that its close request has run
  unsigned WritesDone = 0;
};

}  // namespace tessaran
