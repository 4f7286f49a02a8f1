#pragma once
// Recordings in any format libsndfile writes, made by the tests themselves.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaran::testing {

// Channels of equal length, full scale ±1, interleaved into a file of format (SF_FORMAT_WAV |
// SF_FORMAT_PCM_24, …). Throws std::runtime_error when libsndfile refuses.
inline void write_sound_file(const std::filesystem::path& path,
                             const std::vector<std::vector<float>>& channels, int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("libsndfile cannot write " + path.string() + ": " + sf_strerror(nullptr));
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  std::vector<float> interleaved(frames * channels.size());
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
  }
  const sf_count_t written = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  if (written != static_cast<sf_count_t>(frames)) throw std::runtime_error("short write of " + path.string());
}

// 16-bit samples as floats of full scale ±1.
inline std::vector<float> as_float(const std::vector<std::int16_t>& samples) {
  std::vector<float> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0f;
  return out;
}

}  // namespace tessaran::testing
