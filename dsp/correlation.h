#pragma once
// From the mean cross-spectrum to the correlation curve and its peak: band filter, transform,
// half exchange, squaring, normalisation; and the band controls that redo it.
#include "dsp/display.h"
#include "dsp/signal_data.h"

namespace tessaran {

// Bin of a band limit in Hz: block_len · f / sample_rate truncated (1 Hz → 2, 250 Hz → 682,
// 3000 Hz → 8192 at 6000 Hz and 16384 bins), limited to 0 … block_len / 2.
int band_bin(int f, int block_len, int sample_rate);

// Delay in ms of a correlation index: negative when the noise reached sensor A first.
float index_delay(int index, int centre_index, int sample_rate);

// cross_avg → cross_filt, keeping (bandpass) or removing (notch) filter_li … filter_re.
void spektrum_filtern(SignalData& s, const CorrelationState& c);
// The band filter of spektrum_filtern on what cross_filt already holds (a weighted spectrum).
void band_filter_in_place(SignalData& s, const CorrelationState& c);
// Exchanges the halves of fft_buf[].re so that zero lag sits at centre_index.
void korrelation_sortieren(SignalData& s);
// fft_buf[].re = (re / 1000)^2.
void korrelation_quadrieren(SignalData& s);
// Peak search (outside the exclusion range) over input[].re, statistics feed, and
// output = input scaled to 16384 at the peak. Scores the band while a filter analysis runs.
void normalisieren(const TComplex* input, int n, float* output, const SignalData& s,
                   CorrelationState& c, Statistics& st);

// Steps shared by every correlation pass: band filter, transform of cross_filt into fft_buf,
// half exchange, squaring and normalisation into corr_norm. A weighting or hum notch in c is
// applied to cross_avg before the band filter; without them this is the plain correlation.
void correlate_band(SignalData& s, CorrelationState& c, Statistics& st);

// The transform half of correlate_band on what cross_filt holds: transform, half exchange,
// squaring and normalisation into corr_norm.
void correlate_filtered(SignalData& s, CorrelationState& c, Statistics& st);

// The full correlation step, drawn where multi_slot says. Does nothing without data.
void correlation_core(SignalData& s, CorrelationState& c, Statistics& st, Display& display);
// The correlation redone after a band change, always drawn on the main page, then the status
// bar shows status_message.
void correlation_core_small(SignalData& s, CorrelationState& c, Statistics& st, Display& display);

// Band controls. item is the chosen item of RadioGroup1; RadioGroup2's choice is in band_type.
void RadioGroup1Click(CorrelationState& c, int item, Display& display);
void RadioGroup2Click(SignalData& s, CorrelationState& c, Statistics& st, Display& display);
// Called after CB_hydro changed to c.hydro.
void CB_hydroClick(SignalData& s, CorrelationState& c, Statistics& st, Display& display);
void wide_band(SignalData& s, CorrelationState& c, Statistics& st, Display& display);

// "<filter_li>Hz", "<filter_re>Hz" on L_fli and L_fre.
void show_band(const CorrelationState& c, Display& display);

}  // namespace tessaran
