#pragma once
// Generalised cross-correlation: weightings of the averaged cross-spectrum, the coherence they
// rest on, and a comb notch for mains hum heard by both sensors.
//
// G = cross_avg (mean of conj(A)·B), Saa = auto_a, Sbb = auto_b, all means over the same M
// blocks. Per bin:
//   coherence  γ² = |G|² / (Saa·Sbb), 0 … 1; 0 where an auto-spectrum is 0
//   PHAT       ψ = 1 / |G|                    only the phase is kept, every bin counts alike
//   SCOT       ψ = 1 / sqrt(Saa·Sbb)          G·ψ has the magnitude γ
//   ML         ψ = c / (|G|·(1 − c))          Hannan-Thomson: bins weighted by their
//                                             signal-to-noise ratio, with c the coherence the
//                                             sensors share significantly (shared_coherence,
//                                             below), clamped below 1
// The weighted spectrum G·ψ goes through the band filter, transform, half exchange, squaring
// and normalisation exactly as the plain one, so curve, peak and quality read the same way.
//
// The coherence says something only when several blocks were averaged: with one block γ² ≡ 1,
// SCOT equals PHAT and ML a scaled PHAT. SCOT and ML therefore fall back to PHAT, openly, when
// the auto-spectra hold fewer than two blocks or do not belong to cross_avg.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <string_view>

#include "dsp/signal_data.h"
#include "dsp/welch.h"

namespace tessaran {

// Upper clamp of γ² in the ML weight: a fully coherent bin (a hum line, or rounding) outweighs
// an incoherent one by at most 99 : 1 instead of without bound.
inline constexpr double kMaxMlCoherence = 0.99;
// Half-width of the hum notch around every harmonic, and how far it may widen over the
// skirt of a strong line (the blocks are not windowed, so a line leaks into its neighbours).
inline constexpr double kHumCoreHz = 1.0;
inline constexpr double kHumMaxHz = 5.0;

// Coherence smoothed over ±kSmoothHz and averaged per bin with its bias from independent
// noise (1/M_eff for M_eff effective averages, dsp/welch.h) removed, then lowered by z standard
// deviations of what independent noise gives for such a mean: 0 where the sensors share
// nothing significant. γ̂² of a single bin is too noisy to weight by (its bias 1/M alone
// exceeds the coherence of a quiet leak); the mean over a band is not. skip(k) marks bins that
// count as incoherent (hum, outside a band); they are left out of the means and stay 0.
// One value per bin 0 … block_len/2 − 1; all 0 without a known coherence.
inline constexpr double kSmoothHz = 12.0;
inline constexpr double kWeightShrinkSd = 2.0;
template <typename Skip>
std::vector<double> shared_coherence(const SignalData& s, Skip skip, double z);

// Half-width around every hum harmonic that the leak of an unwindowed block's strong line may
// reach; the coherence there is the hum's, not the leak's.
inline constexpr double kHumSkirtHz = 12.0;
// Bin k lies within kHumSkirtHz of a harmonic of mains (Hz; 0: no hum, never).
bool near_hum(int k, int mains, const SignalData& s);

// True when auto_a/auto_b belong to cross_avg and average at least two blocks.
bool coherence_known(const SignalData& s);
// γ² of bin k (see above); meaningful only when coherence_known.
double coherence(const SignalData& s, int k);

// The weighting a pass applies for the one asked for (SCOT and ML become PHAT without a
// known coherence).
int effective_weighting(const SignalData& s, int weighting);

// cross_filt = ψ·cross_avg for the effective weighting (plain: a copy). Returns that weighting.
// ML judges the coherence without the bins near the hum of mains_hz (0: none).
int weight_cross_spectrum(SignalData& s, int weighting, int mains_hz = 0);

// Removes the hum lines of mains_hz (50 or 60; anything else does nothing) from cross_filt:
// every harmonic below half the sample rate loses kHumCoreHz on each side, widened up to
// kHumMaxHz while the sensors' power stands well above its surroundings. Mirror bins alike.
void remove_hum(SignalData& s, int mains_hz);

// Takes out of cross_filt the part of the curve that is symmetric about the correlation index
// peak_index (fractional) within about `reach` lags of it, and leaves the rest: a source beyond
// a sensor (a pump) peaks at that pipe end with lobes symmetric about it, so it goes; a leak
// further inside keeps its full peak. Turned so that peak_index is lag 0, the symmetric part
// is Re Z_k; its smooth trend over the bins (a Gaussian of σ = N / (2π·reach) bins, three
// running means) is the part within ±reach lags, and a leak's cos(ω_k·d) at a distance d
// beyond a few reaches averages out of it.
void remove_symmetric_source(SignalData& s, double peak_index, double reach);

// "plain", "phat", "scot", "ml"; and back (nothing for another text).
const char* weighting_name(int weighting);
std::optional<int> weighting_from_name(std::string_view name);

template <typename Skip>
std::vector<double> shared_coherence(const SignalData& s, Skip skip, double z) {
  const int half = s.block_len / 2;
  std::vector<double> out(static_cast<std::size_t>(half), 0.0);
  if (!coherence_known(s)) return out;
  std::vector<double> g(out.size(), 0.0);
  std::vector<char> used(out.size(), 0);
  for (int k = 1; k < half; ++k) {
    if (skip(k)) continue;
    g[static_cast<std::size_t>(k)] = coherence(s, k);
    used[static_cast<std::size_t>(k)] = 1;
  }
  const double m = effective_blocks(s);
  const double mu0 = null_coherence_mean(m);
  const double sd1 = null_coherence_sd(m) * std::sqrt(bin_spread(s.block_window));
  const int w = std::max(1, static_cast<int>(std::lround(kSmoothHz * s.block_len / s.sample_rate)));
  double sum = 0.0;
  int count = 0;
  // Running sums over k − w … k + w.
  for (int k = -w; k < half; ++k) {
    const int in = k + w, out_k = k - w - 1;
    if (in < half && used[static_cast<std::size_t>(in)]) sum += g[static_cast<std::size_t>(in)], ++count;
    if (out_k >= 0 && used[static_cast<std::size_t>(out_k)]) sum -= g[static_cast<std::size_t>(out_k)], --count;
    if (k < 1 || !used[static_cast<std::size_t>(k)] || count == 0) continue;
    const double excess = sum / count - mu0 - z * sd1 / std::sqrt(static_cast<double>(count));
    out[static_cast<std::size_t>(k)] = std::max(0.0, excess / (1.0 - mu0));
  }
  return out;
}

}  // namespace tessaran
