#pragma once
// Recordings of the simulated sensors run through the block step, and what a correlation pass
// located, for the tests of the weighted correlations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "audio/sim/interference.h"
#include "dsp/delay_estimate.h"
#include "dsp/spectra.h"
#include "dsp_fixture.h"
#include "pipe/sections.h"

namespace tessaran::testing {

inline constexpr int kRate = 6000;

// A recording of whole blocks (plus the 25 samples the block input skips).
inline SensorRecording record_blocks(const SimConfig& config, int blocks, std::uint64_t stream_seed = 1) {
  return render_recording(config, kRate, 25 + static_cast<std::size_t>(blocks) * kBlockLen, stream_seed);
}

// Block k of one channel as the recorder's stream (the 25 skipped samples are the stream's
// 50 skipped bytes).
inline std::vector<std::uint8_t> block_stream_of(const std::vector<std::int16_t>& samples, int k) {
  const auto first = samples.begin() + 25 + static_cast<std::ptrdiff_t>(k) * kBlockLen;
  return stream_of(std::vector<std::int16_t>(first, first + kBlockLen));
}

// Every block through the block step: levels, transform, spectra, averaging.
inline void feed(DspState& d, const SensorRecording& r) {
  const int blocks = static_cast<int>((r.a.size() - 25) / kBlockLen);
  for (int k = 0; k < blocks; ++k) {
    process_block(*d.s, block_stream_of(r.a, k), block_stream_of(r.b, k), d.lang, d.display);
    d.s->data_valid = true;
  }
}

inline std::vector<Tsection> sections_of(const SimConfig& config) {
  std::vector<Tsection> out;
  for (const SimSection& s : config.sections) {
    Tsection t;
    t.length = static_cast<float>(s.length);
    t.vel = static_cast<std::int32_t>(s.velocity);
    out.push_back(t);
  }
  return out;
}

// Travel time of the whole simulated pipe in samples.
inline double travel_samples(const SimConfig& config) {
  double t = 0.0;
  for (const SimSection& s : config.sections) t += s.length / s.velocity;
  return t * kRate;
}

// Distance from A of the last pass's peak, from its sub-sample delay.
inline std::optional<double> located_at(const DspState& d, const SimConfig& config) {
  if (!(d.s->fft_buf[d.c.peak_index].re > 0.0f)) return std::nullopt;
  const SubsamplePeak fine = subsample_peak(*d.s, d.c.peak_index);
  return distance_from_delay(sections_of(config), fine.delay_ms / 1000.0);
}

// Located: within max(1 m, 1 % of the pipe) of the leak.
inline bool located(const DspState& d, const SimConfig& config) {
  const auto x = located_at(d, config);
  return x && std::fabs(*x - config.leak_position) <= std::max(1.0, 0.01 * total_length(config));
}

}  // namespace tessaran::testing
