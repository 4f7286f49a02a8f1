#pragma once
// Generated recordings and their analysis setup, shared by the tables of bench_accuracy.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "audio/sim/interference.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"

namespace tessaran::bench {

inline constexpr int kRate = 6000;

// `frames` samples per channel of the simulated sensors as a recording's two streams.
inline Recording recording_of(const SimConfig& config, std::size_t frames) {
  const SensorRecording r = render_recording(config, kRate, frames, 1);
  Recording rec;
  rec.files = {"generated"};
  rec.sample_rate = kRate;
  rec.file_rate = kRate;
  rec.frames = r.a.size();
  rec.stream_a.reserve(2 * frames);
  rec.stream_b.reserve(2 * frames);
  for (std::size_t i = 0; i < r.a.size(); ++i) {
    for (auto [stream, v] : {std::pair{&rec.stream_a, r.a[i]}, std::pair{&rec.stream_b, r.b[i]}}) {
      const auto u = static_cast<std::uint16_t>(v);
      stream->push_back(static_cast<std::uint8_t>(u & 0xFF));
      stream->push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return rec;
}

inline CorrelateSetup setup_of(const SimConfig& config, const char* method) {
  CorrelateSetup setup;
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

}  // namespace tessaran::bench
