#pragma once
// Welch's estimate of the averaged spectra for the enhanced weightings: every block windowed,
// blocks overlapping, and how many independent averages such overlapping blocks are worth.
//
// Window: Hann, scaled by √(8/3) so that a block keeps its mean power (spectra and levels read
// as without a window). With a hop of half a block the overlapping Hann windows add up to a
// constant, so every sample of a recording weighs alike, and a bin leaks −31 dB into its
// second neighbour instead of the −13 dB of a block cut off square (hum lines stay narrow).
// Two blocks whose starts lie d samples apart give spectra correlated by
//   ρ(d) = Σ w(n)·w(n+d) / Σ w(n)²      (Hann: ρ(N/2) = 1/6; no window: ρ(d) = 1 − d/N)
// and the averages of M blocks at the starts s_i behave like M_eff = M² / Σ_ij ρ(s_i − s_j)²
// independent ones (Hann, hop N/2: M_eff ≈ M / 1.056; back to back: M_eff = M).
//
// The program's own correlation (plain) keeps its blocks as they always were: window_none and
// a hop of one block.
#include <cstdint>

#include "dsp/signal_data.h"

namespace tessaran {

// Hop between the starts of successive blocks for the enhanced weightings: half a block.
inline constexpr int kWelchHopDivisor = 2;

// The block to transform: block_buf (both channels) times the window of s.block_window, put
// into spec_a (which the block step rewrites afterwards anyway), or block_buf itself for
// window_none. block_buf keeps the samples as recorded, which the time signals show.
const TComplex* apply_block_window(SignalData& s);

// ρ(d) of the window for blocks of n samples whose starts lie d apart (0 from d ≥ n on).
double window_overlap(int window, int n, std::int64_t d);

// Records the block just averaged for the effective number of averages: it starts
// s.block_hop samples after the previous one (a whole block when block_hop ≤ 0) and weighs
// s.block_weight in the means, (Σw)² / Σ_ij w_i·w_j·ρ(s_i − s_j)² then. Restarts
// the count with the first block (block_count 1). 3D replaces the mean: one block.
void note_averaged_block(SignalData& s);

// The number of independent averages the auto-spectra and cross_avg are worth (see above);
// auto_blocks itself when the blocks were not recorded by note_averaged_block (a file).
double effective_blocks(const SignalData& s);

// Threshold of the magnitude-squared coherence of one bin that pure independent noise exceeds
// with probability false_alarm, for m independent averages: γ̂² then follows Beta(1, m − 1),
// P(γ̂² > x) = (1 − x)^(m − 1), so x = 1 − false_alarm^(1/(m − 1)). 1 for m ≤ 1.
double coherence_threshold(double m, double false_alarm);

// Mean and standard deviation of γ̂² of one bin of independent noise with m averages.
double null_coherence_mean(double m);
double null_coherence_sd(double m);

// How many times the variance of a mean over many neighbouring bins exceeds that of
// independent bins: 1 + 2·Σ_j ρ_j² of the window's bin-to-bin correlations (Hann: 1 + 2·(4/9 +
// 1/36) ≈ 1.94; none: 1).
double bin_spread(int window);

// Noise of the correlation curve at lag m relative to lag 0, as a share of the variance. The
// curve is the circular correlation of windowed blocks: independent noise gives r(m) the
// variance Σ_t w²(t)·w²(t+m), which is flat without a window but, for Hann, falls to 9 % at
// half a block (w² = 3/2 − 2·cos θ + cos 2θ / 2 up to scale gives (9/4 + 2·cos ωm +
// cos 2ωm / 8) / (35/8)). Noise measured over the whole curve must be scaled back to the lag
// of the peak, or a peak near zero lag looks more significant than it is.
double lag_noise_share(int window, int n, int lag);
// The same for correlation index `index` of a curve from s's blocks.
double curve_noise_share(const SignalData& s, int index);

// z with P(Z > z) = p for a standard normal Z (one-sided), for 0 < p < 1.
double normal_upper_quantile(double p);

}  // namespace tessaran
