#include "dsp/welch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tessaran {

namespace {

// Periodic Hann window of n samples, scaled to a mean power of 1.
std::vector<float> hann(int n) {
  std::vector<float> w(static_cast<std::size_t>(n));
  const double scale = std::sqrt(8.0 / 3.0);
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(std::numbers::pi * i / n);
    w[static_cast<std::size_t>(i)] = static_cast<float>(scale * s * s);
  }
  return w;
}

// The table for the program's block length is made once; other lengths (tests) each time.
const std::vector<float>& hann_table(int n, std::vector<float>& other) {
  static const std::vector<float> standard = hann(kBlockLen);
  if (n == kBlockLen) return standard;
  other = hann(n);
  return other;
}

}  // namespace

const TComplex* apply_block_window(SignalData& s) {
  if (s.block_window != window_hann) return s.block_buf.data();
  std::vector<float> other;
  const std::vector<float>& w = hann_table(s.block_len, other);
  for (int i = 0; i < s.block_len; ++i) {
    s.spec_a[i].re = s.block_buf[i].re * w[static_cast<std::size_t>(i)];
    s.spec_a[i].im = s.block_buf[i].im * w[static_cast<std::size_t>(i)];
  }
  return s.spec_a.data();
}

namespace {

// The Hann overlap of two blocks d apart: a sum over the whole block.
double hann_overlap(int n, std::int64_t d) {
  std::vector<float> other;
  const std::vector<float>& w = hann_table(n, other);
  double shared = 0.0, own = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = w[static_cast<std::size_t>(i)];
    own += v * v;
    if (i + d < n) shared += v * w[static_cast<std::size_t>(i + d)];
  }
  return own > 0.0 ? shared / own : 0.0;
}

}  // namespace

double window_overlap(int window, int n, std::int64_t d) {
  d = d < 0 ? -d : d;
  if (n <= 0 || d >= n) return 0.0;
  if (window != window_hann) return 1.0 - static_cast<double>(d) / n;
  // Every averaged block asks for the same few distances (the hop, twice the hop …); the sum
  // over the block for each is kept, per thread, for the next block.
  struct Known {
    int n = 0;
    std::int64_t d = -1;
    double overlap = 0.0;
  };
  thread_local std::array<Known, 4> known{};
  thread_local std::size_t next = 0;
  for (const Known& k : known) {
    if (k.n == n && k.d == d) return k.overlap;
  }
  const double overlap = hann_overlap(n, d);
  known[next] = Known{n, d, overlap};
  next = (next + 1) % known.size();
  return overlap;
}

void note_averaged_block(SignalData& s) {
  SignalData::Overlap& o = s.overlap;
  const double w = std::max(0.0f, s.block_weight);
  if (s.mode_3d || s.block_count <= 1 || o.blocks != s.block_count - 1) {
    o = SignalData::Overlap{};
    o.rho2_sum = w * w;
    o.weight_sum = w;
    o.blocks = 1;
    o.recent_weight[0] = w;
    return;
  }
  const std::int64_t hop = s.block_hop > 0 ? s.block_hop : s.block_len;
  const std::int64_t start = o.recent[0] + hop;
  // Blocks further back than the recent ones lie a whole block away or more when the hop is
  // at least a quarter block; closer hops undercount the overlap only slightly.
  double shared = 0.0;
  const int known = std::min<int>(o.blocks, static_cast<int>(o.recent.size()));
  for (int j = 0; j < known; ++j) {
    const double rho = window_overlap(s.block_window, s.block_len, start - o.recent[static_cast<std::size_t>(j)]);
    shared += o.recent_weight[static_cast<std::size_t>(j)] * rho * rho;
  }
  o.rho2_sum += w * w + 2.0 * w * shared;
  o.weight_sum += w;
  std::copy_backward(o.recent.begin(), o.recent.end() - 1, o.recent.end());
  std::copy_backward(o.recent_weight.begin(), o.recent_weight.end() - 1, o.recent_weight.end());
  o.recent[0] = start;
  o.recent_weight[0] = w;
  o.blocks = s.block_count;
}

double effective_blocks(const SignalData& s) {
  const SignalData::Overlap& o = s.overlap;
  if (o.blocks != s.auto_blocks || o.blocks <= 0 || !(o.rho2_sum > 0.0)) return s.auto_blocks;
  // (Σw)² / Σ_ij w_i·w_j·ρ²: blocks² / Σρ² when every weight is 1.
  return o.weight_sum * o.weight_sum / o.rho2_sum;
}

double coherence_threshold(double m, double false_alarm) {
  if (!(m > 1.0)) return 1.0;
  return 1.0 - std::pow(std::clamp(false_alarm, 0.0, 1.0), 1.0 / (m - 1.0));
}

double null_coherence_mean(double m) { return m > 0.0 ? 1.0 / m : 1.0; }

double null_coherence_sd(double m) {
  // Beta(1, m − 1): variance (m − 1) / (m² (m + 1)).
  return m > 1.0 ? std::sqrt((m - 1.0) / (m * m * (m + 1.0))) : 0.0;
}

double lag_noise_share(int window, int n, int lag) {
  if (window != window_hann || n <= 0) return 1.0;
  const double w = 2.0 * std::numbers::pi * lag / n;
  return (9.0 / 4.0 + 2.0 * std::cos(w) + std::cos(2.0 * w) / 8.0) / (35.0 / 8.0);
}

double curve_noise_share(const SignalData& s, int index) {
  return lag_noise_share(s.block_window, s.block_len, index - s.centre_index);
}

double bin_spread(int window) {
  // Hann's transform mixes each bin with its neighbours as −1/4, 1/2, −1/4: neighbouring
  // bins correlate by −2/3, the next but one by 1/6.
  return window == window_hann ? 1.0 + 2.0 * (4.0 / 9.0 + 1.0 / 36.0) : 1.0;
}

double normal_upper_quantile(double p) {
  p = std::clamp(p, 1e-300, 1.0 - 1e-16);
  double lo = -40.0, hi = 40.0;  // 0.5·erfc(z/√2) falls monotonically
  for (int i = 0; i < 80; ++i) {
    const double mid = (lo + hi) / 2.0;
    (0.5 * std::erfc(mid / std::numbers::sqrt2) > p ? lo : hi) = mid;
  }
  return hi;
}

}  // namespace tessaran
