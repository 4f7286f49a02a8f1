#include <cstring>

#include "lang/Usprache.h"
#include "audio/Audio.h"
#include "audio/wave_file.h"

namespace tessaran {

TRecorder::TRecorder(TAudio& owner) : TAudioSettings(owner) {}

TRecorder::~TRecorder() = default;

void TRecorder::SetWaveInError(const std::string& Prefix, MMRESULT code) {
  const std::string text = mm_error_text(code).substr(0, 255);
  FAudio.ErrorMessage = text.empty() ? Prefix : Prefix + " " + text;
}

void TRecorder::SetNoSamples(std::uint16_t Value) {
  FAudio.FPlayer.change_no_samples(Value);
  change_no_samples(Value);
}

void TRecorder::SetSplitChannels(bool Value) { FSplit = FChannels == TChannels::Stereo && Value; }

void TRecorder::SetTrigLevel(std::uint16_t Value) { FTrigLevel = static_cast<std::int16_t>(Value); }

void TRecorder::Pause() {
  if (DeviceOpen) FPause = true;
}

void TRecorder::Restart() {
  if (DeviceOpen) FPause = false;
}

// A stereo recording from a device with one input channel would give sensor B a copy of
// sensor A: a correlation peak at zero delay that looks like a leak midway between the sensors.
bool TRecorder::RefuseMonoDevice() {
  WAVEINCAPS caps;
  if (pWaveFmt == nullptr || pWaveFmt->nChannels < 2 ||
      FAudio.platform_.wave_in_caps(FAudio.FDeviceID, caps) != MMSYSERR_NOERROR || caps.wChannels != 1)
    return false;
  const std::string text = FAudio.Texts != nullptr ? FAudio.Texts->lang_str(kTextMonoDevice) : std::string();
  FAudio.ErrorMessage = (text.empty() ? std::string(kMonoDeviceText) : text) + " (" + caps.szPname + ")";
  return true;
}

bool TRecorder::OpenDevice() {
  if (DeviceOpen) return true;
  if (RefuseMonoDevice()) return false;
  ForwardIndex = 0;
  ReturnIndex = 0;
  FailurePosted = false;
  OpenCount = OpenCount + 1;
  const MMRESULT rc =
      pWaveFmt == nullptr
          ? MMSYSERR_INVALPARAM
          : FAudio.platform_.open_wave_in(FAudio.FDeviceID, *pWaveFmt,
                                          [this](unsigned msg, WAVEHDR* hdr) { WaveInProc(msg, hdr); }, WaveIn);
  if (rc != MMSYSERR_NOERROR) {
    WaveIn.reset();
    CloseDevice();
    SetWaveInError("Could not open the input device for recording: ", rc);
    return false;
  }
  DeviceOpen = true;
  ResetHeaders();
  for (int i = 0; i < kRingBuffers; ++i) {
    const MMRESULT prc = WaveIn->prepare_header(*pWaveHeader[i]);
    if (prc != MMSYSERR_NOERROR) {
      CloseDevice();
      SetWaveInError("Error preparing header for recording: ", prc);
      return false;
    }
  }
  if (!AddNextInBuffer()) {
    FAudio.ErrorMessage = "Error adding next input buffer";
    return false;
  }
  return true;
}

bool TRecorder::AddNextInBuffer() {
  const std::int32_t slot = ForwardIndex;
  const MMRESULT rc = WaveIn ? WaveIn->add_buffer(*pWaveHeader[slot]) : MMSYSERR_INVALHANDLE;
  if (rc != MMSYSERR_NOERROR) {
    const std::string why = WaveIn ? WaveIn->fault() : std::string();
    Stop();
    if (why.empty())
      SetWaveInError("Error adding input buffer", rc);
    else
      FAudio.ErrorMessage = why;
    return false;
  }
  ForwardIndex = (slot + 1) % kRingBuffers;
  return true;
}

bool TRecorder::Start() {
  if (!OpenDevice()) return false;
  const MMRESULT rc = WaveIn->start();
  if (rc != MMSYSERR_NOERROR) {
    SetWaveInError("Error starting wave record: ", rc);
    CloseDevice();
    return false;
  }
  // One buffer went to the device with the open, the other three follow the start.
  for (int i = 1; i < kRingBuffers; ++i) {
    if (!AddNextInBuffer()) {
      FAudio.ErrorMessage = "Error adding next input buffer";
      return false;
    }
  }
  return true;
}

bool TRecorder::CloseDevice() {
  if (!DeviceOpen) {
    FAudio.ErrorMessage = "Recorder already closed";
    return true;
  }
  if (WaveIn->reset() != MMSYSERR_NOERROR) {
    FAudio.ErrorMessage = "Error in waveInReset";
    return false;
  }
  for (int i = 0; i < kRingBuffers; ++i) {
    const MMRESULT rc = WaveIn->unprepare_header(*pWaveHeader[i]);
    if (rc != MMSYSERR_NOERROR) {
      SetWaveInError("Error in waveInUnprepareHeader", rc);
      return false;
    }
  }
  if (WaveIn->close() != MMSYSERR_NOERROR) {
    FAudio.ErrorMessage = "Error closing input device";
    return false;
  }
  LastOverruns = WaveIn->overruns();
  WaveIn.reset();
  DeviceOpen = false;
  ReallocateIfPending();
  return true;
}

std::uint32_t TRecorder::Overruns() const { return WaveIn ? WaveIn->overruns() : LastOverruns; }

void TRecorder::DeviceFailed() {
  const std::string why = WaveIn ? WaveIn->fault() : std::string();
  Stop();
  FAudio.ErrorMessage = why.empty() ? "The input device stopped delivering data" : why;
  if (FAudio.OnRecordError) FAudio.OnRecordError(*this);
}

bool TRecorder::Stop() {
  // Buffers that the reset returns are neither delivered nor queued again.
  Active = false;
  const bool closed = CloseDevice();
  CloseRecordFile();
  return closed;
}

void TRecorder::CloseRecordFile() {
  // Also a file whose appending was ended by an empty name is finished here, once the device
  // can no longer append to it.
  RecToFile = false;
  if (!RecStream) return;
  patch_wave_sizes(*RecStream);
  RecStream.reset();
}

bool TRecorder::TriggerCheck(const std::uint8_t* LP, std::uint16_t BufferSize) {
  if (FTriggered || BufferSize == 0) return FTriggered;
  const int level = FTrigLevel;
  if (pWaveFmt->wBitsPerSample == 16) {
    for (unsigned i = 0; i < BufferSize / 2u; ++i) {
      const auto sample = static_cast<std::int16_t>(LP[2 * i] | LP[2 * i + 1] << 8);
      if (sample >= level) {
        FTriggered = true;
        break;
      }
    }
  } else {
    for (unsigned i = 0; i < BufferSize; ++i) {
      if (static_cast<int>(LP[i]) >= level) {
        FTriggered = true;
        break;
      }
    }
  }
  return FTriggered;
}

void TRecorder::SplitBuffer(std::uint8_t* LP, std::uint8_t* RP, std::uint16_t& BufferSize) const {
  if (BufferSize == 0) return;
  // Only whole frames are split; a trailing partial frame is dropped, so that the byte count
  // handed on always matches the samples in LP and RP.
  const unsigned sample = pWaveFmt->wBitsPerSample == 16 ? 2 : 1;
  const unsigned frames = BufferSize / (2 * sample);
  for (unsigned f = 0; f < frames; ++f) {
    std::memmove(LP + f * sample, LP + 2 * f * sample, sample);
    std::memcpy(RP + f * sample, LP + (2 * f + 1) * sample, sample);
  }
  BufferSize = static_cast<std::uint16_t>(frames * sample);
}

void TRecorder::WaveInProc(unsigned uMsg, WAVEHDR* /*hdr*/) {
  if (uMsg == MM_WIM_OPEN) {
    Active = true;
    return;
  }
  if (uMsg == MM_WIM_CLOSE) {
    Active = false;
    return;
  }
  if (uMsg != MM_WIM_DATA || !Active) return;
  const std::int32_t slot = ReturnIndex % kRingBuffers;
  std::uint8_t* LP = pWaveBuffer[slot];
  std::uint8_t* RP = pExtraBuffer[slot];
  const auto recorded = static_cast<std::uint16_t>(pWaveHeader[slot]->dwBytesRecorded & 0xFFFF);
  std::uint16_t BufferSize = recorded;
  // Buffers come back in ring order, so the index moves on for an empty one too; otherwise
  // every later buffer would be read from the empty one's slot.
  ReturnIndex = (ReturnIndex + 1) % kRingBuffers;
  // An empty buffer is neither delivered nor queued again: that is how a reset drains the ring.
  // Outside a reset it means that the device gave up; without this the ring would run dry and
  // the recording would hang without a word.
  if (recorded == 0) {
    if (WaveIn && !WaveIn->fault().empty() && !FailurePosted.exchange(true))
      post_request(OpenCount, [this] { DeviceFailed(); });
    return;
  }
  if (!FPause && TriggerCheck(LP, BufferSize)) {
    if (RecToFile) RecStream->write(reinterpret_cast<const char*>(LP), BufferSize);
    if (FAudio.OnRecord) {
      if (FSplit && pWaveFmt->nChannels == 2) {
        SplitBuffer(LP, RP, BufferSize);
        FAudio.OnRecord(*this, LP, RP, BufferSize);
      } else {
        FAudio.OnRecord(*this, LP, nullptr, BufferSize);
      }
    }
  }
  // A buffer the device refuses stops the recorder: it failed by itself.
  post_request(OpenCount, [this] {
    if (!AddNextInBuffer() && FAudio.OnRecordError) FAudio.OnRecordError(*this);
  });
}

void TRecorder::RecordToFile(const std::string& FileName, std::istream* LP, std::istream* RP) {
  if (FileName.empty()) {
    RecToFile = false;
    return;
  }
  const WAVEFORMATEX format = current_format();
  if (LP != nullptr) {
    // A conversion of given streams: written through a file of its own, so that a recording
    // being appended by the device is not disturbed.
    std::fstream file(FileName, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file || !write_wave_header(file, format)) {
      FAudio.ErrorMessage = "Could not create the file " + FileName;
      return;
    }
    if (RP != nullptr && stream_size(*RP) == stream_size(*LP))
      interleave_streams(*LP, *RP, format.wBitsPerSample == 16, file);
    else
      copy_stream(*LP, file);
    patch_wave_sizes(file);
    return;
  }
  if (RecStream) {
    // The service thread may be appending to the open file; it is finished only by Stop.
    if (DeviceOpen) {
      FAudio.ErrorMessage = "Recorder already writes a file";
      return;
    }
    CloseRecordFile();
  }
  auto file = std::make_unique<std::fstream>(FileName, std::ios::in | std::ios::out | std::ios::trunc |
                                                           std::ios::binary);
  if (!*file || !write_wave_header(*file, format)) {
    FAudio.ErrorMessage = "Could not create the file " + FileName;
    return;
  }
  RecStream = std::move(file);
  RecToFile = true;
}

}  // namespace tessaran
