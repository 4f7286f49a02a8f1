#include "dsp/delay_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dsp/auto_method.h"
#include "dsp/weighting.h"
#include "dsp/welch.h"

namespace tessaran {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// r(m0 + δ) and its first two derivatives by δ, with h_k = X_k·exp(−2πi·k·m0/N) precomputed.
struct CurvePoint {
  double value = 0.0;
  double slope = 0.0;
  double curvature = 0.0;
};

CurvePoint curve_at(const std::vector<double>& h_re, const std::vector<double>& h_im, double delta) {
  const int n = static_cast<int>(h_re.size());
  const int half = n / 2;
  const auto zero = [&](int k) { return h_re[k] == 0.0 && h_im[k] == 0.0; };  // removed by the band filter or notch
  // cos and sin of θ_k·δ for the bins below half: bin n−k has the angle −θ_k·δ to the bit,
  // the same cosine and the opposite sine, so each pair of bins takes one of the most costly
  // steps of the refinement.
  thread_local std::vector<double> cos_of, sin_of;
  cos_of.resize(static_cast<std::size_t>(half));
  sin_of.resize(static_cast<std::size_t>(half));
  for (int k = 1; k < half; ++k) {
    if (zero(k) && zero(n - k)) continue;
    const double theta = kTwoPi * k / n;
    cos_of[k] = std::cos(theta * delta);
    sin_of[k] = std::sin(theta * delta);
  }
  CurvePoint p;
  for (int k = 0; k < n; ++k) {
    if (zero(k)) continue;
    const double theta = kTwoPi * (k < half ? k : k - n) / n;
    const int mirror = n - k;
    double c, sn;
    if (k >= 1 && k < half) {
      c = cos_of[k];
      sn = sin_of[k];
    } else if (mirror < half) {  // k above half
      c = cos_of[mirror];
      sn = -sin_of[mirror];
    } else {
      c = std::cos(theta * delta);
      sn = std::sin(theta * delta);
    }
    // z = h·exp(−iθδ)
    const double re = h_re[k] * c + h_im[k] * sn;
    const double im = h_im[k] * c - h_re[k] * sn;
    p.value += re;
    p.slope += theta * im;
    p.curvature -= theta * theta * re;
  }
  return p;
}

}  // namespace

namespace {

// h_k = X_k·exp(−2πi·k·m0/N): the pass's spectrum turned so that δ = 0 is the integer peak.
struct PeakCurve {
  std::vector<double> re, im;

  PeakCurve(const SignalData& s, long long m0) : re(s.block_len), im(s.block_len) {
    const int n = s.block_len;
    for (int k = 0; k < n; ++k) {
      const double angle = -kTwoPi * static_cast<double>((k * m0) % n) / n;
      const double c = std::cos(angle), sn = std::sin(angle);
      const double x_re = s.cross_filt[k].re, x_im = s.cross_filt[k].im;
      re[k] = x_re * c - x_im * sn;
      im[k] = x_re * sn + x_im * c;
    }
  }
  CurvePoint at(double delta) const { return curve_at(re, im, delta); }
};

// Distance from the peak to the first zero of r on one side (side ±1): the first minimum of
// |r| on the sampled curve brackets it; a minimum that does not reach zero counts as it is.
double zero_distance(const SignalData& s, const PeakCurve& curve, int peak_index, int side) {
  const std::vector<float>& v = s.corr_norm;
  int i = 1;
  for (; i < kPeakGuard; ++i) {
    const int j = peak_index + side * i;
    if (j - 1 < 0 || j + 1 >= s.block_len) return i;
    if (v[j] <= v[j - 1] && v[j] <= v[j + 1]) break;
  }
  const double r0 = curve.at(0.0).value;
  double inner = i - 1, outer = i + 1;
  double r_inner = curve.at(side * inner).value;
  double r_outer = curve.at(side * outer).value;
  const double r_mid = curve.at(side * static_cast<double>(i)).value;
  if ((r_mid > 0.0) != (r0 > 0.0)) {
    outer = i;
    r_outer = r_mid;
  } else if ((r_outer > 0.0) != (r0 > 0.0)) {
    inner = i;
    r_inner = r_mid;
  } else {
    return i;
  }
  return inner + (outer - inner) * r_inner / (r_inner - r_outer);
}

}  // namespace

SubsamplePeak subsample_peak(const SignalData& s, int peak_index) {
  const int n = s.block_len;
  const double to_ms = 1000.0 / s.sample_rate;
  SubsamplePeak result{static_cast<double>(peak_index), to_ms * (peak_index - s.centre_index)};
  if (peak_index < 0 || peak_index >= n) return result;
  // After the half exchange index j holds the transform at m0 = (j + N/2) mod N.
  const PeakCurve curve(s, (static_cast<long long>(peak_index) + n / 2) % n);
  const CurvePoint at_peak = curve.at(0.0);
  const double sign = at_peak.value < 0.0 ? -1.0 : 1.0;  // |r| peaks where r is most negative too
  // A maximum of sign·r needs sign·r'' < 0; otherwise there is nothing to refine.
  if (!(sign * at_peak.curvature < 0.0)) return result;
  const double w = (zero_distance(s, curve, peak_index, -1) + zero_distance(s, curve, peak_index, 1)) / 2.0;
  result.sharpness = std::pow(std::numbers::pi / (2.0 * w), 2.0);
  double delta = 0.0;
  CurvePoint p = at_peak;
  for (int iter = 0; iter < 8; ++iter) {
    const double step = -p.slope / p.curvature;
    delta += step;
    if (!(std::fabs(delta) <= 1.0)) return result;  // left the neighbourhood of the peak
    p = curve.at(delta);
    if (!(sign * p.curvature < 0.0)) return result;
    if (std::fabs(step) < 1e-7) break;
  }
  // Index j holds the lag centre − j; a larger m is a larger j.
  result.index = peak_index + delta;
  result.delay_ms = to_ms * (result.index - s.centre_index);
  return result;
}

namespace {

bool excluded(const CorrelationState& c, int i) {
  return c.exclude_on && c.exclude_lo <= i && i <= c.exclude_hi;
}

// Mean squared frequency (rad² per sample²) of the noise in the pass's spectrum X = cross_filt:
// the noise of bin k in X has the power ψ²·Saa·Sbb/M = |X|²/γ²·(1/M); without a known
// coherence it follows |X|².
double noise_bandwidth2(const SignalData& s) {
  const int n = s.block_len;
  const bool known = coherence_known(s);
  double w = 0.0, w2 = 0.0;
  for (int k = 1; k < n; ++k) {
    const double x2 = static_cast<double>(s.cross_filt[k].re) * s.cross_filt[k].re +
                      static_cast<double>(s.cross_filt[k].im) * s.cross_filt[k].im;
    if (!(x2 > 0.0)) continue;
    const double omega = kTwoPi * (k < n / 2 ? k : k - n) / n;
    const double power = known ? x2 / std::max(coherence(s, k), 1e-12) : x2;
    w += power;
    w2 += power * omega * omega;
  }
  return w > 0.0 ? w2 / w : 0.0;
}

}  // namespace

double curve_noise(const SignalData& s, const CorrelationState& c, int peak_index) {
  // corr_norm = 16384 · r² / r_p², so its mean over the background is 16384 · (σ_r / r_p)²;
  // each lag's share of the noise (dsp/welch.h) brings it to the peak's lag.
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < s.block_len; ++i) {
    if (std::abs(i - peak_index) <= kPeakGuard || excluded(c, i)) continue;
    sum += s.corr_norm[i] / curve_noise_share(s, i);
    ++count;
  }
  const double at_peak = curve_noise_share(s, peak_index);
  return count > 0 ? std::sqrt(sum / count * at_peak / 16384.0) : 0.0;
}

std::optional<DelayInterval> delay_confidence(const SignalData& s, const CorrelationState& c,
                                              const SubsamplePeak& peak) {
  const int p = c.peak_index;
  if (p < 0 || p >= s.block_len || !(s.corr_norm[p] > 0.0f)) return std::nullopt;
  const double sigma = curve_noise(s, c, p);
  // Two noisy maxima differ by noise of √2·σ_r: a rival within 1.96 of that is as likely.
  const double rival_level = 1.0 - 1.96 * std::sqrt(2.0) * sigma;
  if (!(rival_level > 0.0)) return std::nullopt;
  DelayInterval r;
  r.significance = sigma > 0.0 ? 1.0 / sigma : HUGE_VAL;
  // The noise tilts the curve at the peak by σ_r·β_n; a peak of curvature r_p·β_s² moves by
  // that over its curvature.
  double half = peak.sharpness > 0.0
                    ? 1.96 * sigma * std::sqrt(noise_bandwidth2(s)) / peak.sharpness
                    : 0.0;
  const float level = static_cast<float>(16384.0 * rival_level * rival_level);
  for (int i = 1; i + 1 < s.block_len; ++i) {
    const float v = s.corr_norm[i];
    if (i == p || excluded(c, i) || v < level) continue;
    if (v < s.corr_norm[i - 1] || v < s.corr_norm[i + 1]) continue;  // not a local maximum
    const double distance = std::fabs(i - peak.index);
    if (distance > half) {
      half = distance;
      r.rival_index = i;
    }
  }
  r.half_width_ms = half * 1000.0 / s.sample_rate;
  return r;
}

double clear_significance(const SignalData& s, int tries, double false_alarm) {
  int bins = 0;
  for (int k = 1; k < s.block_len / 2; ++k) {
    if (s.cross_filt[k].re != 0.0f || s.cross_filt[k].im != 0.0f) ++bins;
  }
  const double values = std::clamp(2.0 * bins, 16.0, static_cast<double>(s.block_len));
  const double per_value = false_alarm / (values * std::max(1, tries));
  // |r| > z has the probability erfc(z/√2), twice the one-sided tail.
  const double z = normal_upper_quantile(per_value / 2.0);
  return std::max(kFoundSignificance, z);
}

double end_zone_samples(double travel_samples, double velocity_uncertainty) {
  return std::max(3.0, std::max(0.0, velocity_uncertainty) * travel_samples);
}

double end_inner_edge(double travel_samples, double velocity_uncertainty) {
  const double u = std::clamp(velocity_uncertainty, 0.0, 0.5);
  return (travel_samples - end_zone_samples(travel_samples, u)) / (1.0 + u);
}

int pipe_end_reached(double offset_samples, double half_samples, double travel_samples,
                     double velocity_uncertainty) {
  if (!(travel_samples > 0.0)) return 0;
  const double inner = end_inner_edge(travel_samples, velocity_uncertainty);
  const bool b_end = offset_samples + half_samples >= inner;
  const bool a_end = offset_samples - half_samples <= -inner;
  if (b_end && a_end) return offset_samples >= 0.0 ? 1 : -1;
  return b_end ? 1 : a_end ? -1 : 0;
}

int pipe_end_result(double offset_samples, double half_samples, double travel_samples,
                    double velocity_uncertainty) {
  const int side = pipe_end_reached(offset_samples, half_samples, travel_samples, velocity_uncertainty);
  if (side == 0) return 0;
  // The share of the pipe from that sensor to the interval's inner edge (delay 2T: the pipe).
  const double reach = (travel_samples - side * offset_samples + std::max(0.0, half_samples)) / (2.0 * travel_samples);
  return reach <= kEndResultMaxShare ? side : 0;
}

bool reaches_pipe_end(double offset_samples, double half_samples, double travel_samples,
                      double velocity_uncertainty) {
  return pipe_end_reached(offset_samples, half_samples, travel_samples, velocity_uncertainty) != 0;
}

namespace {

// The peak's offset from the centre and its 95 % interval's half-width, both in samples; none
// without a pipe, a peak or an interval.
struct PeakReach {
  double offset = 0.0;
  double half_width = 0.0;
};
std::optional<PeakReach> peak_reach(const SignalData& s, const CorrelationState& c, double travel_samples) {
  if (!(travel_samples > 0.0) || c.peak_index < 0 || c.peak_index >= s.block_len) return std::nullopt;
  const SubsamplePeak peak = subsample_peak(s, c.peak_index);
  const std::optional<DelayInterval> interval = delay_confidence(s, c, peak);
  if (!interval) return std::nullopt;
  return PeakReach{peak.index - s.centre_index, interval->half_width_ms * s.sample_rate / 1000.0};
}

}  // namespace

int interval_pipe_end(const SignalData& s, const CorrelationState& c, double travel_samples,
                      double velocity_uncertainty) {
  const std::optional<PeakReach> r = peak_reach(s, c, travel_samples);
  return r ? pipe_end_reached(r->offset, r->half_width, travel_samples, velocity_uncertainty) : 0;
}

int interval_end_result(const SignalData& s, const CorrelationState& c, double travel_samples,
                        double velocity_uncertainty) {
  const std::optional<PeakReach> r = peak_reach(s, c, travel_samples);
  return r ? pipe_end_result(r->offset, r->half_width, travel_samples, velocity_uncertainty) : 0;
}

bool interval_reaches_pipe_end(const SignalData& s, const CorrelationState& c, double travel_samples,
                               double velocity_uncertainty) {
  return interval_pipe_end(s, c, travel_samples, velocity_uncertainty) != 0;
}

std::string peak_unclear_reason(const SignalData& s, double significance, int tries, bool at_pipe_end) {
  if (at_pipe_end) return "no clear peak inside the pipe: the peak or its interval reaches an end of the pipe";
  const double needed = clear_significance(s, tries);
  if (significance >= needed) return {};
  char text[128];
  std::snprintf(text, sizeof text, "no clear peak: %.1f times the noise, where noise alone can reach %.1f",
                significance, needed);
  return text;
}

namespace {

double travel_time(std::span<const Tsection> sections) {
  double t = 0.0;
  for (const Tsection& sec : sections) {
    if (sec.length > 0.0f && sec.vel > 0) t += sec.length / static_cast<double>(sec.vel);
  }
  return t;
}

// Distance from A reached after travelling t_a along the sections (0 ≤ t_a ≤ T).
double distance_at_time(std::span<const Tsection> sections, double t_a) {
  double start = 0.0;
  double t = 0.0;
  for (const Tsection& sec : sections) {
    if (!(sec.length > 0.0f && sec.vel > 0)) continue;  // spans no travel time
    const double dt = sec.length / static_cast<double>(sec.vel);
    if (t_a <= t + dt) return start + (t_a - t) * sec.vel;
    t += dt;
    start += sec.length;
  }
  return start;
}

}  // namespace

std::optional<double> distance_from_delay(std::span<const Tsection> sections, double delay_s) {
  const double total = travel_time(sections);
  const double t_a = (total + delay_s) / 2.0;
  if (!(total > 0.0) || t_a < 0.0 || t_a > total) return std::nullopt;
  return distance_at_time(sections, t_a);
}

std::optional<double> distance_half_width(std::span<const Tsection> sections, double delay_s,
                                          double half_width_s, double velocity_uncertainty) {
  const double total = travel_time(sections);
  if (!(total > 0.0)) return std::nullopt;
  // Every velocity times `scale`: the travel times shrink by it, distances per time grow.
  const auto at = [&](double delay, double scale) {
    const double t = total / scale;
    return distance_at_time(sections, std::clamp((t + delay) / 2.0, 0.0, t) * scale);
  };
  const double from_delay = std::fabs(at(delay_s + half_width_s, 1.0) - at(delay_s - half_width_s, 1.0)) / 2.0;
  const double u = std::clamp(velocity_uncertainty, 0.0, 0.5);
  if (!(u > 0.0)) return from_delay;
  const double from_velocity = std::fabs(at(delay_s, 1.0 + u) - at(delay_s, 1.0 - u)) / 2.0;
  return std::hypot(from_delay, from_velocity);
}

std::optional<double> end_result_reach(std::span<const Tsection> sections, int side, double delay_s,
                                       double half_width_s, double velocity_uncertainty,
                                       double sample_rate) {
  const double total = travel_time(sections);
  if (!(total > 0.0) || side == 0 || !(sample_rate > 0.0)) return std::nullopt;
  const double edge = end_inner_edge(total * sample_rate, velocity_uncertainty) / sample_rate;
  // The innermost delay the result allows, as a delay towards the end's side.
  const double inner = std::min(edge, side * delay_s - std::max(0.0, half_width_s));
  const double t_a = std::clamp((total + side * inner) / 2.0, 0.0, total);
  const double x = distance_at_time(sections, t_a);
  double length = 0.0;
  for (const Tsection& sec : sections) {
    if (sec.length > 0.0f && sec.vel > 0) length += sec.length;
  }
  return side > 0 ? length - x : x;
}

}  // namespace tessaran
