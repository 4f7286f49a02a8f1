#include "audio/Audio.h"
#include "audio/wave_file.h"

namespace tessaran {

TPlayer::TPlayer(TAudio& owner) : TAudioSettings(owner) {}

TPlayer::~TPlayer() = default;

void TPlayer::SetWaveOutError(const std::string& Prefix, MMRESULT code) {
  const std::string text = mm_error_text(code).substr(0, 255);
  FAudio.ErrorMessage = text.empty() ? Prefix : Prefix + " " + text;
}

bool TPlayer::OpenDevice() {
  if (DeviceOpen) return true;
  ForwardIndex = 0;
  ActiveBuffers = 0;
  FinishedPlaying = false;
  StreamDone = true;
  // ReturnIndex runs one ahead of the slot expected back, so that the two indices meet exactly
  // when the last buffer written has come back.
  ReturnIndex = 1;
  OpenCount = OpenCount + 1;
  const MMRESULT rc =
      pWaveFmt == nullptr
          ? MMSYSERR_INVALPARAM
          : FAudio.platform_.open_wave_out(FAudio.FDeviceID, *pWaveFmt,
                                           [this](unsigned msg, WAVEHDR* hdr) { WaveOutProc(msg, hdr); }, WaveOut);
  if (rc != MMSYSERR_NOERROR) {
    WaveOut.reset();
    SetWaveOutError("Could not open the output device for playing: ", rc);
    return false;
  }
  DeviceOpen = true;
  ResetHeaders();
  return true;
}

bool TPlayer::CloseDevice() {
  if (!DeviceOpen) {
    FAudio.ErrorMessage = "Player already closed";
    return false;
  }
  ++CloseAttempts;
  for (int i = 0; i < kRingBuffers; ++i) {
    const MMRESULT rc = WaveOut->unprepare_header(*pWaveHeader[i]);
    if (rc != MMSYSERR_NOERROR) {
      SetWaveOutError("Error unpreparing header for playing: ", rc);
      return false;
    }
  }
  const MMRESULT rc = WaveOut->close();
  if (rc != MMSYSERR_NOERROR) {
    SetWaveOutError("Error closing output device: ", rc);
    return false;
  }
  WaveOut.reset();
  DeviceOpen = false;
  ReallocateIfPending();
  if (FPlayFile && !PlayStream) {
    SetChannels(FOldChannels);
    SetSampleRate(FOldSPS);
    SetBitsPerSample(FOldBPS);
    FPlayFile = false;
  }
  if (FAudio.OnPlayed) FAudio.OnPlayed(*this);
  return true;
}

void TPlayer::post_close() {
  // Dropped when new data arrived in the meantime (a Play right after the end reset the flag).
  post_request(OpenCount, [this] {
    if (FinishedPlaying) CloseDevice();
  });
}

void TPlayer::FinishIfDrained() {
  // Main thread: the stream has run out and no buffer is with the device any more, so no
  // callback will come to close it.
  if (StreamDone && ActiveBuffers == 0 && DeviceOpen && !FinishedPlaying.exchange(true)) CloseDevice();
}

bool TPlayer::CreatePlayStream() {
  const std::filesystem::path path = PlayFolder.empty() ? std::filesystem::path("PLAY.TMP") : PlayFolder / "PLAY.TMP";
  auto stream = std::make_unique<std::fstream>(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!*stream) {
    FAudio.ErrorMessage = "Could not create the play file " + path.string();
    return false;
  }
  PlayStream = std::move(stream);
  StreamDone = false;
  FinishedPlaying = false;
  // Requests of the playback that ran dry belong to it alone: a refill still on its way would
  // otherwise run for the new stream, as if its buffer were free.
  OpenCount = OpenCount + 1;
  return true;
}

std::uint32_t TPlayer::AddNextOutBuffer() {
  if (!PlayStream) {
    FinishIfDrained();
    return 0;
  }
  // Every buffer is with the device: the slot at ForwardIndex is still queued, and reading into
  // it would overwrite bytes not yet played.
  if (ActiveBuffers >= kRingBuffers) return 0;
  const std::int32_t slot = ForwardIndex;
  std::fstream& s = *PlayStream;
  char* data = reinterpret_cast<char*>(pWaveBuffer[slot]);
  s.clear();
  s.seekg(ReadPlayStreamPos);
  s.read(data, WaveBufSize);
  auto got = static_cast<std::uint32_t>(s.gcount());
  if (got == 0 && FNoOfRepeats > 0) {
    --FNoOfRepeats;
    ReadPlayStreamPos = 0;
    s.clear();
    s.seekg(0);
    s.read(data, WaveBufSize);
    got = static_cast<std::uint32_t>(s.gcount());
  }
  ReadPlayStreamPos += static_cast<std::int32_t>(got);
  s.clear();
  if (got == 0) {
    PlayStream.reset();
    StreamDone = true;
    FinishIfDrained();
    return 0;
  }
  WAVEHDR& hdr = *pWaveHeader[slot];
  hdr.dwBufferLength = got;
  hdr.dwLoops = 0;
  MMRESULT rc = WaveOut->prepare_header(hdr);
  if (rc != MMSYSERR_NOERROR) {
    SetWaveOutError("", rc);
    return got;
  }
  // Counted before the write: a short buffer may come back before write() returns.
  ForwardIndex = (slot + 1) % kRingBuffers;
  ++ActiveBuffers;
  rc = WaveOut->write(hdr);
  if (rc != MMSYSERR_NOERROR) {
    ForwardIndex = slot;
    --ActiveBuffers;
    SetWaveOutError("", rc);
  } else {
    ++WritesDone;
  }
  return got;
}

void TPlayer::QueueFreeBuffers() {
  const unsigned writes = WritesDone;
  for (std::int32_t n = kRingBuffers - ActiveBuffers; n > 0 && DeviceOpen; --n) AddNextOutBuffer();
  // The device refused every buffer: none will come back to close it, so the playback ends here.
  if (DeviceOpen && WritesDone == writes && ActiveBuffers == 0 && !FinishedPlaying.exchange(true)) {
    PlayStream.reset();
    StreamDone = true;
    CloseDevice();
  }
}

void TPlayer::WaveOutProc(unsigned uMsg, WAVEHDR* /*hdr*/) {
  if (uMsg == MM_WOM_OPEN) {
    Active = true;
    return;
  }
  if (uMsg == MM_WOM_CLOSE) {
    Active = false;
    return;
  }
  if (uMsg != MM_WOM_DONE || !Active) return;
  ReturnIndex = (ReturnIndex + 1) % kRingBuffers;
  // The end is the last buffer back after the main thread found the stream exhausted. (Where
  // the ring indices merely meet, a buffer may have come back before the main thread queued
  // the next one.) Both sides check after their own change, so one of them sees the end.
  const std::int32_t remaining = --ActiveBuffers;
  if (remaining > 0 || !StreamDone) {
    if (FAudio.OnBufferPlayed) FAudio.OnBufferPlayed(*this);
    post_request(OpenCount, [this] { AddNextOutBuffer(); });
  } else if (!FinishedPlaying.exchange(true)) {
    post_close();
  }
}

void TPlayer::AwaitPendingClose() {
  // The last buffer of an earlier playback is back and its close request is on its way: let it
  // close the device first, so that new data is not queued to a device about to close.
  if (DeviceOpen && !PlayStream && FinishedPlaying) FAudio.wait_until([this] { return !DeviceOpen; });
}

void TPlayer::Play(std::istream* LP, std::istream* RP, std::uint16_t NoOfRepeats) {
  if (LP == nullptr || stream_size(*LP) == 0) return;
  AwaitPendingClose();
  if (!OpenDevice()) return;
  if (PlayStream) {
    PlayStream->clear();
    PlayStream->seekp(0, std::ios::end);
  } else {
    if (!CreatePlayStream()) {
      QueueFreeBuffers();
      return;
    }
    FNoOfRepeats = NoOfRepeats;
    ReadPlayStreamPos = 0;
  }
  if (FChannels == TChannels::Stereo && RP != nullptr && stream_size(*RP) == stream_size(*LP))
    interleave_streams(*LP, *RP, FBPS == TBPS::_16, *PlayStream);
  else
    copy_stream(*LP, *PlayStream);
  PlayStream->flush();
  if (ReadPlayStreamPos == 0) QueueFreeBuffers();
}

void TPlayer::Stop() {
  if (!DeviceOpen) {
    FAudio.ErrorMessage = "Player already closed";
    return;
  }
  if (PlayStream) {
    PlayStream.reset();
    FAudio.ErrorMessage.clear();
  }
  StreamDone = true;
  if (ActiveBuffers == 0 && !FinishedPlaying.exchange(true)) {
    CloseDevice();  // nothing queued, so nothing would come back to close it
    return;
  }
  if (FinishedPlaying || WaveOut->reset() == MMSYSERR_NOERROR) {
    const unsigned attempts = CloseAttempts;
    FAudio.wait_until([this, attempts] { return !Active || CloseAttempts != attempts; });
    if (DeviceOpen && CloseAttempts == attempts) CloseDevice();
  } else {
    FAudio.ErrorMessage = "Error in waveOutReset";
  }
}

void TPlayer::Pause() {
  if (DeviceOpen) WaveOut->pause();
}

void TPlayer::Reset() {
  if (DeviceOpen) WaveOut->reset();
}

void TPlayer::Restart() {
  if (DeviceOpen) WaveOut->restart();
}

void TPlayer::BreakLoop() {
  if (DeviceOpen) WaveOut->break_loop();
}

void TPlayer::GetVolume(std::uint16_t& LeftVolume, std::uint16_t& RightVolume) {
  std::uint32_t volume = 0;
  const MMRESULT rc = FAudio.platform_.wave_out_get_volume(FAudio.FDeviceID, volume);
  if (rc != MMSYSERR_NOERROR) {
    SetWaveOutError("", rc);
    volume = 0;
  }
  LeftVolume = static_cast<std::uint16_t>(volume & 0xFFFF);
  RightVolume = static_cast<std::uint16_t>(volume >> 16);
}

void TPlayer::SetVolume(std::uint16_t LeftVolume, std::uint16_t RightVolume) {
  const std::uint32_t volume = static_cast<std::uint32_t>(RightVolume) << 16 | LeftVolume;
  const MMRESULT rc = FAudio.platform_.wave_out_set_volume(FAudio.FDeviceID, volume);
  if (rc != MMSYSERR_NOERROR) SetWaveOutError("", rc);
}

}  // namespace tessaran
