#include "dsp/delay_estimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>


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
  CurvePoint p;
  for (int k = 0; k < n; ++k) {
    if (h_re[k] == 0.0 && h_im[k] == 0.0) continue;  // removed by the band filter or notch
    const double theta = kTwoPi * (k < n / 2 ? k : k - n) / n;
    const double c = std::cos(theta * delta);
    const double sn = std::sin(theta * delta);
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

SubsamplePeak subsample_peak(const SignalData& s, int peak_index) {
  const int n = s.block_len;
  const double to_ms = 1000.0 / s.sample_rate;
  SubsamplePeak result{static_cast<double>(peak_index), to_ms * (peak_index - s.centre_index)};
  if (peak_index < 0 || peak_index >= n) return result;
  // After the half exchange index j holds the transform at m0 = (j + N/2) mod N.
  const long long m0 = (static_cast<long long>(peak_index) + n / 2) % n;
  std::vector<double> h_re(n), h_im(n);
  for (int k = 0; k < n; ++k) {
    const double angle = -kTwoPi * static_cast<double>((k * m0) % n) / n;
    const double c = std::cos(angle), sn = std::sin(angle);
    const double x_re = s.cross_filt[k].re, x_im = s.cross_filt[k].im;
    h_re[k] = x_re * c - x_im * sn;
    h_im[k] = x_re * sn + x_im * c;
  }
  const CurvePoint at_peak = curve_at(h_re, h_im, 0.0);
  const double sign = at_peak.value < 0.0 ? -1.0 : 1.0;  // |r| peaks where r is most negative too
  // A maximum of sign·r needs sign·r'' < 0; otherwise there is nothing to refine.
  if (!(sign * at_peak.curvature < 0.0)) return result;
  result.sharpness = -at_peak.curvature / at_peak.value;
  double delta = 0.0;
  CurvePoint p = at_peak;
  for (int iter = 0; iter < 8; ++iter) {
    const double step = -p.slope / p.curvature;
    delta += step;
    if (!(std::fabs(delta) <= 1.0)) return result;  // left the neighbourhood of the peak
    p = curve_at(h_re, h_im, delta);
    if (!(sign * p.curvature < 0.0)) return result;
    if (std::fabs(step) < 1e-7) break;
  }
  // Index j holds the lag centre − j; a larger m is a larger j.
  result.index = peak_index + delta;
  result.delay_ms = to_ms * (result.index - s.centre_index);
  result.sharpness = -p.curvature / p.value;
  return result;
}

namespace {

bool excluded(const CorrelationState& c, int i) {
  return c.exclude_on && c.exclude_lo <= i && i <= c.exclude_hi;
}

}  // namespace

double curve_noise(const SignalData& s, const CorrelationState& c, int peak_index) {
  // corr_norm = 16384 · r² / r_p², so its mean over the background is 16384 · (σ_r / r_p)².
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < s.block_len; ++i) {
    if (std::abs(i - peak_index) <= kPeakGuard || excluded(c, i)) continue;
    sum += s.corr_norm[i];
    ++count;
  }
  return count > 0 ? std::sqrt(sum / count / 16384.0) : 0.0;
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
  double half = peak.sharpness > 0.0 ? 1.96 * sigma / std::sqrt(peak.sharpness) : 0.0;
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
                                          double half_width_s) {
  const double total = travel_time(sections);
  if (!(total > 0.0)) return std::nullopt;
  const auto at = [&](double delay) {
    return distance_at_time(sections, std::clamp((total + delay) / 2.0, 0.0, total));
  };
  return std::fabs(at(delay_s + half_width_s) - at(delay_s - half_width_s)) / 2.0;
}

}  // namespace tessaran
