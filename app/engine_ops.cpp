#include "app/engine_ops.h"

#include "dsp/correlation.h"
#include "state/program_state.h"
#include "views/view_geometry.h"
#include "views/zoom.h"

namespace tessaran {

void band_changed(ProgramState& state) { state.engine().band_changed(); }

void hydro_changed(ProgramState& state) { state.engine().hydro_changed(); }

void band_wide(ProgramState& state) { state.engine().wide_band(); }

void redraw(ProgramState& state) { state.engine().redraw(); }

void filter_analysis(ProgramState& state, const VafInput& vaf_input) {
  state.engine().filter_analysis(vaf_input);
}

void thumbnail_band(ProgramState& state, int k, const VafInput& vaf_input) {
  CorrelationState& c = state.corr();
  Display& display = state.engine().display();
  if (k == kThumbnails) {
    state.engine().velocity_band(vaf_input);
  } else {
    const Band b = thumbnail_band(k, state.stats().band_edges);
    c.filter_li = b.li;
    c.filter_re = b.re;
    show_band(c, display);
  }
  if (!state.signal().no_result) band_changed(state);
}

void zoom_pipe(ProgramState& state) {
  ViewWindows& v = state.views();
  const PipeModel& pipe = state.pipe();
  const PipeSpan span{pipe.pipe_valid, pipe.pipe_start, pipe.pipe_span, state.settings().tolerance};
  v.view = zoom_rohr(ZoomWindows{v.main_view, v.multi1_view, v.multi2_view, v.pipe_zoom}, state.corr().multi_slot,
                     span, state.signal().block_len);
  redraw(state);
}

}  // namespace tessaran
