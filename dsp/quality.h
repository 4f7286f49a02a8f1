#pragma once
// Quality rating of the correlation curve, statistics of the peak delays, and the filter
// analysis over ten trial bands.
#include <string>

#include "lang/Usprache.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"

namespace tessaran {

// Clarity 0 … 100 of a curve: 1e8 / total variation, truncated; a flat curve gives 100.
float get_q(const float* curve, int n);
float get_q(const SignalData& s);  // of corr_norm

// Lamp colours with only the named lamp ("red", "yellow", "green") lit.
LampColours ampel(const std::string& farbe);

// The quality panel's values. duration_text is the current text of L_duration; m_unit the unit
// system (0 metric, 1 imperial) that picks the decimal separator. Sorts the statistics.
QualityPanel get_quality(const SignalData& s, Statistics& st, const LanguageTable& lang,
                         const std::string& duration_text, int m_unit);

void reset_statistics(SignalData& s, Statistics& st);  // also block_count := 0
void update_statistics(Statistics& st, float new_delay);
void sort_shell(Statistics& st);  // by count, descending; equal counts keep their order

// Inputs of the velocity band: the first pipe section's velocity in the unit system's
// velocity unit and the unit system.
struct VafInput {
  int velocity = 0;
  int m_unit = 0;
};

// Band from the sound velocity (hydrophones: 1 … 250 Hz), shown on L_fli/L_fre.
void vaf(CorrelationState& c, const VafInput& in, Display& display);

// The filter analysis: ten bands, scores, delays, thumbnails; the best band is marked and the
// tenth band stays in effect. Returns the best band 1 … 10, or 0 when all scores are 0.
int analysis_corr(SignalData& s, CorrelationState& c, Statistics& st, const VafInput& in,
                  Display& display);

}  // namespace tessaran
