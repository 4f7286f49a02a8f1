// First part of tessaran-demo: one correlation of a made-up block. Sensor B hears sensor A's noise 600
// samples (100 ms at 6000 Hz) later, as if the leak were nearer to A. The samples go through the
// recorder's byte-stream format and the real block step, so the output shows the whole chain:
// peak index 7592, delay -100.0 ms and a clear (red) quality.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "dsp/correlation.h"
#include "dsp/display.h"
#include "dsp/quality.h"
#include "dsp/signal_data.h"
#include "dsp/spectra.h"

#include "cli/block_demo.h"

namespace {

using tessaran::kBlockLen;
using tessaran::kStreamSkipBytes;

constexpr int kDelaySamples = 600;

// Deterministic noise, roughly uniform over ±4000 raw units (xorshift32).
std::vector<std::int16_t> make_noise(int count) {
  std::vector<std::int16_t> noise(count);
  std::uint32_t x = 2463534242u;
  for (auto& v : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<std::int16_t>(static_cast<int>(x % 8001) - 4000);
  }
  return noise;
}

// A recorder stream: the 25 samples the block input skips, then the samples, 16-bit
// little-endian.
std::vector<std::uint8_t> to_stream(const std::int16_t* samples, int count) {
  std::vector<std::uint8_t> bytes(kStreamSkipBytes, 0);
  for (int i = 0; i < count; ++i) {
    const auto u = static_cast<std::uint16_t>(samples[i]);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

std::string one_decimal(float value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  return std::string(buf, res.ptr);
}

}  // namespace

int run_block_demo() {
  // source[t] reaches B at t and A at t − 600: B[t] = A[t − 600].
  const std::vector<std::int16_t> source = make_noise(kBlockLen + kDelaySamples);
  const std::vector<std::uint8_t> stream_a = to_stream(source.data() + kDelaySamples, kBlockLen);
  const std::vector<std::uint8_t> stream_b = to_stream(source.data(), kBlockLen);

  // The signal data is a few megabytes: keep it off the stack.
  auto signal = std::make_unique<tessaran::SignalData>();
  tessaran::CorrelationState corr;
  tessaran::Statistics stats;
  tessaran::LanguageTable lang;
  tessaran::NullDisplay display;
  corr.filter_li = 1;
  corr.filter_re = signal->sample_rate / 2;

  tessaran::reset_statistics(*signal, stats);
  tessaran::process_block(*signal, stream_a, stream_b, lang, display);
  signal->data_valid = true;
  signal->no_result = false;
  tessaran::correlation_core(*signal, corr, stats, display);

  const float delay =
      tessaran::index_delay(corr.peak_index, signal->centre_index, signal->sample_rate);
  const tessaran::QualityPanel quality = tessaran::get_quality(*signal, stats, lang, "00:00:00", 0);
  std::printf("Sensor B hears sensor A's noise %d samples later (%d Hz, block of %d samples)\n",
              kDelaySamples, signal->sample_rate, signal->block_len);
  std::printf("Peak index: %d\n", corr.peak_index);
  std::printf("Delay: %s ms\n", one_decimal(delay).c_str());
  std::printf("Quality: %d of 100 (%s lamp)\n", static_cast<int>(quality.q), quality.lamp.c_str());
  return 0;
}
