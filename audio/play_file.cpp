#include <vector>

#include "audio/Audio.h"
#include "audio/wave_file.h"

namespace tessaran {

void TPlayer::RestoreFormat() {
  SetChannels(FOldChannels);
  SetSampleRate(FOldSPS);
  SetBitsPerSample(FOldBPS);
  FPlayFile = false;
}

bool TPlayer::ApplyFileFormat(TChannels channels, std::uint16_t sample_rate, TBPS bps) {
  // A file still playing keeps its format until it has closed.
  const auto file_closed = [this] { return FAudio.wait_until([this] { return !FPlayFile; }); };
  if (channels != FChannels) {
    if (!file_closed()) return false;
    SetChannels(channels);
  }
  if (sample_rate != FSPS) {
    if (!file_closed()) return false;
    SetSampleRate(sample_rate);
  }
  if (bps != FBPS) {
    if (!file_closed()) return false;
    SetBitsPerSample(bps);
  }
  return true;
}

bool TPlayer::PlayFile(const std::string& FileName, std::uint16_t NoOfRepeats) {
  if (FileName.empty()) return false;
  std::ifstream PlayFileStream(FileName, std::ios::binary);
  if (!PlayFileStream) {
    FAudio.ErrorMessage = "Could not open the file " + FileName;
    return false;
  }
  // The whole header is read before anything changes, so that a damaged file leaves the
  // format as it was.
  const std::optional<PlayFileFormat> header = read_play_file_header(PlayFileStream);
  if (!header) {
    FAudio.ErrorMessage = "No data chunk in the wave file " + FileName;
    return false;
  }
  AwaitPendingClose();
  if (!PlayStream) {
    FOldChannels = FChannels;
    FOldSPS = FSPS;
    FOldBPS = FBPS;
  }
  const TChannels channels = header->channels == 2 ? TChannels::Stereo : TChannels::Mono;
  const TBPS bps = header->bits_per_sample < 9 ? TBPS::_8 : TBPS::_16;
  if (!ApplyFileFormat(channels, header->sample_rate, bps)) {
    FAudio.ErrorMessage = "The player is still playing a file";
    return false;
  }
  FPlayFile = true;
  if (PlayStream) {
    PlayStream->clear();
    PlayStream->seekp(0, std::ios::end);
  } else {
    if (!OpenDevice()) {
      RestoreFormat();
      return false;
    }
    if (!CreatePlayStream()) {
      QueueFreeBuffers();  // closes the device again and restores the format
      return false;
    }
    FNoOfRepeats = NoOfRepeats;
    ReadPlayStreamPos = 0;
  }
  std::vector<char> chunk(65536);
  std::uint64_t left = header->data_size;
  while (left > 0) {
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, chunk.size()));
    PlayFileStream.read(chunk.data(), want);
    const std::streamsize got = PlayFileStream.gcount();
    if (got <= 0) break;  // the file holds less than its header claims: play what is there
    PlayStream->write(chunk.data(), got);
    left -= static_cast<std::uint64_t>(got);
  }
  PlayStream->flush();
  if (ReadPlayStreamPos == 0) QueueFreeBuffers();
  return true;
}

}  // namespace tessaran
