#pragma once
// The window of correlation indices that the correlation pictures show: the free zoom (a drag
// over the picture) and the pipe zoom (the pipe with a margin). Free of any toolkit; the caller
// re-lays the pipe and redraws.
#include "pipe/leak_position.h"

namespace tessaran {

// 1 … block_len − 1: everything.
IndexWindow full_window(int block_len);

// Window of a free-zoom drag from the index at the press to the index at the release; never
// empty: a drag from right to left (or a click) gives the one-index window start … start + 1.
IndexWindow free_zoom_window(int zoom_start, int release_index);

// The pipe on the correlation axis (Part of the pipe model's layout).
struct PipeSpan {
  bool pipe_valid = false;
  int pipe_start = 0;  // first index of the pipe window
  int pipe_span = 0;   // indices the pipe covers
  int tolerance = 10;  // percent of the span added at each end on the main page
};

// Pipe window widened at each end by trunc(tolerance × span / 100) indices (or not).
IndexWindow pipe_window(const PipeSpan& pipe, bool with_margin);

// The windows a pipe zoom may change.
struct ZoomWindows {
  IndexWindow& main_view;
  IndexWindow& multi1_view;
  IndexWindow& multi2_view;
  bool& pipe_zoom;
};

// zoom_rohr for the page of multi_slot (0 main, 1/2 multi page): without a pipe the pipe zoom
// is off and the main window shows everything; with one the pipe zoom toggles the window of the
// slot between everything and the pipe (main page with margin). Returns the window the page now
// shows (what set_mode_left_right gives).
IndexWindow zoom_rohr(ZoomWindows w, int multi_slot, const PipeSpan& pipe, int block_len);

// zoom_frei: arms the free zoom, or disarms it when armed. Returns the new state.
bool zoom_frei(bool& free_zoom);

}  // namespace tessaran
