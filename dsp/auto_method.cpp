#include "dsp/auto_method.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "dsp/correlation.h"
#include "dsp/delay_estimate.h"
#include "dsp/weighting.h"
#include "dsp/welch.h"

namespace tessaran {

namespace {

// ---- hum ------------------------------------------------------------------------------------

// Median of power(k) over the bins 5 … 15 Hz away from centre on both sides.
template <typename Power>
double ring_median(Power power, int centre, const SignalData& s) {
  constexpr int kMaxRing = 128;
  std::array<double, kMaxRing> ring{};
  const double bins_per_hz = static_cast<double>(s.block_len) / s.sample_rate;
  const int inner = static_cast<int>(std::ceil(kHumMaxHz * bins_per_hz)) + 1;
  const int outer = std::max(inner + 1, static_cast<int>(15.0 * bins_per_hz));
  int count = 0;
  for (int d = inner; d <= outer && count + 2 <= kMaxRing; ++d) {
    if (centre - d > 0) ring[count++] = power(centre - d);
    if (centre + d < s.block_len / 2) ring[count++] = power(centre + d);
  }
  if (count == 0) return 0.0;
  std::nth_element(ring.begin(), ring.begin() + count / 2, ring.begin() + count);
  return ring[count / 2];
}

// How far the strongest bin within ±kHumCoreHz of f stands above its surroundings.
template <typename Power>
double line_prominence(Power power, double f, const SignalData& s) {
  const double bins_per_hz = static_cast<double>(s.block_len) / s.sample_rate;
  const int centre = static_cast<int>(std::lround(f * bins_per_hz));
  const int core = static_cast<int>(std::ceil(kHumCoreHz * bins_per_hz));
  double line = 0.0;
  for (int k = std::max(1, centre - core); k <= centre + core && k < s.block_len / 2; ++k)
    line = std::max(line, power(k));
  const double background = ring_median(power, centre, s);
  return background > 0.0 ? line / background : (line > 0.0 ? HUGE_VAL : 0.0);
}

// Harmonics (of the first ten) at which both sensors hear a line 10 dB above its surroundings;
// the fundamental alone counts when it stands 20 dB out.
int hum_lines(const SignalData& s, int mains) {
  const auto pa = [&](int k) {
    return s.auto_blocks >= 1 ? static_cast<double>(s.auto_a[k]) : ComplexAbs(s.cross_avg[k]);
  };
  const auto pb = [&](int k) {
    return s.auto_blocks >= 1 ? static_cast<double>(s.auto_b[k]) : ComplexAbs(s.cross_avg[k]);
  };
  int lines = 0;
  for (int h = 1; h <= 10 && h * mains < s.sample_rate / 2; ++h) {
    const double p = std::min(line_prominence(pa, h * mains, s), line_prominence(pb, h * mains, s));
    if (p >= 10.0) ++lines;
    if (h == 1 && p >= 100.0) ++lines;
  }
  return lines;
}

}  // namespace

int detect_hum(const SignalData& s) {
  const int lines50 = hum_lines(s, 50);
  const int lines60 = hum_lines(s, 60);
  if (std::max(lines50, lines60) < 2) return 0;
  return lines50 >= lines60 ? 50 : 60;
}

namespace {

// ---- coherent band --------------------------------------------------------------------------

struct HzBand {
  int lo = 0;
  int hi = 0;
};

// The band where the sensors share significantly more coherence than independent noise
// would give (shared_coherence, at a false alarm of 1 % over all the smoothing windows of the
// spectrum); hum bins and bins outside the operator's bandpass count as incoherent. The hull
// of those bins; nothing when it is under 10 Hz wide.
std::optional<HzBand> coherent_band(const SignalData& s, const CorrelationState& c, int mains) {
  if (!coherence_known(s)) return std::nullopt;
  const double bins_per_hz = static_cast<double>(s.block_len) / s.sample_rate;
  const auto skip = [&](int k) {
    const double f = k / bins_per_hz;
    return (c.band_type == band_bandpass && (f <= c.filter_li || f >= c.filter_re)) ||
           near_hum(k, mains, s);
  };
  const double windows = s.sample_rate / 2.0 / (2.0 * kSmoothHz);
  const std::vector<double> g = shared_coherence(s, skip, normal_upper_quantile(0.01 / windows));
  int lo = -1, hi = -1;
  for (int k = 1; k < static_cast<int>(g.size()); ++k) {
    if (!(g[static_cast<std::size_t>(k)] > 0.0)) continue;
    if (lo < 0) lo = k;
    hi = k;
  }
  const double hz_per_bin = 1.0 / bins_per_hz;
  if (lo < 0 || (hi - lo) * hz_per_bin < 10.0) return std::nullopt;
  return HzBand{std::max(1, static_cast<int>(lo * hz_per_bin)),
                std::min(s.sample_rate / 2, static_cast<int>(std::ceil(hi * hz_per_bin)))};
}

// How far around a source beyond a sensor its lobes are removed, in half-widths of its main
// lobe: its envelope lasts about two to three of them.
constexpr double kSourceReachLobes = 4.0;

// Lower edge of the lowest trial band, Hz.
constexpr double kTrialBandLowHz = 12.5;

// ---- candidates -----------------------------------------------------------------------------

struct Candidate {
  int weighting = weighting_plain;
  HzBand band;
  int band_type = band_bandpass;
  bool coherent = false;
  int notch = 0;
};

struct PeakRating {
  int index = -1;
  double significance = 0.0;
  bool found() const { return index >= 0 && significance >= kFoundSignificance; }
};

struct Rating {
  PeakRating global;  // the curve's own peak
  int end_side = 0;   // it lies at the A end (−1) or the B end (+1) of the pipe, or beyond
  PeakRating inside;  // the strongest peak once that end is set aside
  int aside_lo = 0;   // the set-aside indices, inclusive
  int aside_hi = -1;
  double source_at = -1.0;  // the end peak's fractional index, about which the source was removed
  double reach = 0.0;    // lags of the source's lobes removed around it
  const PeakRating& offered() const { return end_side != 0 ? inside : global; }
};

bool user_excluded(const CorrelationState& c, int i) {
  return c.exclude_on && c.exclude_lo <= i && i <= c.exclude_hi;
}

// |r| at i over the RMS of |r| away from it (outside i ± kPeakGuard, lo … hi and the
// operator's exclusion), both scaled to the noise the window leaves at their lags.
double significance_at(const SignalData& s, const CorrelationState& c, int i, int lo, int hi) {
  double sum = 0.0;
  int count = 0;
  for (int j = 0; j < s.block_len; ++j) {
    if (std::abs(j - i) <= kPeakGuard || (lo <= j && j <= hi) || user_excluded(c, j)) continue;
    sum += s.corr_norm[j] / curve_noise_share(s, j);
    ++count;
  }
  if (count == 0 || !(sum > 0.0)) return HUGE_VAL;
  const double peak = s.corr_norm[i] / curve_noise_share(s, i);
  return std::sqrt(peak / (sum / count));
}

// Which end of the pipe a peak lies at or beyond: +1 the B end (positive delay: B heard the
// noise first), −1 the A end, 0 inside. The ends are blurred by 2 % of the travel time, and
// by the half-width `lobe` (samples) of the peak's main lobe: a peak whose lobe reaches the end
// cannot be told from a source beyond it.
int end_side_of(int index, const SignalData& s, double travel, double lobe) {
  if (!(travel > 0.0)) return 0;
  const double d = index - s.centre_index;
  const double tolerance = std::max({3.0, 0.02 * travel, lobe});
  if (std::fabs(d) < travel - tolerance) return 0;
  return d > 0 ? 1 : -1;
}

// Half-width of the main lobe of the peak at p: the mean distance to the first minimum of
// corr_norm (r², whose minima next to a peak are r's first zeros) on either side.
double lobe_half_width(const SignalData& s, int p) {
  const std::vector<float>& v = s.corr_norm;
  double sum = 0.0;
  for (int side : {-1, 1}) {
    int i = 1;
    for (; i < kPeakGuard; ++i) {
      const int j = p + side * i;
      if (j <= 0 || j >= s.block_len - 1 || (v[j] <= v[j - 1] && v[j] <= v[j + 1])) break;
    }
    sum += i;
  }
  return sum / 2.0;
}

// The indices set aside on `side` for a source beyond that end whose peak has a main lobe of
// half-width `lobe`: the end as end_side_of blurs it, and two lobes inwards, where what is
// left of that peak after its removal (its position is known to a fraction of a sample, not
// exactly) still stands out. Inclusive.
std::pair<int, int> beyond_end(const SignalData& s, double travel, int side, double lobe) {
  const double reach = travel - std::max({3.0, 0.02 * travel, lobe}) - 2.0 * lobe;
  if (side > 0) return {std::clamp(static_cast<int>(std::ceil(s.centre_index + reach)), 0, s.block_len - 1), s.block_len - 1};
  return {0, std::clamp(static_cast<int>(std::floor(s.centre_index - reach)), 0, s.block_len - 1)};
}

// A peak at zero delay made (four fifths or more of its height) by the bins within
// kHumSkirtHz of the hum harmonics is what the notch left of the hum, not a leak in the middle
// of the pipe: a leak spreads over its band, of which those bins are only about half.
bool tonal_peak(const SignalData& s, int p, int mains) {
  if (mains == 0 || std::abs(p - s.centre_index) > 2) return false;
  const int n = s.block_len;
  const double m = static_cast<double>(p - s.centre_index);  // lag of index p, in samples
  double near = 0.0, all = 0.0;
  for (int k = 1; k < n / 2; ++k) {
    const TComplex& x = s.cross_filt[k];
    if (x.re == 0.0f && x.im == 0.0f) continue;
    // Bin k's share of r at the peak (its mirror adds the same).
    const double phase = 2.0 * std::numbers::pi * k * m / n;
    const double share = x.re * std::cos(phase) - x.im * std::sin(phase);
    all += share;
    if (near_hum(k, mains, s)) near += share;
  }
  return all != 0.0 && near / all >= 0.8;
}

// The candidate's pass and its rating. A peak at an end is set aside (when allowed) and the
// strongest peak elsewhere rated instead; a peak of left-over hum counts as nothing found.
Rating rate(SignalData& s, CorrelationState& c, Statistics& st, const Candidate& cand,
            double travel, bool may_set_aside) {
  c.weighting = cand.weighting;
  c.filter_li = cand.band.lo;
  c.filter_re = cand.band.hi;
  c.band_type = cand.band_type;
  c.hum_notch = cand.notch;
  correlate_band(s, c, st);
  Rating r;
  const int p = c.peak_index;
  if (!(s.fft_buf[p].re > 0.0f)) return r;  // nothing correlates in this band
  r.global = PeakRating{p, significance_at(s, c, p, 0, -1)};
  if (tonal_peak(s, p, cand.notch)) r.global.significance = 0.0;
  const double lobe = lobe_half_width(s, p);
  r.end_side = end_side_of(p, s, travel, lobe);
  if (r.end_side == 0 || !may_set_aside) return r;
  // A source beyond that end peaks at the end itself: it goes with its lobes. A peak further
  // out is no such source (noise, or velocities that do not fit): only the lags beyond the end
  // are set aside. Either way the leak is looked for inside the pipe.
  const double beyond = std::fabs(p - s.centre_index) - travel;
  if (std::fabs(beyond) <= std::max({3.0, 0.02 * travel, lobe})) {
    r.source_at = subsample_peak(s, p).index;
    r.reach = kSourceReachLobes * lobe;
    remove_symmetric_source(s, r.source_at, r.reach);
    correlate_filtered(s, c, st);
  }
  std::tie(r.aside_lo, r.aside_hi) = beyond_end(s, travel, r.end_side, lobe);
  int best = -1;
  for (int j = 0; j < s.block_len; ++j) {
    if ((r.aside_lo <= j && j <= r.aside_hi) || user_excluded(c, j)) continue;
    if (best < 0 || s.corr_norm[j] > s.corr_norm[best]) best = j;
  }
  if (best < 0 || !(s.corr_norm[best] > 0.0f)) return r;
  r.inside = PeakRating{best, significance_at(s, c, best, r.aside_lo, r.aside_hi)};
  return r;
}

// ---- choice -----------------------------------------------------------------------------------

std::string describe(const Candidate& cand, const Rating& r, const std::string& reason) {
  std::string text = weighting_name(cand.weighting);
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (cand.weighting == weighting_plain) text = "plain";
  text += " in " + std::to_string(cand.band.lo) + "-" + std::to_string(cand.band.hi) + " Hz";
  if (cand.coherent) text += " (coherent band)";
  if (cand.band_type == band_notch) text += " notch";
  if (cand.notch) text += ", " + std::to_string(cand.notch) + " Hz hum notch";
  text += ": " + reason;
  if (r.end_side != 0 && r.inside.found() && r.source_at >= 0.0) {
    text += std::string("; the peak at the ") + (r.end_side > 0 ? "B" : "A") +
            " end of the pipe is set aside (a noise source beyond sensor " +
            (r.end_side > 0 ? "B" : "A") + ", removed with its lobes)";
  } else if (r.end_side != 0 && r.inside.found()) {
    text += std::string("; a peak beyond the ") + (r.end_side > 0 ? "B" : "A") + " end of the pipe is set aside";
  }
  char sig[32];
  std::snprintf(sig, sizeof sig, "; peak %.1f times the noise", r.offered().significance);
  return text + sig;
}

// Whether the final pass's peak is clear (dsp/delay_estimate.h) after `tries` curves were
// searched for it; a peak left at an end of the pipe may as well be a source beyond a sensor.
std::string unclear_reason(const SignalData& s, const CorrelationState& c, const Rating& r, bool aside,
                           double significance, int tries, bool found, double travel) {
  if (!found) return "no clear peak: nothing stands out of the noise";
  const bool at_end = (r.end_side != 0 && !aside) || interval_reaches_pipe_end(s, c, travel);
  return peak_unclear_reason(s, significance, tries, at_end);
}

AutoChoice finish(SignalData& s, CorrelationState& c, Statistics& st, const Statistics& saved,
                  const Candidate& cand, const Rating& r, const std::string& reason, int tries,
                  bool found, double travel) {
  st = saved;  // the statistics receive the final pass only
  c.weighting = cand.weighting;
  c.filter_li = cand.band.lo;
  c.filter_re = cand.band.hi;
  c.band_type = cand.band_type;
  c.hum_notch = cand.notch;
  const bool aside = r.end_side != 0 && r.inside.found();
  if (aside) {
    c.exclude_on = true;
    c.exclude_lo = r.aside_lo;
    c.exclude_hi = r.aside_hi;
  }
  correlate_band(s, c, st);
  if (aside && r.source_at >= 0.0) {
    st = saved;
    remove_symmetric_source(s, r.source_at, r.reach);
    correlate_filtered(s, c, st);
  }
  AutoChoice a;
  a.weighting = effective_weighting(s, cand.weighting);
  a.hum_notch = cand.notch;
  a.filter_li = cand.band.lo;
  a.filter_re = cand.band.hi;
  a.coherent_band = cand.coherent;
  a.end_set_aside = aside ? r.end_side : 0;
  a.significance = aside ? r.inside.significance : r.global.significance;
  a.explanation = describe(cand, r, reason);
  const std::string unclear = unclear_reason(s, c, r, aside, a.significance, tries, found, travel);
  a.clear = unclear.empty();
  if (!a.clear) a.explanation += "; " + unclear;
  return a;
}

std::vector<Candidate> candidates(const SignalData& s, const CorrelationState& user, int mains) {
  std::vector<int> weightings{weighting_plain, weighting_phat};
  if (coherence_known(s)) {
    weightings.push_back(weighting_scot);
    weightings.push_back(weighting_ml);
  }
  const std::optional<HzBand> coherent = coherent_band(s, user, mains);
  std::vector<Candidate> list;
  for (int w : weightings) {
    list.push_back(Candidate{w, HzBand{user.filter_li, user.filter_re}, user.band_type, false, mains});
    if (coherent) list.push_back(Candidate{w, *coherent, band_bandpass, true, mains});
  }
  // A quiet leak's coherence is too weak to show its band; two-octave trial bands, an octave
  // apart, within the operator's bandpass let a weighting concentrate on it anyway. The
  // threshold of a clear peak counts every candidate tried.
  if (coherence_known(s) && user.band_type == band_bandpass) {
    for (int w : {weighting_phat, weighting_scot, weighting_ml}) {
      for (double lo = kTrialBandLowHz; lo < s.sample_rate / 4.0; lo *= 2.0) {
        const int from = std::max(user.filter_li, static_cast<int>(lo));
        const int to = std::min({user.filter_re, static_cast<int>(4.0 * lo), s.sample_rate / 2});
        if (to - from >= 10) list.push_back(Candidate{w, HzBand{from, to}, band_bandpass, false, mains});
      }
    }
  }
  return list;
}

}  // namespace

AutoChoice auto_correlate(SignalData& s, CorrelationState& c, Statistics& st,
                          double pipe_travel_samples) {
  const Statistics saved = st;
  const CorrelationState user = c;
  const bool may_set_aside = !user.exclude_on && pipe_travel_samples > 0.0;
  const int detected = detect_hum(s);
  const int mains = user.hum_notch != 0 ? user.hum_notch : detected;
  const Candidate plain{weighting_plain, HzBand{user.filter_li, user.filter_re}, user.band_type, false,
                        user.hum_notch};
  const Rating plain_rating = rate(s, c, st, plain, pipe_travel_samples, may_set_aside);
  if (detected == 0 && plain_rating.end_side == 0 &&
      plain_rating.global.significance >= kClearSignificance) {
    return finish(s, c, st, saved, plain, plain_rating, "the plain correlation is clear on its own", 1, true,
                  pipe_travel_samples);
  }
  const std::vector<Candidate> list = candidates(s, user, mains);
  std::vector<Rating> ratings;
  for (const Candidate& cand : list) ratings.push_back(rate(s, c, st, cand, pipe_travel_samples, may_set_aside));
  const int tries = static_cast<int>(list.size()) + 1;  // with the plain pass above
  int best = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const PeakRating& o = ratings[i].offered();
    if (o.found() && (best < 0 || o.significance > ratings[best].offered().significance)) best = static_cast<int>(i);
  }
  std::string reason = detected ? "hum lines of " + std::to_string(detected) + " Hz at both sensors; "
                                 : mains ? "hum notch asked for; " : "";
  if (!coherence_known(s)) reason += "no coherence from a single block, plain and PHAT tried; ";
  if (best >= 0) {
    reason += "the most significant of " + std::to_string(list.size()) + " candidates";
    return finish(s, c, st, saved, list[best], ratings[best], reason, tries, true, pipe_travel_samples);
  }
  // Nothing stands out: the strongest curve as it is, nothing set aside.
  for (std::size_t i = 0; i < list.size(); ++i) {
    ratings[i].end_side = 0;
    if (best < 0 || ratings[i].global.significance > ratings[best].global.significance) best = static_cast<int>(i);
  }
  reason += "no candidate stands out of the noise";
  return finish(s, c, st, saved, list[best], ratings[best], reason, tries, false, pipe_travel_samples);
}

}  // namespace tessaran
