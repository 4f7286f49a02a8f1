// The window's operations on the stored result: band changes, the filter analysis, the
// exclusion and the redraw, each over the engine's display.
#include <utility>

#include "dsp/correlation.h"
#include "dsp/quality.h"
#include "engine/measurement.h"

namespace tessaran {

void MeasurementEngine::band_changed() {
  // The automatic choice redoes its whole pass: its band comes from the operator's.
  if (automatic_method_) {
    redraw();
    return;
  }
  correlation_core_small(signal_, corr_, stats_, display_);
}

void MeasurementEngine::band_type_changed() { RadioGroup2Click(signal_, corr_, stats_, display_); }

void MeasurementEngine::spectrum_view_changed(int item) { RadioGroup1Click(corr_, item, display_); }

void MeasurementEngine::hydro_changed() { CB_hydroClick(signal_, corr_, stats_, display_); }

void MeasurementEngine::wide_band() { tessaran::wide_band(signal_, corr_, stats_, display_); }

void MeasurementEngine::velocity_band(const VafInput& in) { vaf(corr_, in, display_); }

int MeasurementEngine::filter_analysis(const VafInput& in) {
  return analysis_corr(signal_, corr_, stats_, in, display_);
}

void MeasurementEngine::exclusion_released(int exclude_hi) {
  corr_.exclude_hi = exclude_hi;
  if (corr_.exclude_hi < corr_.exclude_lo) std::swap(corr_.exclude_lo, corr_.exclude_hi);
  // fft_buf still holds the squared correlation of the latest step.
  normalisieren(signal_.fft_buf.data(), signal_.block_len, signal_.corr_norm.data(), signal_, corr_, stats_);
  display_.draw_correlation(0);
}

// With the method chosen on the measurement page, as every cycle does; the status bar then
// says what the step said (the automatic choice's note, a level warning) or returns to normal.
void MeasurementEngine::redraw() {
  if (!signal_.data_valid) return;
  signal_.status_message.clear();
  correlation_step();
  if (!signal_.status_message.empty()) {
    display_.show_status_message(signal_.status_message);
  } else {
    display_.restore_status_bar();
  }
}

}  // namespace tessaran
