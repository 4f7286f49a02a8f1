#pragma once
// Snapshot builders: the <View>Data of each view from the core's state.
#include "dsp/signal_data.h"
#include "views/gui/view_data.h"

namespace tessaran {

ScaleData scale_snapshot(const ColourTable& colours, int sample_rate);

TimeSignalData time_signal_snapshot(const SignalData& s, bool sensor_a, const ColourTable& colours);

// The spectrum view chosen in c.spectrum_view (or spectrum_gamma2). For views 0 to 3, when
// picture_height > 0 the arrays are rescaled in place so that their peak equals picture_height
// (the pixel heights that the spectrum view has always left in cross_mag, mag_a and mag_b, and
// that a correlation file saved afterwards holds); 0 leaves them alone. γ² is drawn on the fixed
// scale 0 … 1 and only when the coherence is known (two or more averaged blocks).
SpectrumData spectrum_snapshot(SignalData& s, const CorrelationState& c, const ColourTable& colours,
                               int view, int picture_height);

CorrelationData correlation_snapshot(const SignalData& s, const CorrelationState& c,
                                     const ColourTable& colours, const IndexWindow& view);

HistoryData history_snapshot(const SignalData& s, int history_rows, const ColourTable& colours);

}  // namespace tessaran
