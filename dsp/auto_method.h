#pragma once
// The automatic choice of weighting, band and hum notch from the measurement itself.
//
// 1. Hum: lines at the harmonics of 50 or 60 Hz that stand out of both sensors' spectra
//    (tonal power heard by both sensors correlates at zero delay) switch the comb notch on.
// 2. Coherent band: where the coherence, smoothed over ±12 Hz and freed of its 1/M bias,
//    stands above what independent noise gives for the number of averages (a false alarm of
//    1 % over the spectrum); with too little coherence the operator's band stays.
// 3. Candidates: plain, PHAT, SCOT and ML, each in the operator's band and in the coherent
//    band, each a full correlation pass. A candidate is rated by the significance of its peak
//    (peak over the RMS of the curve away from it, both in |r|).
// 4. A peak at or beyond an end of the pipe (|delay| within the end zone of the velocities'
//    uncertainty — dsp/delay_estimate.h — or its main lobe's half-width of the pipe's travel
//    time, or beyond it) is what a source outside the sensors gives (a pump or traffic beyond
//    a sensor), or a leak next to a sensor: a delay alone cannot tell them apart. A peak at the
//    end is removed with its lobes (remove_symmetric_source); the lags beyond the end and two
//    lobes inwards are set aside, and the candidate is rated by its strongest peak inside the
//    pipe net of what the removal may leave of the end source, if that one stands out of the
//    noise. What it may leave is the largest of a share of its peak (the source's peak is not
//    quite even), what is left next to it, and what is left at the inside peak's mirror image
//    about the source: the source's residue, odd or even, is as high there as at the peak.
// 4b. Besides the operator's and the coherent band, two-octave trial bands an octave apart
//    (from 12.5 Hz) for PHAT, SCOT and ML.
// 4a. With hum about, a peak at zero delay made mostly by the bins next to the hum harmonics
//    is hum the notch left over (a leak spreads over its band): it counts as nothing. The
//    coherent band is looked for outside those bins, too.
// 5. The plain correlation is kept whenever it is clear on its own (no hum, peak inside the
//    pipe and well above the noise), so the choice never loses what plain finds; otherwise the
//    most significant candidate wins.
// 6. The result is clear only when its peak stands further out of the noise than noise alone
//    would make any peak in all the curves tried, and lies inside the pipe with its interval.
//    Failing that, a peak that stands out as clearly at an end (or whose interval reaches one)
//    is the result "the strongest source is at or beyond sensor A/B" (at_end); a hum residue
//    at zero delay counts as nothing, at the global peak and at the inside one alike.
// Without the coherence of two or more blocks only plain and PHAT in the operator's band are
// tried. The final pass is left in the signal data like any other: corr_norm, peak, cursor;
// the statistics receive that pass only.
#include <string>

#include "dsp/delay_estimate.h"
#include "dsp/signal_data.h"

namespace tessaran {

// Significance above which a curve's peak counts as found (the highest of 16384 values of pure
// noise lies near 4 times their RMS), and above which plain is taken as clear on its own.
inline constexpr double kFoundSignificance = 5.0;
inline constexpr double kClearSignificance = 8.0;

struct AutoChoice {
  int weighting = weighting_plain;
  int hum_notch = 0;           // Hz, 0 off
  int filter_li = 1;           // band of the final pass, Hz
  int filter_re = 3000;
  bool coherent_band = false;  // the band came from the coherence
  int end_set_aside = 0;       // −1 a peak at the A end was set aside, +1 at the B end, 0 none
  double significance = 0.0;
  // The peak is clear (dsp/delay_estimate.h: clear_significance over the curves tried, inside
  // the pipe). Otherwise the explanation ends with "no clear peak" and why.
  bool clear = false;
  // Not clear inside the pipe, but the strongest source stands out at or beyond sensor A (−1)
  // or B (+1); 0 otherwise.
  int at_end = 0;
  std::string explanation;     // one line, for the operator
};

// Chooses and runs the final pass. pipe_travel_samples is the travel time of the whole pipe in
// samples (0: no pipe known, nothing is set aside); velocity_uncertainty the share by which the
// real velocities may differ from the typed ones. The operator's band, band type, hum notch
// (forced on every candidate when set) and exclusion in c bound the choice; c holds the chosen
// weighting, notch, band and (when a peak was set aside) the exclusion afterwards.
AutoChoice auto_correlate(SignalData& s, CorrelationState& c, Statistics& st, double pipe_travel_samples,
                          double velocity_uncertainty = kDefaultVelocityUncertainty);

// Harmonics of 50 or 60 Hz standing out of both auto-spectra: the mains frequency, or 0.
int detect_hum(const SignalData& s);

}  // namespace tessaran
