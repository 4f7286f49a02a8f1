// From the mean cross-spectrum to the correlation peak: delays, band filter, normalisation
// rules and the band controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "dsp/FFTs.h"
#include "dsp/correlation.h"
#include "dsp/quality.h"
#include "dsp/spectra.h"
#include "dsp_fixture.h"

namespace tessaran {
namespace {

using testing::DspState;
using testing::stream_of;

// One measured block through the block step and the full correlation step.
void measure(DspState& d, int delay) {
  std::vector<std::int16_t> a, b;
  testing::make_delayed_pair(delay, a, b);
  process_block(*d.s, stream_of(a), stream_of(b), d.lang, d.display);
  d.s->data_valid = true;
  correlation_core(*d.s, d.c, d.st, d.display);
}

TEST(CorrelationPeak, DelayBetweenTheSensors) {
  struct Case {
    int delay;  // samples by which B hears the noise later than A
    int peak;
    float delay_ms;
  };
  for (const Case& c : {Case{0, 8192, 0.0f}, Case{600, 7592, -100.0f}, Case{-600, 8792, 100.0f}}) {
    DspState d;
    measure(d, c.delay);
    EXPECT_EQ(d.c.peak_index, c.peak) << c.delay;
    EXPECT_EQ(d.c.cursor_index, c.peak) << c.delay;
    EXPECT_EQ(index_delay(d.c.peak_index, 8192, 6000), c.delay_ms);
    EXPECT_EQ(d.s->corr_norm[c.peak], 16384.0f);
    EXPECT_FALSE(d.s->no_result);
    ASSERT_EQ(d.st.stat_entries, 1);
    EXPECT_EQ(d.st.stat_table[0].delay, c.delay_ms);
  }
}

TEST(CorrelationCore, NothingWithoutDataAndDrawsWhereTheSlotSays) {
  DspState idle;
  correlation_core(*idle.s, idle.c, idle.st, idle.display);
  EXPECT_TRUE(idle.display.calls.empty());
  EXPECT_TRUE(idle.s->no_result);

  struct Case {
    int multi_slot;
    bool mode_3d;
    int history_view;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, false, 0, {"buttons", "spectrum0", "corr0"}},
      {2, false, 0, {"buttons", "spectrum2", "corr2"}},
      {0, true, 0, {"buttons", "spectrum0", "history3d"}},
      {1, true, 1, {"buttons", "spectrum1", "history2d"}},
      {3, false, 0, {"buttons"}},
  };
  for (const Case& c : cases) {
    DspState d;
    d.s->data_valid = true;
    d.s->mode_3d = c.mode_3d;
    d.c.multi_slot = c.multi_slot;
    d.c.history_view = c.history_view;
    correlation_core(*d.s, d.c, d.st, d.display);
    EXPECT_EQ(d.display.calls, c.calls) << c.multi_slot << c.mode_3d;
  }
}

TEST(CorrelationCore, MultiSlotKeepsItsPeak) {
  DspState d;
  d.c.multi_slot = 2;
  measure(d, 600);
  EXPECT_EQ(d.c.multi_peak2, 7592);
  EXPECT_EQ(d.c.multi_peak1, 0);
}

TEST(BandBin, LimitsInHzToBins) {
  const std::pair<int, int> cases[] = {{1, 2},     {250, 682}, {3000, 8192}, {100, 273},
                                       {200, 546}, {0, 0},     {-5, 0},      {100000, 8192}};
  for (auto [hz, bin] : cases) EXPECT_EQ(band_bin(hz, kBlockLen, 6000), bin) << hz;
}

// Which bins the band filter removes from a spectrum of ones.
std::vector<int> removed_bins(int li, int re, int band_type) {
  DspState d;
  std::fill(d.s->cross_avg.begin(), d.s->cross_avg.end(), TComplex{1.0f, 1.0f});
  d.c.filter_li = li;
  d.c.filter_re = re;
  d.c.band_type = band_type;
  spektrum_filtern(*d.s, d.c);
  std::vector<int> removed;
  for (int i = 0; i < kBlockLen; ++i) {
    if (d.s->cross_filt[i].re == 0.0f && d.s->cross_filt[i].im == 0.0f) removed.push_back(i);
  }
  return removed;
}

std::vector<int> bins(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> out;
  for (auto [lo, hi] : ranges) {
    for (int i = lo; i <= hi; ++i) out.push_back(i);
  }
  return out;
}

TEST(BandFilter, BandpassAndNotchBins) {
  // Whole range: bins 0 … 2 and their mirrors (n − 1 − i); hi = 8192 removes nothing above.
  EXPECT_EQ(removed_bins(1, 3000, band_bandpass), bins({{0, 2}, {16381, 16383}}));
  // 1 … 250 Hz: both limit bins go, 682 … 8191 and their mirrors 8192 … 15701 too.
  EXPECT_EQ(removed_bins(1, 250, band_bandpass), bins({{0, 2}, {682, 15701}, {16381, 16383}}));
  EXPECT_EQ(removed_bins(100, 200, band_notch), bins({{273, 546}, {15837, 16110}}));
  // A notch whose upper bin lies below its lower one keeps everything; such a bandpass keeps
  // nothing of the lower half.
  EXPECT_TRUE(removed_bins(200, 100, band_notch).empty());
  EXPECT_EQ(removed_bins(200, 100, band_bandpass), bins({{0, 16383}}));
  // Limits beyond half the sampling rate (a damaged file) are clamped to the centre bin.
  EXPECT_EQ(removed_bins(-50, 90000, band_notch), bins({{0, 16383}}));
}

// normalisieren over a hand-made raw correlation (only .re matters).
class Normalisation : public ::testing::Test {
 protected:
  DspState d;
  std::vector<TComplex> raw = std::vector<TComplex>(kBlockLen, TComplex{1.0f, 0.0f});
  void run() { normalisieren(raw.data(), kBlockLen, d.s->corr_norm.data(), *d.s, d.c, d.st); }
};

TEST_F(Normalisation, EqualMaximaTakeTheLowestIndex) {
  raw[8000].re = 50.0f;
  raw[8400].re = 50.0f;
  raw[100].re = -49.0f;
  run();
  EXPECT_EQ(d.c.peak_index, 8000);
  EXPECT_EQ(d.c.cursor_index, 8000);
  EXPECT_EQ(d.s->corr_norm[8000], 16384.0f);
  EXPECT_EQ(d.s->corr_norm[8400], 16384.0f);
  EXPECT_FLOAT_EQ(d.s->corr_norm[5], 16384.0f / 50.0f);
}

TEST_F(Normalisation, ExclusionRangeIsSkippedAndBlanked) {
  raw[8200].re = 90.0f;  // inside the range: ignored
  raw[7000].re = 40.0f;
  d.c.exclude_on = true;
  d.c.exclude_lo = 8100;
  d.c.exclude_hi = 8300;
  run();
  EXPECT_EQ(d.c.peak_index, 7000);
  EXPECT_EQ(d.s->corr_norm[7000], 16384.0f);
  for (int i : {8100, 8200, 8300}) EXPECT_EQ(d.s->corr_norm[i], 0.0f) << i;
  EXPECT_GT(d.s->corr_norm[8099], 0.0f);
  EXPECT_GT(d.s->corr_norm[8301], 0.0f);
}

TEST_F(Normalisation, NoMaximumKeepsCurveAndCursorButStillCounts) {
  d.c.peak_index = 7592;
  d.c.cursor_index = 1234;
  d.s->corr_norm[3] = 77.0f;
  std::fill(raw.begin(), raw.end(), TComplex{0.0f, 5.0f});
  run();
  EXPECT_EQ(d.c.cursor_index, 1234);
  EXPECT_EQ(d.s->corr_norm[3], 77.0f);
  ASSERT_EQ(d.st.stat_entries, 1);
  EXPECT_EQ(d.st.stat_table[0].delay, -100.0f);  // the previous peak's delay
}

TEST_F(Normalisation, StoresTheAnalysisScoreOnlyDuringAnAnalysis) {
  raw[4000].re = 300.0f;
  run();
  EXPECT_EQ(d.st.analysis_table[2].score, 0.0f);
  d.st.analysis_count = 3;
  run();
  // q of the normalised curve times the raw peak / 100.
  EXPECT_FLOAT_EQ(d.st.analysis_table[2].score, get_q(*d.s) * 3.0f);
}

// The search takes the largest value, then its first place, part by part around the
// exclusion range; these cases put the peak where such a search can go wrong.
TEST_F(Normalisation, PeakAtTheEdgesOfThePartsSearched) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> values;  // index, raw value
    bool exclude;
    int lo, hi;
    int peak;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"last index", {{kBlockLen - 1, 9.0f}}, false, 0, 0, kBlockLen - 1},
      {"first index", {{0, -9.0f}, {5, 9.0f}}, false, 0, 0, 0},
      {"equal on both sides of the range", {{7000, 9.0f}, {9000, 9.0f}}, true, 8000, 8500, 7000},
      {"higher after the range", {{7000, 9.0f}, {9000, 9.5f}}, true, 8000, 8500, 9000},
      {"right after the range", {{8501, 9.0f}, {8500, 20.0f}}, true, 8000, 8500, 8501},
      {"not a number is passed over", {{3, nan}, {4000, 2.0f}}, false, 0, 0, 4000},
      {"range beyond both ends", {{100, 9.0f}}, true, -5, kBlockLen + 5, 7},
      {"range reversed: nothing excluded", {{8200, 9.0f}}, true, 8300, 8100, 8200},
  };
  for (const Case& c : cases) {
    std::fill(raw.begin(), raw.end(), TComplex{1.0f, 0.0f});
    for (const auto& [i, v] : c.values) raw[static_cast<std::size_t>(i)].re = v;
    d.c.peak_index = 7;
    d.c.exclude_on = c.exclude;
    d.c.exclude_lo = c.lo;
    d.c.exclude_hi = c.hi;
    run();
    EXPECT_EQ(d.c.peak_index, c.peak) << c.what;
  }
}

// correlation_core takes the coherence and the copy for the band filter in one pass and the
// half exchange with the squaring in another: the same bits as the steps one after the other.
TEST(CorrelationCore, FusedPassesGiveTheStepsApartToTheBit) {
  const auto same_bits = [](const auto& x, const auto& y) {
    return std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0;
  };
  struct Band {
    int lo, hi, type;
  };
  for (const Band band : {Band{1, 3000, band_bandpass}, Band{200, 900, band_bandpass}, Band{200, 900, band_notch}}) {
    DspState fused;
    measure(fused, 600);
    DspState apart;
    measure(apart, 600);
    for (DspState* d : {&fused, &apart}) {
      d->c.filter_li = band.lo;
      d->c.filter_re = band.hi;
      d->c.band_type = band.type;
    }
    correlation_core(*fused.s, fused.c, fused.st, fused.display);
    SignalData& s = *apart.s;
    kreuz_betrag(s);
    spektrum_filtern(s, apart.c);
    FFT(s.cross_filt.data(), s.fft_buf.data(), s.block_len);
    korrelation_sortieren(s);
    korrelation_quadrieren(s);
    normalisieren(s.fft_buf.data(), s.block_len, s.corr_norm.data(), s, apart.c, apart.st);
    SCOPED_TRACE(::testing::Message() << band.lo << "-" << band.hi << " type " << band.type);
    EXPECT_TRUE(same_bits(fused.s->cross_mag, s.cross_mag));
    EXPECT_TRUE(same_bits(fused.s->cross_filt, s.cross_filt));
    EXPECT_TRUE(same_bits(fused.s->fft_buf, s.fft_buf));
    EXPECT_TRUE(same_bits(fused.s->corr_norm, s.corr_norm));
    EXPECT_EQ(fused.c.peak_index, apart.c.peak_index);
  }
}

// The fused pass finds the peak while it squares: among equal maxima the lowest lag wins, as
// the search over the finished curve finds it. A spectrum of bin 0 alone (the band a notch
// elsewhere) transforms into the same value at every lag, all of them maxima.
TEST(CorrelationCore, EqualMaximaOfTheFusedPassTakeTheLowestLag) {
  for (const float level : {2000.0f, 0.5f}) {
    DspState d;
    SignalData& s = *d.s;
    std::fill(s.cross_avg.begin(), s.cross_avg.end(), TComplex{0.0f, 0.0f});
    s.cross_avg[0] = TComplex{level, 0.0f};
    s.data_valid = true;
    d.c.filter_li = 200;
    d.c.filter_re = 900;
    d.c.band_type = band_notch;
    d.c.peak_index = 77;
    correlation_core(s, d.c, d.st, d.display);
    SCOPED_TRACE(level);
    ASSERT_EQ(s.fft_buf[0].re, s.fft_buf[kBlockLen - 1].re);  // every lag alike
    EXPECT_EQ(d.c.peak_index, 0);
    EXPECT_EQ(s.corr_norm[kBlockLen / 2], 16384.0f);
  }
}

TEST(BandControls, HydrophoneBoxSetsTheBandAndCorrelatesOnlyWithAResult) {
  DspState d;
  d.c.hydro = true;
  CB_hydroClick(*d.s, d.c, d.st, d.display);
  EXPECT_EQ(d.c.filter_li, 1);
  EXPECT_EQ(d.c.filter_re, 250);
  EXPECT_EQ(d.display.fli, "1Hz");
  EXPECT_EQ(d.display.fre, "250Hz");
  EXPECT_TRUE(d.display.calls.empty());

  d.c.hydro = false;  // unchecking changes nothing
  d.c.filter_re = 777;
  CB_hydroClick(*d.s, d.c, d.st, d.display);
  EXPECT_EQ(d.c.filter_re, 777);

  d.s->no_result = false;
  d.s->status_message = "stale";
  d.c.hydro = true;
  CB_hydroClick(*d.s, d.c, d.st, d.display);
  EXPECT_EQ(d.display.calls, (std::vector<std::string>{"spectrum0", "corr0", "status_normal"}));
  EXPECT_TRUE(d.s->status_message.empty());
}

TEST(BandControls, WideBandUnchecksTheHydrophoneBox) {
  DspState d;
  d.c.hydro = true;
  d.c.filter_li = 90;
  d.c.filter_re = 250;
  wide_band(*d.s, d.c, d.st, d.display);
  EXPECT_EQ(d.c.filter_li, 1);
  EXPECT_EQ(d.c.filter_re, 3000);
  EXPECT_FALSE(d.c.hydro);
  EXPECT_EQ(d.display.fre, "3000Hz");
  EXPECT_EQ(d.display.calls, std::vector<std::string>{"hydro_off"});
}

TEST(BandControls, SpectrumChoiceAndBandType) {
  DspState d;
  RadioGroup1Click(d.c, 2, d.display);
  EXPECT_EQ(d.c.spectrum_view, 2);
  RadioGroup1Click(d.c, 4, d.display);
  EXPECT_EQ(d.c.spectrum_view, 2);
  EXPECT_EQ(d.display.calls, (std::vector<std::string>{"spectrum0", "spectrum0"}));

  // The band type change recomputes even without a result, and shows the cycle's message.
  d.display.calls.clear();
  d.c.band_type = band_notch;
  RadioGroup2Click(*d.s, d.c, d.st, d.display);
  EXPECT_EQ(d.display.calls, (std::vector<std::string>{"spectrum0", "corr0", "status_normal"}));
}

}  // namespace
}  // namespace tessaran
