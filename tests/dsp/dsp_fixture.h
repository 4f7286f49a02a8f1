#pragma once
// Shared helpers of the signal-processing tests: recorder streams, test noise, and a display
// that records what the core asked it to draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"

namespace tessaran::testing {

// Deterministic noise in ±amplitude raw units (xorshift32).
inline std::vector<std::int16_t> noise(int count, int amplitude = 4000, std::uint32_t seed = 7) {
  std::vector<std::int16_t> out(count);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& v : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<std::int16_t>(static_cast<int>(x % (2 * amplitude + 1)) - amplitude);
  }
  return out;
}

// A recorder stream: 50 skipped bytes, then the samples as 16-bit little-endian.
inline std::vector<std::uint8_t> stream_of(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes(50, 0xEE);
  for (std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

class RecordingDisplay : public Display {
 public:
  std::vector<std::string> calls;
  int level_a = -1;
  int level_b = -1;
  std::string fli, fre, status;
  std::vector<std::string> thumbnail_labels = std::vector<std::string>(11);
  int marked = 0;

  void draw_time_signals() override { calls.push_back("time"); }
  void draw_spectrum(int slot) override { calls.push_back("spectrum" + std::to_string(slot)); }
  void draw_correlation(int slot) override { calls.push_back("corr" + std::to_string(slot)); }
  void draw_history_3d() override { calls.push_back("history3d"); }
  void draw_history_2d() override { calls.push_back("history2d"); }
  void draw_thumbnail(int k) override { calls.push_back("thumb" + std::to_string(k)); }
  void show_status_message(const std::string& text) override {
    calls.push_back("status");
    status = text;
  }
  void restore_status_bar() override { calls.push_back("status_normal"); }
  void update_main_buttons() override { calls.push_back("buttons"); }
  void show_band_labels(const std::string& li, const std::string& re) override {
    fli = li;
    fre = re;
  }
  void set_hydro_checked(bool checked) override {
    calls.push_back(checked ? "hydro_on" : "hydro_off");
  }
  void show_levels(int a, int b) override {
    level_a = a;
    level_b = b;
  }
  void show_quality(const QualityPanel&) override { calls.push_back("quality"); }
  void begin_analysis() override { calls.push_back("begin_analysis"); }
  void show_thumbnail_label(int k, const std::string& text) override {
    thumbnail_labels.at(k) = text;
  }
  void mark_best_band(int k) override { marked = k; }
  void end_analysis() override { calls.push_back("end_analysis"); }
};

// The state a correlation works on, with the band reset to the whole range (1 … 3000 Hz).
struct DspState {
  std::unique_ptr<SignalData> s = std::make_unique<SignalData>();
  CorrelationState c;
  Statistics st;
  LanguageTable lang;
  RecordingDisplay display;
};

// Sensor signals of one block: the same noise at both sensors, B later than A by delay samples
// (negative: A later than B).
inline void make_delayed_pair(int delay, std::vector<std::int16_t>& a, std::vector<std::int16_t>& b,
                              std::uint32_t seed = 7) {
  const int lead = delay < 0 ? -delay : delay;
  const std::vector<std::int16_t> src = noise(kBlockLen + lead, 4000, seed);
  const std::int16_t* early = src.data() + lead;  // heard first
  const std::int16_t* late = src.data();          // the same noise, lead samples later
  a.assign(delay >= 0 ? early : late, (delay >= 0 ? early : late) + kBlockLen);
  b.assign(delay >= 0 ? late : early, (delay >= 0 ? late : early) + kBlockLen);
}

}  // namespace tessaran::testing
