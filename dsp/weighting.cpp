#include "dsp/weighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tessaran {

bool coherence_known(const SignalData& s) { return s.auto_blocks >= 2; }

double coherence(const SignalData& s, int k) {
  const double saa = s.auto_a[k];
  const double sbb = s.auto_b[k];
  if (!(saa > 0.0) || !(sbb > 0.0)) return 0.0;
  const double re = s.cross_avg[k].re;
  const double im = s.cross_avg[k].im;
  // Means over the same blocks keep |G|² ≤ Saa·Sbb; the clamp only catches rounding.
  return std::min(1.0, (re * re + im * im) / (saa * sbb));
}

int effective_weighting(const SignalData& s, int weighting) {
  switch (weighting) {
    case weighting_phat: return weighting_phat;
    case weighting_scot:
    case weighting_ml: return coherence_known(s) ? weighting : weighting_phat;
    default: return weighting_plain;
  }
}

namespace {

// ψ of bin k for a weighting other than plain; 0 where it has no finite value. shared: the
// coherence ML weights by (shared_coherence), indexed by the bin or its mirror.
double weight_of(const SignalData& s, int weighting, int k, const std::vector<double>& shared) {
  const double re = s.cross_avg[k].re;
  const double im = s.cross_avg[k].im;
  const double g = std::sqrt(re * re + im * im);
  if (!(g > 0.0)) return 0.0;  // no phase to keep
  if (weighting == weighting_phat) return 1.0 / g;
  if (weighting == weighting_scot) {
    const double product = static_cast<double>(s.auto_a[k]) * s.auto_b[k];
    return product > 0.0 ? 1.0 / std::sqrt(product) : 0.0;
  }
  const int half = s.block_len / 2;
  const int bin = k < half ? k : s.block_len - k;
  if (bin <= 0 || bin >= half) return 0.0;
  const double c = std::min(kMaxMlCoherence, shared[static_cast<std::size_t>(bin)]);
  return c / (g * (1.0 - c));
}

}  // namespace

bool near_hum(int k, int mains, const SignalData& s) {
  if (mains == 0) return false;
  const double f = static_cast<double>(k) * s.sample_rate / s.block_len;
  return std::fabs(f - mains * std::round(f / mains)) <= kHumSkirtHz;
}

int weight_cross_spectrum(SignalData& s, int weighting, int mains_hz) {
  const int w = effective_weighting(s, weighting);
  if (w == weighting_plain) {
    s.cross_filt = s.cross_avg;
    return w;
  }
  const std::vector<double> shared =
      w == weighting_ml ? shared_coherence(s, [&](int k) { return near_hum(k, mains_hz, s); }, kWeightShrinkSd)
                        : std::vector<double>{};
  for (int k = 0; k < s.block_len; ++k) {
    const double psi = weight_of(s, w, k, shared);
    s.cross_filt[k] = TComplex{static_cast<float>(psi * s.cross_avg[k].re),
                               static_cast<float>(psi * s.cross_avg[k].im)};
  }
  return w;
}

namespace {

// Power of bin k as the sensors heard it: the auto-spectra when they belong to cross_avg,
// otherwise the magnitude of the mean cross-spectrum.
double line_power(const SignalData& s, int k) {
  if (s.auto_blocks >= 1) return static_cast<double>(s.auto_a[k]) + s.auto_b[k];
  const double re = s.cross_avg[k].re;
  const double im = s.cross_avg[k].im;
  return std::sqrt(re * re + im * im);
}

// Median power of the bins 5 … 15 Hz away from the line on both sides: the background the
// line's skirt is compared with.
double background_power(const SignalData& s, int centre, double bins_per_hz) {
  constexpr int kMaxRing = 128;
  std::array<double, kMaxRing> ring{};
  const int inner = static_cast<int>(std::ceil(kHumMaxHz * bins_per_hz)) + 1;
  const int outer = std::max(inner + 1, static_cast<int>(15.0 * bins_per_hz));
  const int half = s.block_len / 2;
  int count = 0;
  for (int d = inner; d <= outer && count + 2 <= kMaxRing; ++d) {
    if (centre - d > 0) ring[count++] = line_power(s, centre - d);
    if (centre + d < half) ring[count++] = line_power(s, centre + d);
  }
  if (count == 0) return 0.0;
  std::nth_element(ring.begin(), ring.begin() + count / 2, ring.begin() + count);
  return ring[count / 2];
}

void clear_bin(SignalData& s, int k) {
  s.cross_filt[k] = TComplex{0.0f, 0.0f};
  s.cross_filt[s.block_len - k] = TComplex{0.0f, 0.0f};  // the true mirror of a real signal
}

}  // namespace

void remove_hum(SignalData& s, int mains_hz) {
  if (mains_hz != 50 && mains_hz != 60) return;
  const int half = s.block_len / 2;
  const double bins_per_hz = static_cast<double>(s.block_len) / s.sample_rate;
  const int core = static_cast<int>(std::ceil(kHumCoreHz * bins_per_hz));
  const int widest = static_cast<int>(std::ceil(kHumMaxHz * bins_per_hz));
  // A skirt bin belongs to the line while it holds more than four times the background.
  constexpr double kSkirtFactor = 4.0;
  for (int h = 1; h * mains_hz < s.sample_rate / 2; ++h) {
    const int centre = static_cast<int>(std::lround(h * mains_hz * bins_per_hz));
    const double limit = kSkirtFactor * background_power(s, centre, bins_per_hz);
    for (int side : {-1, 1}) {
      for (int d = 0; d <= widest; ++d) {
        const int k = centre + side * d;
        if (k <= 0 || k >= half) break;
        if (d > core && !(line_power(s, k) > limit)) break;
        clear_bin(s, k);
      }
    }
  }
}

namespace {

// Three running means of 2·half + 1 bins over k = 1 … n/2 − 1, each normalised by the bins
// that take part (used ≠ 0), so that a band edge is no loss.
std::vector<double> smooth_over_bins(std::vector<double> v, const std::vector<char>& used, int half) {
  const int m = static_cast<int>(v.size());
  std::vector<double> out(v.size(), 0.0);
  for (int pass = 0; pass < 3; ++pass) {
    double sum = 0.0;
    int count = 0;
    for (int k = -half; k < m; ++k) {
      const int in = k + half, gone = k - half - 1;
      if (in < m && used[static_cast<std::size_t>(in)]) sum += v[static_cast<std::size_t>(in)], ++count;
      if (gone >= 0 && used[static_cast<std::size_t>(gone)]) sum -= v[static_cast<std::size_t>(gone)], --count;
      if (k >= 0) out[static_cast<std::size_t>(k)] = count > 0 && used[static_cast<std::size_t>(k)] ? sum / count : 0.0;
    }
    v.swap(out);
  }
  return v;
}

}  // namespace

void remove_symmetric_source(SignalData& s, double peak_index, double reach) {
  const int n = s.block_len;
  const int half = n / 2;
  // Index j of the exchanged curve holds the transform's lag (j + N/2) mod N.
  const double m0 = std::fmod(peak_index + half, static_cast<double>(n));
  std::vector<double> re_z(static_cast<std::size_t>(half), 0.0);
  std::vector<char> used(re_z.size(), 0);
  const auto turn = [&](int k) {  // exp(−i·ω_k·m₀)
    const double a = -2.0 * std::numbers::pi * std::fmod(static_cast<double>(k) * m0, n) / n;
    return std::pair{std::cos(a), std::sin(a)};
  };
  for (int k = 1; k < half; ++k) {
    const TComplex& x = s.cross_filt[k];
    if (x.re == 0.0f && x.im == 0.0f) continue;
    const auto [c, sn] = turn(k);
    re_z[static_cast<std::size_t>(k)] = x.re * c - x.im * sn;
    used[static_cast<std::size_t>(k)] = 1;
  }
  // σ of three running means of w bins is about w/2.
  const double sigma_bins = n / (2.0 * std::numbers::pi * std::max(1.0, reach));
  const int w = std::max(1, static_cast<int>(std::lround(sigma_bins)));
  const std::vector<double> trend = smooth_over_bins(re_z, used, w);
  for (int k = 1; k < half; ++k) {
    if (!used[static_cast<std::size_t>(k)]) continue;
    const auto [c, sn] = turn(k);
    // trend·exp(+i·ω_k·m₀) back in place; the mirror bin gets the conjugate.
    const double t = trend[static_cast<std::size_t>(k)];
    s.cross_filt[k].re -= static_cast<float>(t * c);
    s.cross_filt[k].im -= static_cast<float>(-t * sn);
    TComplex& mirror = s.cross_filt[static_cast<std::size_t>(n - k)];
    if (mirror.re != 0.0f || mirror.im != 0.0f) {
      mirror.re -= static_cast<float>(t * c);
      mirror.im -= static_cast<float>(t * sn);
    }
  }
}

const char* weighting_name(int weighting) {
  switch (weighting) {
    case weighting_phat: return "phat";
    case weighting_scot: return "scot";
    case weighting_ml: return "ml";
    default: return "plain";
  }
}

std::optional<int> weighting_from_name(std::string_view name) {
  for (int w : {weighting_plain, weighting_phat, weighting_scot, weighting_ml}) {
    if (name == weighting_name(w)) return w;
  }
  return std::nullopt;
}

}  // namespace tessaran
