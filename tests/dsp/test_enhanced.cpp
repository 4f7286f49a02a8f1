// The weighted correlations: the plain path left as it was, the averaged auto-spectra and the
// coherence, the weights, the hum notch, the sub-sample peak, the confidence interval and the
// leak position from a delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "dsp/FFTs.h"
#include "dsp/correlation.h"
#include "dsp/weighting.h"
#include "enhanced_fixture.h"

namespace tessaran {
namespace {

using testing::DspState;
using testing::kRate;

SimConfig leak_config(double snr_db, std::uint64_t seed = 3) {
  SimConfig c;
  c.snr_db = snr_db;
  c.seed = seed;
  return c;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The steps the correlation always ran, called one by one.
void plain_by_hand(DspState& d) {
  spektrum_filtern(*d.s, d.c);
  FFT(d.s->cross_filt.data(), d.s->fft_buf.data(), d.s->block_len);
  korrelation_sortieren(*d.s);
  korrelation_quadrieren(*d.s);
  normalisieren(d.s->fft_buf.data(), d.s->block_len, d.s->corr_norm.data(), *d.s, d.c, d.st);
}

TEST(PlainCorrelation, BitForBitAsBeforeAlsoAfterAWeightedPass) {
  const SensorRecording r = testing::record_blocks(leak_config(-6.0), 3);
  DspState d;
  testing::feed(d, r);
  d.c.filter_li = 100;
  d.c.filter_re = 1200;
  DspState by_hand;
  by_hand.s = std::make_unique<SignalData>(*d.s);
  by_hand.c = d.c;
  plain_by_hand(by_hand);

  correlate_band(*d.s, d.c, d.st);
  EXPECT_EQ(d.c.peak_index, by_hand.c.peak_index);
  EXPECT_TRUE(same_bits(d.s->corr_norm, by_hand.s->corr_norm));

  // A weighted pass in between leaves nothing behind that the plain one would pick up.
  d.c.weighting = weighting_ml;
  d.c.hum_notch = 50;
  correlate_band(*d.s, d.c, d.st);
  d.c.weighting = weighting_plain;
  d.c.hum_notch = 0;
  correlate_band(*d.s, d.c, d.st);
  EXPECT_EQ(d.c.peak_index, by_hand.c.peak_index);
  EXPECT_TRUE(same_bits(d.s->corr_norm, by_hand.s->corr_norm));
}

TEST(AutoSpectra, AverageOverTheBlocksOfTheCrossSpectrum) {
  const SensorRecording r = testing::record_blocks(leak_config(0.0), 3);
  DspState d;
  testing::feed(d, r);
  EXPECT_EQ(d.s->auto_blocks, 3);
  EXPECT_TRUE(coherence_known(*d.s));

  clear_auto_spectra(*d.s);
  EXPECT_EQ(d.s->auto_blocks, 0);
  EXPECT_FALSE(coherence_known(*d.s));
  EXPECT_EQ(effective_weighting(*d.s, weighting_ml), weighting_phat);

  // A 3D measurement replaces the means by the latest block: one block, no coherence.
  DspState d3;
  d3.s->mode_3d = true;
  testing::feed(d3, r);
  EXPECT_EQ(d3.s->auto_blocks, 1);
  EXPECT_FALSE(coherence_known(*d3.s));
}

// |G|² ≤ Saa·Sbb bin by bin holds only when the cross-spectrum and both auto-spectra are means
// over the same blocks; the ratio itself, before coherence() clamps it, shows whether they are.
// Without sensor noise the leak band is nearly coherent, so there any mismatch of the means
// pushes the ratio over 1.
TEST(AutoSpectra, CrossPowerNeverExceedsTheProductOfTheAutoSpectra) {
  DspState d;
  testing::feed(d, testing::record_blocks(leak_config(80.0), 4));
  ASSERT_EQ(d.s->auto_blocks, 4);
  double band_max = 0.0;
  for (int k = 1; k < kBlockLen / 2; ++k) {
    const double saa = d.s->auto_a[k];
    const double sbb = d.s->auto_b[k];
    if (!(saa > 0.0) || !(sbb > 0.0)) continue;
    const double re = d.s->cross_avg[k].re;
    const double im = d.s->cross_avg[k].im;
    const double ratio = (re * re + im * im) / (saa * sbb);
    ASSERT_LE(ratio, 1.0 + 1e-4) << "bin " << k;
    if (k >= band_bin(350, kBlockLen, kSampleRate) && k < band_bin(850, kBlockLen, kSampleRate))
      band_max = std::max(band_max, ratio);
  }
  EXPECT_GT(band_max, 0.95) << "the leak band is where the bound is tight";
}

// Mean coherence over the leak band (300 … 900 Hz) after 8 blocks.
double mean_band_coherence(const SimConfig& config) {
  DspState d;
  testing::feed(d, testing::record_blocks(config, 8));
  double sum = 0.0;
  int n = 0;
  for (int k = band_bin(350, kBlockLen, kSampleRate); k < band_bin(850, kBlockLen, kSampleRate); ++k, ++n)
    sum += coherence(*d.s, k);
  return sum / n;
}

TEST(AutoSpectra, CoherenceFollowsTheShareOfCommonNoise) {
  struct Case {
    const char* name;
    double snr_db;
    double lo, hi;  // expected mean γ²: ((S/(S+N))² plus the bias of 8 blocks)
  };
  // The sensor noise is white over 0 … 3000 Hz, the leak noise sits in 300 … 900 Hz, so the
  // in-band share of the leak is 5 times its broad-band share. B hears the leak 178 samples
  // after A, so only 1 − 178/16384 of each block is common to both: γ² ≤ 0.989² ≈ 0.978.
  for (const Case& c : {Case{"no sensor noise", 80.0, 0.97, 0.98},
                        Case{"in-band SNR 0 dB", -10 * std::log10(5.0), 0.2, 0.4},
                        Case{"leak 40 dB down", -40.0, 0.115, 0.135}}) {
    const double g = mean_band_coherence(leak_config(c.snr_db));
    EXPECT_GE(g, c.lo) << c.name;
    EXPECT_LE(g, c.hi) << c.name;
  }
}

// One bin with G, Saa and Sbb given; every other bin is zero.
struct BinCase {
  const char* name;
  TComplex g;
  float saa, sbb;
  int blocks;
  int weighting;
  TComplex expected;
};

TEST(Weighting, WeightOfOneBin) {
  const BinCase cases[] = {
      // γ² = 25 / (25 · 4) = 0.25: PHAT keeps the phase, SCOT gives γ, ML γ²/(1 − γ²) = 1/3.
      {"phat", {3, 4}, 25, 4, 8, weighting_phat, {0.6f, 0.8f}},
      {"scot", {3, 4}, 25, 4, 8, weighting_scot, {0.3f, 0.4f}},
      {"plain keeps G", {3, 4}, 25, 4, 8, weighting_plain, {3, 4}},
      // ML weights by what a band shares: one coherent bin among silent ones shares nothing.
      {"ml of a lone bin", {3, 4}, 25, 4, 8, weighting_ml, {0, 0}},
      // Nothing to divide: zero, never inf or nan.
      {"phat of zero", {0, 0}, 25, 4, 8, weighting_phat, {0, 0}},
      {"scot without power", {3, 4}, 0, 4, 8, weighting_scot, {0, 0}},
      {"ml without power", {3, 4}, 25, 0, 8, weighting_ml, {0, 0}},
      // One block: γ² ≡ 1 says nothing, SCOT and ML become PHAT.
      {"scot of one block", {3, 4}, 25, 4, 1, weighting_scot, {0.6f, 0.8f}},
      {"ml of one block", {3, 4}, 25, 4, 1, weighting_ml, {0.6f, 0.8f}},
  };
  for (const BinCase& c : cases) {
    SignalData s;
    const int k = 1234;
    s.cross_avg[k] = c.g;
    s.auto_a[k] = c.saa;
    s.auto_b[k] = c.sbb;
    s.auto_blocks = c.blocks;
    weight_cross_spectrum(s, c.weighting);
    EXPECT_NEAR(s.cross_filt[k].re, c.expected.re, 1e-5) << c.name;
    EXPECT_NEAR(s.cross_filt[k].im, c.expected.im, 1e-5) << c.name;
    EXPECT_EQ(s.cross_filt[k + 1].re, 0.0f) << c.name;
  }
}

// ML weights every bin by the coherence its neighbourhood shares beyond what independent
// noise gives for the number of averages: nothing for a band at that noise level, less than
// the raw γ²/(1 − γ²) for a coherent band (its bias and spread removed), at most 99.
TEST(Weighting, MlWeightsByTheSharedCoherenceOfTheBand) {
  struct Case {
    const char* name;
    double gamma2;
    int blocks;
    double lo, hi;  // |G·ψ| in the middle of the band
  };
  const Case cases[] = {
      {"independent noise (1/M)", 1.0 / 8.0, 8, 0.0, 0.0},
      {"coherence 0.25 of 8 blocks", 0.25, 8, 0.05, 0.25 / 0.75},
      {"coherence 0.25 of 100 blocks", 0.25, 100, 0.25, 0.25 / 0.75},
      {"fully coherent", 1.0, 100, 99.0 - 1e-3, 99.0 + 1e-3},
  };
  for (const Case& c : cases) {
    SignalData s;
    for (int k = 1; k < kBlockLen; ++k) {
      s.cross_avg[k] = TComplex{static_cast<float>(std::sqrt(c.gamma2)), 0.0f};
      s.auto_a[k] = 1.0f;
      s.auto_b[k] = 1.0f;
    }
    s.auto_blocks = c.blocks;
    weight_cross_spectrum(s, weighting_ml);
    const double w = ComplexAbs(s.cross_filt[2000]);
    EXPECT_GE(w, c.lo) << c.name;
    EXPECT_LE(w, c.hi) << c.name;
    EXPECT_NEAR(ComplexAbs(s.cross_filt[kBlockLen - 2000]), w, 1e-4 * (1.0 + w)) << c.name << ": mirror";
  }
}

// Bins of f ± d Hz.
int bin_of(double f) { return static_cast<int>(std::lround(f * kBlockLen / kSampleRate)); }

TEST(HumNotch, RemovesEveryHarmonicAndTheSkirtOfAStrongLine) {
  SignalData s;
  std::fill(s.auto_a.begin(), s.auto_a.end(), 1.0f);
  std::fill(s.auto_b.begin(), s.auto_b.end(), 1.0f);
  s.auto_blocks = 4;
  // A strong line at 100 Hz whose skirt falls as 1/d² (an unwindowed block): above four times
  // the background out to d = 5 bins (1.8 Hz).
  const int line = bin_of(100.0);
  for (int d = -30; d <= 30; ++d) {
    s.auto_a[line + d] = s.auto_b[line + d] = d == 0 ? 1e6f : 1.0f + 100.0f / static_cast<float>(d * d);
  }
  std::fill(s.cross_filt.begin(), s.cross_filt.end(), TComplex{1, 1});
  remove_hum(s, 50);
  const auto removed = [&](int k) { return s.cross_filt[k].re == 0.0f && s.cross_filt[kBlockLen - k].re == 0.0f; };
  const int core = 3;  // ±1 Hz
  for (double f : {50.0, 150.0, 2950.0}) {
    EXPECT_TRUE(removed(bin_of(f) - core) && removed(bin_of(f) + core)) << f;
    EXPECT_FALSE(removed(bin_of(f) + core + 1)) << f;
  }
  EXPECT_TRUE(removed(line + 5));
  EXPECT_FALSE(removed(line + 6));
  EXPECT_FALSE(removed(bin_of(75.0)));  // between the harmonics

  SignalData other;
  std::fill(other.cross_filt.begin(), other.cross_filt.end(), TComplex{1, 1});
  remove_hum(other, 60);
  EXPECT_EQ(other.cross_filt[bin_of(60.0)].re, 0.0f);
  EXPECT_NE(other.cross_filt[bin_of(50.0)].re, 0.0f);
  remove_hum(other, 55);  // not a mains frequency: nothing
  EXPECT_NE(other.cross_filt[bin_of(55.0)].re, 0.0f);
}

// A pipe of 100 m at 1000 m/s: a leak x m from A gives the lag 6·(100 − 2x) samples at 6000 Hz.
SimConfig fractional_lag(double lag, double snr_db) {
  SimConfig c;
  c.sections = {SimSection{100.0, 1000.0}};
  c.leak_position = 50.0 - lag / 12.0;
  c.exact_delays = true;
  c.snr_db = snr_db;
  return c;
}

TEST(SubsamplePeak, FindsFractionalDelaysWithoutBias) {
  for (double lag : {0.0, 0.25, 0.5, -0.3, 12.7}) {
    DspState d;
    testing::feed(d, testing::record_blocks(fractional_lag(lag, 20.0), 2));
    d.c.filter_li = 200;  // around the leak band: the test is about bias, not about noise
    d.c.filter_re = 1000;
    for (int w : {weighting_plain, weighting_phat}) {
      d.c.weighting = w;
      correlate_band(*d.s, d.c, d.st);
      const SubsamplePeak p = subsample_peak(*d.s, d.c.peak_index);
      // B hears the leak lag samples after A: delay −lag samples.
      EXPECT_NEAR(p.delay_ms, -lag * 1000.0 / kRate, 0.02 * 1000.0 / kRate) << lag << " " << w;
      EXPECT_NEAR(p.index, d.c.peak_index, 0.5) << "the cursor stays on the nearest sample";
      EXPECT_GT(p.sharpness, 0.0);
    }
  }
}

TEST(ConfidenceInterval, HoldsTheTrueDelayAndNarrowsWithTheNoise) {
  int held = 0;
  double last_width = 1e9;
  for (double snr : {-12.0, -6.0, 0.0}) {
    double widest = 0.0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      SimConfig c = fractional_lag(3.4, snr);
      c.seed = seed;
      DspState d;
      testing::feed(d, testing::record_blocks(c, 2));
      correlate_band(*d.s, d.c, d.st);
      const SubsamplePeak p = subsample_peak(*d.s, d.c.peak_index);
      const auto interval = delay_confidence(*d.s, d.c, p);
      ASSERT_TRUE(interval) << snr;
      widest = std::max(widest, interval->half_width_ms);
      if (std::fabs(p.delay_ms + 3.4 * 1000.0 / kRate) <= interval->half_width_ms) ++held;
    }
    EXPECT_LT(widest, last_width) << snr;
    last_width = widest;
  }
  EXPECT_GE(held, 10) << "of 12";
}

TEST(ConfidenceInterval, ReachesOutToARivalPeakAndIsAbsentForNoise) {
  // The same leak noise once more from a second place, as loud: either peak could be the one.
  SimConfig c = fractional_lag(-120.0, 30.0);
  c.outside_level = c.level;
  c.outside_band_low = c.band_low;
  c.outside_band_high = c.band_high;
  DspState d;
  testing::feed(d, testing::record_blocks(c, 2));
  correlate_band(*d.s, d.c, d.st);
  const auto both = delay_confidence(*d.s, d.c, subsample_peak(*d.s, d.c.peak_index));
  ASSERT_TRUE(both);
  EXPECT_GE(both->rival_index, 0);
  EXPECT_GT(both->half_width_ms, 50.0) << "the peaks lie 20 ms and 100 ms from zero delay";

  // Nothing common to both sensors: the highest value does not stand out.
  SimConfig noise = fractional_lag(0.0, -40.0);
  noise.level = 100.0;
  DspState n;
  testing::feed(n, testing::record_blocks(noise, 1));
  correlate_band(*n.s, n.c, n.st);
  const auto none = delay_confidence(*n.s, n.c, subsample_peak(*n.s, n.c.peak_index));
  EXPECT_TRUE(!none || none->half_width_ms > 100.0);
}

TEST(LeakPosition, FromADelayOverTheSections) {
  std::vector<Tsection> one(1);
  one[0].length = 100.0f;
  one[0].vel = 1000;
  std::vector<Tsection> two = one;
  two.push_back(Tsection{});
  two[1].length = 100.0f;
  two[1].vel = 500;
  struct Case {
    const char* name;
    const std::vector<Tsection>& sections;
    double delay_ms;
    std::optional<double> dist_a;
  };
  const Case cases[] = {
      {"middle", one, 0.0, 50.0},
      {"A first", one, -40.0, 30.0},
      {"at B", one, 100.0, 100.0},
      {"beyond B", one, 100.5, std::nullopt},
      {"second section", two, 100.0, 150.0},  // T = 300 ms: t_A = 200 ms
      {"border", two, -100.0, 100.0},
  };
  for (const Case& c : cases) {
    const auto x = distance_from_delay(c.sections, c.delay_ms / 1000.0);
    ASSERT_EQ(x.has_value(), c.dist_a.has_value()) << c.name;
    if (x) {
      EXPECT_NEAR(*x, *c.dist_a, 1e-9) << c.name;
    }
  }
  EXPECT_FALSE(distance_from_delay(std::vector<Tsection>(1), 0.0)) << "no travel time";
  // ±1 ms of delay moves the leak by v/2 · 1 ms; at an end only the inner half counts.
  EXPECT_NEAR(*distance_half_width(one, 0.0, 0.001), 0.5, 1e-9);
  EXPECT_NEAR(*distance_half_width(two, 100e-3, 0.001), 0.25, 1e-9);
  EXPECT_NEAR(*distance_half_width(one, 0.1, 0.001), 0.25, 1e-9);
}

}  // namespace
}  // namespace tessaran

namespace tessaran {
namespace {

// A spectrum of unit bins 200 … 3000 with a strong peak at curve index `source` and a weaker
// one at `leak` (each the transform of a pure delay there).
void two_peaks(SignalData& s, int source, double source_gain, int leak) {
  const int n = s.block_len;
  std::fill(s.cross_filt.begin(), s.cross_filt.end(), TComplex{0.0f, 0.0f});
  for (int k = 200; k <= 3000; ++k) {
    double re = 0.0, im = 0.0;
    for (auto [index, gain] : {std::pair{source, source_gain}, std::pair{leak, 1.0}}) {
      const double lag = std::fmod(index + n / 2.0, n);  // index j holds lag (j + N/2) mod N
      const double a = 2.0 * std::numbers::pi * std::fmod(k * lag, n) / n;
      re += gain * std::cos(a);
      im += gain * std::sin(a);
    }
    s.cross_filt[k] = TComplex{static_cast<float>(re), static_cast<float>(im)};
    s.cross_filt[n - k] = TComplex{static_cast<float>(re), static_cast<float>(-im)};
  }
}

// A source beyond a sensor goes with its lobes; a leak elsewhere keeps its peak and height.
TEST(SymmetricSource, RemovedWithItsLobesWhileTheLeakStays) {
  DspState d;
  SignalData& s = *d.s;
  const int source = kCentreIndex + 700;
  const int leak = kCentreIndex - 300;
  two_peaks(s, source, 5.0, leak);
  correlate_filtered(s, d.c, d.st);
  ASSERT_EQ(d.c.peak_index, source);
  const float leak_before = s.fft_buf[leak].re;  // r² before the normalisation
  two_peaks(s, source, 5.0, leak);
  remove_symmetric_source(s, source, 40.0);
  correlate_filtered(s, d.c, d.st);
  EXPECT_EQ(d.c.peak_index, leak);
  EXPECT_NEAR(s.fft_buf[leak].re / leak_before, 1.0, 0.05) << "the leak keeps its height";
  for (int j = source - 120; j <= source + 120; ++j) ASSERT_LT(s.corr_norm[j], 0.05f * 16384.0f) << j - source;
}

}  // namespace
}  // namespace tessaran
