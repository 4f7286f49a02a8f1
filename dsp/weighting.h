#pragma once
// Generalised cross-correlation: weightings of the averaged cross-spectrum, the coherence they
// rest on, and a comb notch for mains hum heard by both sensors.
//
// G = cross_avg (mean of conj(A)·B), Saa = auto_a, Sbb = auto_b, all means over the same M
// blocks. Per bin:
//   coherence  γ² = |G|² / (Saa·Sbb), 0 … 1; 0 where an auto-spectrum is 0
//   PHAT       ψ = 1 / |G|                    only the phase is kept, every bin counts alike
//   SCOT       ψ = 1 / sqrt(Saa·Sbb)          G·ψ has the magnitude γ
//   ML         ψ = γ² / (|G|·(1 − γ²))        Hannan-Thomson: bins weighted by their
//                                             signal-to-noise ratio, γ² clamped below 1
// The weighted spectrum G·ψ goes through the band filter, transform, half exchange, squaring
// and normalisation exactly as the plain one, so curve, peak and quality read the same way.
//
// The coherence says something only when several blocks were averaged: with one block γ² ≡ 1,
// SCOT equals PHAT and ML a scaled PHAT. SCOT and ML therefore fall back to PHAT, openly, when
// the auto-spectra hold fewer than two blocks or do not belong to cross_avg.
#include <optional>
#include <string_view>

#include "dsp/signal_data.h"

namespace tessaran {

// Upper clamp of γ² in the ML weight: a fully coherent bin (a hum line, or rounding) outweighs
// an incoherent one by at most 99 : 1 instead of without bound.
inline constexpr double kMaxMlCoherence = 0.99;
// Half-width of the hum notch around every harmonic, and how far it may widen over the
// skirt of a strong line (the blocks are not windowed, so a line leaks into its neighbours).
inline constexpr double kHumCoreHz = 1.0;
inline constexpr double kHumMaxHz = 5.0;

// True when auto_a/auto_b belong to cross_avg and average at least two blocks.
bool coherence_known(const SignalData& s);
// γ² of bin k (see above); meaningful only when coherence_known.
double coherence(const SignalData& s, int k);

// The weighting a pass applies for the one asked for (SCOT and ML become PHAT without a
// known coherence).
int effective_weighting(const SignalData& s, int weighting);

// cross_filt = ψ·cross_avg for the effective weighting (plain: a copy). Returns that weighting.
int weight_cross_spectrum(SignalData& s, int weighting);

// Removes the hum lines of mains_hz (50 or 60; anything else does nothing) from cross_filt:
// every harmonic below half the sample rate loses kHumCoreHz on each side, widened up to
// kHumMaxHz while the sensors' power stands well above its surroundings. Mirror bins alike.
void remove_hum(SignalData& s, int mains_hz);

// "plain", "phat", "scot", "ml"; and back (nothing for another text).
const char* weighting_name(int weighting);
std::optional<int> weighting_from_name(std::string_view name);

}  // namespace tessaran
