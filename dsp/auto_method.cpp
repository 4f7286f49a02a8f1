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
  double significance = 0.0;  // for an inside peak next to a removed source: net of its residue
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
  double inside_raw = 0.0;      // the inside peak's significance before the residue is taken off
  double removal_error = 0.0;   // what the removal may leave of the source, in the same unit
  double needed = 0.0;          // significance of a clear peak in this candidate's band
  const PeakRating& offered() const { return end_side != 0 ? inside : global; }
  // The peak is at an end and stands out as clear there: the strongest source is at or beyond
  // that sensor.
  bool clear_at_end() const { return end_side != 0 && global.significance >= needed; }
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
// noise first), −1 the A end, 0 inside. The ends are blurred by the velocities' uncertainty
// (pipe_end_reached) and by the half-width `lobe` (samples) of the peak's main lobe: a peak
// whose lobe reaches the end cannot be told from a source beyond it.
int end_side_of(int index, const SignalData& s, double travel, double lobe, double velocity_uncertainty) {
  const double d = index - s.centre_index;
  return pipe_end_reached(d, lobe, travel, velocity_uncertainty) != 0 ? (d > 0 ? 1 : -1) : 0;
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
// half-width `lobe`: the end as end_side_of blurs it (end_inner_edge less a lobe), and two
// lobes inwards, where what is
// left of that peak after its removal (its position is known to a fraction of a sample, not
// exactly) still stands out. Inclusive.
std::pair<int, int> beyond_end(const SignalData& s, double travel, int side, double lobe,
                               double velocity_uncertainty) {
  const double reach = end_inner_edge(travel, velocity_uncertainty) - 3.0 * lobe;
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

// What a removal of a source at a pipe end may leave of it: the removal takes out the part of
// the curve that is even about the end peak, and a real source's peak is not quite even — the
// sensors' responses differ (another make, another mounting), the wall damps the high
// frequencies on the longer path, the velocity changes with frequency. What survives as the
// odd part can stand as a peak a few metres inside the pipe. Its size is the larger of what is
// left next to the source (in the lags set aside, where nothing but the source can be) and this
// share of the end peak (an odd part that reaches further inside than it shows next to the
// source: a sensor's resonance rings on one side). A peak inside counts only by how far it
// stands above that.
constexpr double kRemovalResidue = 0.1;

// The candidate's pass and its rating. A peak at an end is set aside (when allowed) and the
// strongest peak elsewhere rated instead, net of what the removal of the end source may have
// left; a peak of left-over hum counts as nothing found, at the end or inside.
Rating rate(SignalData& s, CorrelationState& c, Statistics& st, const Candidate& cand,
            double travel, bool may_set_aside, double velocity_uncertainty, int tries) {
  c.weighting = cand.weighting;
  c.filter_li = cand.band.lo;
  c.filter_re = cand.band.hi;
  c.band_type = cand.band_type;
  c.hum_notch = cand.notch;
  correlate_band(s, c, st);
  Rating r;
  const int p = c.peak_index;
  if (!(s.fft_buf[p].re > 0.0f)) return r;  // nothing correlates in this band
  r.needed = clear_significance(s, tries);
  r.global = PeakRating{p, significance_at(s, c, p, 0, -1)};
  if (tonal_peak(s, p, cand.notch)) r.global.significance = 0.0;
  const double lobe = lobe_half_width(s, p);
  r.end_side = end_side_of(p, s, travel, lobe, velocity_uncertainty);
  if (r.end_side == 0 || !may_set_aside) return r;
  // A source beyond that end peaks at the end (or, with velocities further off than allowed
  // for, beyond it): it goes with its lobes, and the leak is looked for inside the pipe.
  r.source_at = subsample_peak(s, p).index;
  r.reach = kSourceReachLobes * lobe;
  r.removal_error = kRemovalResidue * r.global.significance;
  remove_symmetric_source(s, r.source_at, r.reach);
  correlate_filtered(s, c, st);
  std::tie(r.aside_lo, r.aside_hi) = beyond_end(s, travel, r.end_side, lobe, velocity_uncertainty);
  // What is left next to the source: the set-aside lags as far from it as the set-aside part of
  // the pipe reaches, less what noise alone makes the highest of so many lags.
  const double near = std::max(r.reach, r.end_side > 0 ? r.source_at - r.aside_lo : r.aside_hi - r.source_at);
  int best = -1, left = -1, near_count = 0;
  for (int j = 0; j < s.block_len; ++j) {
    if (user_excluded(c, j)) continue;
    const bool aside = r.aside_lo <= j && j <= r.aside_hi;
    if (aside && std::fabs(j - r.source_at) > near) continue;
    near_count += aside ? 1 : 0;
    int& b = aside ? left : best;
    if (b < 0 || s.corr_norm[j] > s.corr_norm[b]) b = j;
  }
  if (best < 0 || !(s.corr_norm[best] > 0.0f)) return r;
  if (left >= 0 && s.corr_norm[left] > 0.0f) {
    const double z = significance_at(s, c, left, r.aside_lo, r.aside_hi);
    const double noise = normal_upper_quantile(0.5 / std::max(1, near_count));
    r.removal_error = std::max(r.removal_error, std::sqrt(std::max(0.0, z * z - noise * noise)));
  }
  // What is left at the inside peak's own distance from the source: its mirror image about
  // the source. The removal takes out the even part within the reach; what the source leaves
  // beyond it — its odd part (sensors unlike, velocity off, the peak placed a fraction of a
  // sample off) and its even part further out (a weighting that scatters the source's peak over
  // the lags near it, as ML does with coherences estimated from few blocks) — stands as high
  // at the mirror lag as at the peak. Nothing but the source makes a peak there: it lies beyond
  // the end, or in the part of the pipe that is set aside.
  const double mirror = 2.0 * r.source_at - best;
  if (mirror >= 0.0 && mirror <= s.block_len - 1.0) {
    const int half = std::max(1, static_cast<int>(std::ceil(lobe / 2.0)));
    const int lo = std::max(0, static_cast<int>(std::floor(mirror)) - half);
    const int hi = std::min(s.block_len - 1, static_cast<int>(std::ceil(mirror)) + half);
    int m = lo;
    for (int j = lo; j <= hi; ++j)
      if (s.corr_norm[j] > s.corr_norm[m]) m = j;
    if (s.corr_norm[m] > 0.0f) {
      const double z = significance_at(s, c, m, r.aside_lo, r.aside_hi);
      const double noise = normal_upper_quantile(0.5 / (hi - lo + 1));
      r.removal_error = std::max(r.removal_error, std::sqrt(std::max(0.0, z * z - noise * noise)));
    }
  }
  r.inside_raw = significance_at(s, c, best, r.aside_lo, r.aside_hi);
  if (tonal_peak(s, best, cand.notch)) r.inside_raw = 0.0;
  r.inside = PeakRating{best, std::max(0.0, r.inside_raw - r.removal_error)};
  return r;
}

// ---- choice -----------------------------------------------------------------------------------

const char* sensor_name(int side) { return side > 0 ? "B" : "A"; }

std::string describe(const Candidate& cand, const Rating& r, const std::string& reason, bool aside) {
  std::string text = weighting_name(cand.weighting);
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (cand.weighting == weighting_plain) text = "plain";
  text += " in " + std::to_string(cand.band.lo) + "-" + std::to_string(cand.band.hi) + " Hz";
  if (cand.coherent) text += " (coherent band)";
  if (cand.band_type == band_notch) text += " notch";
  if (cand.notch) text += ", " + std::to_string(cand.notch) + " Hz hum notch";
  text += ": " + reason;
  char sig[96];
  if (aside && r.source_at >= 0.0) {
    text += std::string("; the peak at the ") + sensor_name(r.end_side) +
            " end of the pipe is set aside (a noise source beyond sensor " + sensor_name(r.end_side) +
            ", removed with its lobes)";
    std::snprintf(sig, sizeof sig, "; peak %.1f times the noise, %.1f above what the removal may leave",
                  r.inside_raw, r.inside.significance);
    return text + sig;
  }
  std::snprintf(sig, sizeof sig, "; peak %.1f times the noise", r.global.significance);
  return text + sig;
}

// How a final pass is meant: its peak inside the pipe (with what is beside it set aside or
// not), its peak at an end as the result, or nothing standing out.
enum class Outcome { inside, at_end, nothing };

AutoChoice finish(SignalData& s, CorrelationState& c, Statistics& st, const Statistics& saved,
                  const Candidate& cand, const Rating& r, const std::string& reason, int tries,
                  Outcome outcome, double travel, double velocity_uncertainty) {
  st = saved;  // the statistics receive the final pass only
  c.weighting = cand.weighting;
  c.filter_li = cand.band.lo;
  c.filter_re = cand.band.hi;
  c.band_type = cand.band_type;
  c.hum_notch = cand.notch;
  const bool aside = outcome == Outcome::inside && r.end_side != 0 && r.inside.found();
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
  const double needed = clear_significance(s, tries);
  if (outcome == Outcome::nothing) {
    // One figure, and the threshold it misses: the strongest peak of all the curves tried.
    a.explanation = describe(cand, r, reason, false);
    a.explanation.erase(a.explanation.rfind("; peak "));
    char text[160];
    std::snprintf(text, sizeof text, "; no clear peak: the strongest is %.1f times the noise, where noise alone can reach %.1f",
                  a.significance, needed);
    a.explanation += text;
    return a;
  }
  a.explanation = describe(cand, r, reason, aside);
  // A peak at an end, or one whose interval (with the velocities' uncertainty) reaches an end,
  // cannot be told from a source beyond that sensor: when it stands out, that is the result.
  const int side = outcome == Outcome::at_end ? r.end_side : interval_end_result(s, c, travel, velocity_uncertainty);
  if (side != 0 && a.significance >= needed) {
    a.at_end = side;
    a.explanation += std::string("; no clear peak inside the pipe: the strongest source is at or beyond sensor ") +
                     sensor_name(side);
    return a;
  }
  const std::string unclear =
      peak_unclear_reason(s, a.significance, tries, side != 0 || interval_reaches_pipe_end(s, c, travel, velocity_uncertainty));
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

AutoChoice auto_correlate(SignalData& s, CorrelationState& c, Statistics& st, double pipe_travel_samples,
                          double velocity_uncertainty) {
  const Statistics saved = st;
  const CorrelationState user = c;
  const bool may_set_aside = !user.exclude_on && pipe_travel_samples > 0.0;
  const int detected = detect_hum(s);
  const int mains = user.hum_notch != 0 ? user.hum_notch : detected;
  const double u = velocity_uncertainty;
  const Candidate plain{weighting_plain, HzBand{user.filter_li, user.filter_re}, user.band_type, false,
                        user.hum_notch};
  const Rating plain_rating = rate(s, c, st, plain, pipe_travel_samples, may_set_aside, u, 1);
  if (detected == 0 && plain_rating.end_side == 0 &&
      plain_rating.global.significance >= kClearSignificance) {
    return finish(s, c, st, saved, plain, plain_rating, "the plain correlation is clear on its own", 1,
                  Outcome::inside, pipe_travel_samples, u);
  }
  const std::vector<Candidate> list = candidates(s, user, mains);
  const int tries = static_cast<int>(list.size()) + 1;  // with the plain pass above
  std::vector<Rating> ratings;
  for (const Candidate& cand : list)
    ratings.push_back(rate(s, c, st, cand, pipe_travel_samples, may_set_aside, u, tries));
  int best = -1, best_end = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int k = static_cast<int>(i);
    const PeakRating& o = ratings[i].offered();
    if (o.found() && (best < 0 || o.significance > ratings[best].offered().significance)) best = k;
    if (ratings[i].clear_at_end() &&
        (best_end < 0 || ratings[i].global.significance > ratings[best_end].global.significance))
      best_end = k;
  }
  std::string reason = detected ? "hum lines of " + std::to_string(detected) + " Hz at both sensors; "
                                 : mains ? "hum notch asked for; " : "";
  if (!coherence_known(s)) reason += "no coherence from a single block, plain and PHAT tried; ";
  const std::string of = " of " + std::to_string(list.size()) + " candidates";
  // A clear peak inside the pipe is the leak; failing one, a source that stands out at an end
  // is the result, not a weaker peak inside.
  const bool inside_clear = best >= 0 && ratings[best].offered().significance >= ratings[best].needed;
  if (best >= 0 && (inside_clear || best_end < 0)) {
    return finish(s, c, st, saved, list[best], ratings[best], reason + "the most significant" + of, tries,
                  Outcome::inside, pipe_travel_samples, u);
  }
  if (best_end >= 0) {
    return finish(s, c, st, saved, list[best_end], ratings[best_end],
                  reason + "the strongest source at an end of the pipe" + of, tries, Outcome::at_end,
                  pipe_travel_samples, u);
  }
  // Nothing stands out: the strongest curve as it is, nothing set aside.
  for (std::size_t i = 0; i < list.size(); ++i) {
    ratings[i].end_side = 0;
    if (best < 0 || ratings[i].global.significance > ratings[best].global.significance) best = static_cast<int>(i);
  }
  return finish(s, c, st, saved, list[best], ratings[best], reason + "no candidate stands out of the noise", tries,
                Outcome::nothing, pipe_travel_samples, u);
}

}  // namespace tessaran
