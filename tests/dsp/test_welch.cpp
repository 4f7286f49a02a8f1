// Welch's estimate for the enhanced weightings: the window in the block step (and not in the
// program's own blocks), what overlapping blocks are worth as independent averages, and the
// coherence threshold of independent noise against how often such noise really exceeds it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/correlation.h"
#include "dsp/weighting.h"
#include "dsp/welch.h"
#include "enhanced_fixture.h"

namespace tessaran {
namespace {

using testing::DspState;

// Every block of one recording at the given hop through the block step.
void feed_with_hop(DspState& d, const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                   int hop) {
  for (std::size_t at = 0, k = 0; at + kBlockLen <= a.size(); at += static_cast<std::size_t>(hop), ++k) {
    const auto piece = [&](const std::vector<std::int16_t>& x) {
      return testing::stream_of(std::vector<std::int16_t>(x.begin() + static_cast<std::ptrdiff_t>(at),
                                                          x.begin() + static_cast<std::ptrdiff_t>(at) + kBlockLen));
    };
    d.s->block_hop = k == 0 ? 0 : hop;
    process_block(*d.s, piece(a), piece(b), d.lang, d.display);
    d.s->data_valid = true;
  }
}

TEST(Welch, WindowOverlapAndEffectiveAverages) {
  // Hann: half a block apart the spectra correlate by 1/6; a whole block apart not at all.
  EXPECT_NEAR(window_overlap(window_hann, kBlockLen, kBlockLen / 2), 1.0 / 6.0, 1e-4);
  EXPECT_NEAR(window_overlap(window_hann, kBlockLen, 0), 1.0, 1e-9);
  EXPECT_EQ(window_overlap(window_hann, kBlockLen, kBlockLen), 0.0);
  EXPECT_NEAR(window_overlap(window_none, kBlockLen, kBlockLen / 4), 0.75, 1e-12);

  struct Case {
    int window, hop, blocks;
    double effective;
  };
  const Case cases[] = {
      {window_none, kBlockLen, 10, 10.0},  // back to back: every block counts fully
      // Hann at half a block: M² / (M + 2·(M − 1)·(1/6)²).
      {window_hann, kBlockLen / 2, 21, 21.0 * 21.0 / (21.0 + 2.0 * 20.0 / 36.0)},
      // No window at half a block: M² / (M + 2·(M − 1)·(1/2)²).
      {window_none, kBlockLen / 2, 5, 25.0 / (5.0 + 2.0 * 4.0 / 4.0)},
  };
  for (const Case& c : cases) {
    SignalData s;
    s.block_window = c.window;
    for (int k = 0; k < c.blocks; ++k) {
      s.block_hop = k == 0 ? 0 : c.hop;
      ++s.block_count;
      note_averaged_block(s);
      s.auto_blocks = s.block_count;
    }
    EXPECT_NEAR(effective_blocks(s), c.effective, 0.01 * c.effective) << c.window << " " << c.hop;
  }
  // Auto-spectra that note_averaged_block never saw (a file) count as they say.
  SignalData loaded;
  loaded.auto_blocks = 7;
  EXPECT_EQ(effective_blocks(loaded), 7.0);
}

// A tone between two bins: without a window it leaks far into the spectrum; Hann keeps it
// within a few bins and keeps the block's mean power.
TEST(Welch, HannKeepsAToneNarrowAndItsPower) {
  std::vector<std::int16_t> tone(kBlockLen);
  const double f = 1000.5 * kSampleRate / kBlockLen;  // half-way between bins 1000 and 1001
  for (int i = 0; i < kBlockLen; ++i)
    tone[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * f * i / kSampleRate)));
  double far[2] = {}, total[2] = {};
  for (int window : {window_none, window_hann}) {
    DspState d;
    d.s->block_window = window;
    process_block(*d.s, testing::stream_of(tone), testing::stream_of(tone), d.lang, d.display);
    for (int k = 1; k < kBlockLen / 2; ++k) {
      const double p = d.s->auto_a[k];
      total[window] += p;
      if (std::abs(k - 1000) > 20) far[window] += p;
    }
  }
  EXPECT_GT(far[window_none] / total[window_none], 0.005);
  EXPECT_LT(far[window_hann] / total[window_hann], 1e-5);
  EXPECT_NEAR(total[window_hann] / total[window_none], 1.0, 0.05);
}

// A delayed noise gives its peak at the same index with and without the window; the samples
// the level meter sees are the recorded ones.
TEST(Welch, WindowedBlocksKeepTheDelayAndTheLevels) {
  const int lead = 37;
  const std::vector<std::int16_t> src = testing::noise(6 * kBlockLen + lead, 4000, 5);
  const std::vector<std::int16_t> a(src.begin() + lead, src.end());
  const std::vector<std::int16_t> b(src.begin(), src.end() - lead);
  int peak[2] = {};
  int level[2] = {};
  for (int window : {window_none, window_hann}) {
    DspState d;
    d.s->block_window = window;
    feed_with_hop(d, a, b, window == window_hann ? kBlockLen / 2 : kBlockLen);
    d.c.weighting = weighting_phat;
    correlate_band(*d.s, d.c, d.st);
    peak[window] = d.c.peak_index;
    level[window] = d.display.level_a;
  }
  EXPECT_EQ(peak[window_none], kCentreIndex - lead);
  EXPECT_EQ(peak[window_hann], peak[window_none]);
  EXPECT_EQ(level[window_hann], level[window_none]);
}

TEST(CoherenceThreshold, FollowsTheBetaTailOfIndependentNoise) {
  struct Case {
    double m, false_alarm, threshold;
  };
  // 1 − α^(1/(M − 1)).
  const Case cases[] = {{2, 0.05, 0.95}, {8, 0.05, 1.0 - std::pow(0.05, 1.0 / 7.0)},
                        {20, 0.01, 1.0 - std::pow(0.01, 1.0 / 19.0)}, {1, 0.05, 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(coherence_threshold(c.m, c.false_alarm), c.threshold, 1e-12) << c.m;
  EXPECT_NEAR(null_coherence_mean(20), 0.05, 1e-12);
  EXPECT_NEAR(normal_upper_quantile(0.025), 1.95996, 1e-4);
}

// The threshold holds for what the block step really averages: 30 s of independent noise at
// both sensors, Hann blocks overlapping by half, judged with the effective number of averages
// (the raw block count would make noise look coherent about twice as often).
TEST(CoherenceThreshold, IndependentNoiseExceedsItAsOftenAsPromised) {
  const int frames = 30 * kSampleRate;
  DspState d;
  d.s->block_window = window_hann;
  feed_with_hop(d, testing::noise(frames, 4000, 11), testing::noise(frames, 4000, 12), kBlockLen / 2);
  ASSERT_EQ(d.s->auto_blocks, 20);
  const double m = effective_blocks(*d.s);
  int over = 0, over_raw = 0, bins = 0;
  for (int k = 10; k < kBlockLen / 2 - 10; ++k) {
    ++bins;
    over += coherence(*d.s, k) > coherence_threshold(m, 0.05);
    over_raw += coherence(*d.s, k) > coherence_threshold(d.s->auto_blocks, 0.05);
  }
  EXPECT_NEAR(static_cast<double>(over) / bins, 0.05, 0.012);
  EXPECT_GT(over_raw, over);
  // Nothing of it counts as shared coherence.
  const std::vector<double> shared = shared_coherence(*d.s, [](int) { return false; }, 3.0);
  int shared_bins = 0;
  for (double v : shared) shared_bins += v > 0.0;
  EXPECT_LT(shared_bins, bins / 100);
}

}  // namespace
}  // namespace tessaran
