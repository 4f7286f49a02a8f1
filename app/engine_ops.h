#pragma once
// The correlation steps the window asks for between measurement cycles, always through the
// engine's display so that the history rows and the result buttons stay in step with what is
// drawn.
#include "dsp/quality.h"

namespace tessaran {

class ProgramState;

// Band limits, band type or exclusion changed: the correlation again on the stored mean.
void band_changed(ProgramState& state);
// CB_hydro toggled (its state already in corr().hydro); the wide band button.
void hydro_changed(ProgramState& state);
void band_wide(ProgramState& state);
// After a zoom, a file open or a change of the method: the full correlation step, then the
// status bar as at the end of a cycle.
void redraw(ProgramState& state);
// The filter analysis of ten bands; thumbnail k's band chosen afterwards.
void filter_analysis(ProgramState& state, const VafInput& vaf_input);
void thumbnail_band(ProgramState& state, int k, const VafInput& vaf_input);
// zoom_rohr of the current page, then the redraw.
void zoom_pipe(ProgramState& state);

}  // namespace tessaran
