#pragma once
// Generated recordings and their analysis setup, shared by the tables of bench_accuracy.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "audio/sim/interference.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"

namespace tessaran::bench {

inline constexpr int kRate = 6000;

// Two sensors' 16-bit samples as a recording's two streams.
inline Recording recording_from(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  Recording rec;
  rec.files = {"generated"};
  rec.sample_rate = kRate;
  rec.file_rate = kRate;
  rec.frames = std::min(a.size(), b.size());
  rec.stream_a.reserve(2 * rec.frames);
  rec.stream_b.reserve(2 * rec.frames);
  for (std::size_t i = 0; i < rec.frames; ++i) {
    for (auto [stream, v] : {std::pair{&rec.stream_a, a[i]}, std::pair{&rec.stream_b, b[i]}}) {
      const auto u = static_cast<std::uint16_t>(v);
      stream->push_back(static_cast<std::uint8_t>(u & 0xFF));
      stream->push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return rec;
}

// `frames` samples per channel of the simulated sensors as a recording's two streams.
inline Recording recording_of(const SimConfig& config, std::size_t frames) {
  const SensorRecording r = render_recording(config, kRate, frames, 1);
  return recording_from(r.a, r.b);
}

// The leak's level (RMS at a sensor) for an SNR with the sensors' own noise at `noise_rms`:
// whatever the SNR, the recording fits 16 bits and only a case that asks for it clips.
inline double leak_level(double snr_db, double noise_rms) { return noise_rms * std::pow(10.0, snr_db / 20.0); }

// BENCH_ACCURACY_WEIGHTING=alike, inverse_power or leave_out: how the enhanced methods weigh
// loud blocks in every table (the analysis's default otherwise), to compare them.
inline BlockWeighting weighting_asked() {
  const char* w = std::getenv("BENCH_ACCURACY_WEIGHTING");
  const std::string name = w ? w : "";
  if (name == "alike") return BlockWeighting::alike;
  if (name == "leave_out") return BlockWeighting::leave_out;
  if (name == "inverse_power") return BlockWeighting::inverse_power;
  return CorrelateSetup{}.block_weighting;
}

inline CorrelateSetup setup_of(const SimConfig& config, const char* method) {
  static const BlockWeighting weighting = weighting_asked();
  CorrelateSetup setup;
  setup.block_weighting = weighting;
  setup.sample_rate = kRate;
  setup.method = method;
  for (const SimSection& s : config.sections) {
    Tsection t;
    t.length = static_cast<float>(s.length);
    t.vel = static_cast<std::int32_t>(s.velocity);
    t.man = true;
    setup.sections.push_back(t);
  }
  return setup;
}

// The harder table: 30-second recordings of quiet leaks (quiet_leaks.cpp).
void quiet_leak_table();
// What the field does: sensors of two makes, reversed wiring, two recorders, lorries, clipping,
// leaks at and beyond the ends, no leak, two leaks, pumps, dispersion (field_families.cpp).
void field_family_table();

}  // namespace tessaran::bench
