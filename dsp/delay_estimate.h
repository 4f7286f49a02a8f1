#pragma once
// The delay of a correlation pass finer than one sample, its confidence interval, and the
// leak position that follows from a delay.
//
// Sub-sample peak: the correlation is the transform of the filtered spectrum in cross_filt,
// so between two indices it is known exactly as the band-limited sum
//   r(m) = Re Σ_k X_k · exp(−2πi·k'·m / N)   (k' = k, or k − N in the upper half)
// Newton steps on r'(m) = 0 from the integer peak find its maximum. A parabola through three
// samples is pulled towards the integer index by an amount that depends on the peak's shape
// (and so on band and weighting); the exact sum has no such bias, so no correction is needed.
//
// Confidence interval: from the peak's width and its height above the curve's noise. With r_p
// the peak and σ_r the RMS of r away from it (ρ = r_p/σ_r), the noise tilts the curve at the
// peak by about σ_r·β_n and the peak, of curvature r_p·β_s², moves by σ_τ = β_n / (ρ·β_s²)
// samples (the timing error of a matched filter). β_n² is the mean squared frequency of the
// noise in the pass's spectrum (per bin ∝ |X|²/γ²); β_s² = (π / 2w)² comes from the distance w
// to the first zero of r on either side of the peak, exact for a cosine-shaped peak and, unlike
// the curvature at the peak itself, hardly moved by the noise. The interval is ±1.96 σ_τ.
// Where another maximum of |r| comes within 1.96·√2·σ_r of the peak (a neighbouring cycle of a
// narrow-band peak, a second source, hum), noise could as well have made that one the highest,
// so the interval reaches out to it. A peak that does not stand out of the noise at all
// (ρ up to 1.96·√2 ≈ 2.8) has no interval.
#include <optional>
#include <span>
#include <string>

#include "dsp/signal_data.h"
#include "pipe/sections.h"

namespace tessaran {

struct SubsamplePeak {
  double index = 0.0;     // fractional correlation index; the cursor stays on the integer one
  double delay_ms = 0.0;  // (index − centre_index) · 1000 / sample_rate, negative: A first
  double sharpness = 0.0;  // β_s² = (π / 2w)², rad² per sample²; 0 when unknown
};

// The sub-sample maximum of |r| next to peak_index of the last pass (cross_filt and corr_norm
// must still hold that pass's spectrum and curve). Stays on peak_index when the curve has no
// proper maximum there.
SubsamplePeak subsample_peak(const SignalData& s, int peak_index);

// Indices on each side of the peak that belong to it when the noise of the curve is measured.
inline constexpr int kPeakGuard = 256;

struct DelayInterval {
  double half_width_ms = 0.0;  // 95 %: delay ± half_width_ms
  double significance = 0.0;   // ρ = peak / RMS of the curve away from it (in |r|)
  int rival_index = -1;        // the farthest maximum that could have been the peak, or -1
};

// RMS of |r| relative to the peak over corr_norm outside peak ± kPeakGuard and outside the
// exclusion range, as it stands at the peak's lag (a windowed block step leaves less noise
// far from zero lag, dsp/welch.h): 1/ρ. 0 for a curve that is zero there.
double curve_noise(const SignalData& s, const CorrelationState& c, int peak_index);

// The interval of the last pass's peak (corr_norm normalised at c.peak_index; see above).
// Nothing when the peak does not stand out of the noise.
std::optional<DelayInterval> delay_confidence(const SignalData& s, const CorrelationState& c,
                                              const SubsamplePeak& peak);

// A peak counts as clear when noise alone would reach its significance with a probability of
// at most kPeakFalseAlarm: the curve of a band of B bins holds about 2·B independent values of
// r (at most block_len), each Gaussian under noise, and |r| of the highest of n·tries of them
// (tries: curves searched, e.g. the candidates of the automatic choice) exceeds z with
// probability n·tries·erfc(z/√2). The threshold is that z, and never below kFoundSignificance.
inline constexpr double kPeakFalseAlarm = 0.01;
double clear_significance(const SignalData& s, int tries, double false_alarm = kPeakFalseAlarm);
// Share by which the real sound velocities may differ from the typed ones (95 %): velocities
// come from tables of materials, and ±5 % is what those give for a pipe whose make is known.
inline constexpr double kDefaultVelocityUncertainty = 0.05;

// Half-width, in samples, of the zone about each pipe end (delay ±T, T = travel_samples) whose
// delays cannot be told from that end: the travel time is known only to the velocities'
// uncertainty (a source beyond B peaks at the real T, which the typed velocity misses by up to
// that share), and never to better than 3 samples.
double end_zone_samples(double travel_samples, double velocity_uncertainty);
// |delay| in samples from which on a peak counts as at an end: the end zone off T, and the
// delay itself known only to the velocities' uncertainty as a place (a delay d at the typed
// velocity is a place whose distance from the pipe's middle may be (1 + u) times as far).
double end_inner_edge(double travel_samples, double velocity_uncertainty);

// The end of the pipe that a peak offset_samples from the centre, with an interval of
// ± half_samples, reaches (|offset| + half at end_inner_edge or beyond): +1 the B end
// (positive delay: B heard the noise first), −1 the A end, 0 neither (or no pipe). Such a peak
// cannot be told from a source beyond that end. An interval that reaches both ends gives the
// end nearer to the peak.
int pipe_end_reached(double offset_samples, double half_samples, double travel_samples,
                     double velocity_uncertainty = kDefaultVelocityUncertainty);
bool reaches_pipe_end(double offset_samples, double half_samples, double travel_samples,
                      double velocity_uncertainty = kDefaultVelocityUncertainty);
// The end such a peak is a result at: "the strongest source is at or beyond sensor A/B", its
// place that sensor's ± as far inside as the interval reaches. Such a ± of more than a quarter
// of the pipe is no place (a rival far inside widened the interval): 0 then, as for a peak that
// reaches no end.
inline constexpr double kEndResultMaxShare = 0.25;
int pipe_end_result(double offset_samples, double half_samples, double travel_samples,
                    double velocity_uncertainty = kDefaultVelocityUncertainty);
// The same for the last pass's peak and its 95 % interval; 0 (false) without a pipe or an
// interval.
int interval_pipe_end(const SignalData& s, const CorrelationState& c, double travel_samples,
                      double velocity_uncertainty = kDefaultVelocityUncertainty);
int interval_end_result(const SignalData& s, const CorrelationState& c, double travel_samples,
                        double velocity_uncertainty = kDefaultVelocityUncertainty);
bool interval_reaches_pipe_end(const SignalData& s, const CorrelationState& c, double travel_samples,
                               double velocity_uncertainty = kDefaultVelocityUncertainty);

// Why the last pass's peak of the given significance is not clear, beginning "no clear peak";
// empty when it is clear. A peak at an end of the pipe, or whose interval reaches one
// (at_pipe_end), may as well come from a source beyond a sensor.
std::string peak_unclear_reason(const SignalData& s, double significance, int tries, bool at_pipe_end);

// Distance from sensor A, in the sections' length unit, of the leak whose noise arrives with
// delay_s (seconds, negative: A first), for sections listed from A with their velocities: the
// noise reaches A after t_A = (T + delay_s) / 2 (T = travel time of the whole pipe). Nothing
// when t_A lies outside 0 … T or the pipe has no travel time.
std::optional<double> distance_from_delay(std::span<const Tsection> sections, double delay_s);

// Distances from A of delay ± half_width, each limited to the pipe: half their difference is
// the ± of the position from the delay. With a velocity_uncertainty u the ± also holds the
// position's spread when every velocity is (1 ± u) times the typed one (the pipe's length is
// known; its travel time is not), added in quadrature: both are 95 % half-widths of independent
// errors. Nothing when the pipe has no travel time.
std::optional<double> distance_half_width(std::span<const Tsection> sections, double delay_s,
                                          double half_width_s, double velocity_uncertainty = 0.0);

// Distance from sensor A (0) or B (the pipe's length) within which a result at that end
// (pipe_end_reached) lies: the end zone, or as far inside as the peak's interval reaches.
// side +1 B, −1 A. Nothing without a travel time.
std::optional<double> end_result_reach(std::span<const Tsection> sections, int side, double delay_s,
                                       double half_width_s, double velocity_uncertainty,
                                       double sample_rate);

}  // namespace tessaran
