/*
 * Computes which correlation indices a picture shows, for a drag and for the toggle between pipe
 * and full range. One pipe_zoom flag serves all slots, so a toggle in one slot decides the
 * direction of the next in another.
 */
#include "views/zoom.h"

namespace tessaran {

IndexWindow full_window(int block_len) { return {1, block_len - 1}; }

IndexWindow free_zoom_window(int zoom_start, int release_index) {
  IndexWindow w{zoom_start, release_index};
  if (w.lo >= w.hi) w.hi = w.lo + 1;
  return w;
}

IndexWindow pipe_window(const PipeSpan& pipe, bool with_margin) {
  // Integer division truncates: 10 % of a span of 255 gives 25.
  const int m = with_margin ? pipe.tolerance * pipe.pipe_span / 100 : 0;
  return {pipe.pipe_start - m, pipe.pipe_start + pipe.pipe_span + m};
}

// w is a copy, but its members are references, so the caller's windows and flag change.
IndexWindow zoom_rohr(ZoomWindows w, int multi_slot, const PipeSpan& pipe, int block_len) {
  if (!pipe.pipe_valid) {
    w.pipe_zoom = false;
    w.main_view = full_window(block_len);
  } else {
    w.pipe_zoom = !w.pipe_zoom;
    IndexWindow& slot = multi_slot == 1   ? w.multi1_view
                        : multi_slot == 2 ? w.multi2_view
                                          : w.main_view;
    slot = w.pipe_zoom ? pipe_window(pipe, multi_slot == 0) : full_window(block_len);
  }
  return set_mode_left_right(multi_slot, w.main_view, w.multi2_view);
}

bool zoom_frei(bool& free_zoom) {
  free_zoom = !free_zoom;
  return free_zoom;
}

}  // namespace tessaran
