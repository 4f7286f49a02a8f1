#pragma once
// What the pictures of the measurement page share besides the colours: the index windows of
// the correlation pictures, the zoom state, and the picture layout that the main page's layout
// computes from the screen's work-area width. Pixels and correlation indices are integers.
#include "pipe/leak_position.h"

namespace tessaran {

struct ViewWindows {
  // Index windows of the correlation pictures; each starts as 1 … block_len − 1.
  IndexWindow main_view;    // main page and multi slot 1
  IndexWindow multi1_view;  // set by the pipe zoom in multi slot 1, used by the multi page
  IndexWindow multi2_view;  // multi slot 2
  IndexWindow view;         // the page being drawn, selected by set_mode_left_right
  bool pipe_zoom = false;   // the window is the pipe
  bool free_zoom = false;   // the next left drag on the correlation picture sets the window
  int zoom_start = 0;       // index at the press of a zoom drag
  double delay_ms = 0.0;    // delay shown last, negative when sensor A hears the leak first

  // Picture layout (pixels): correlation, spectrum and scale pictures at pic_left, pic_width
  // wide; the two time-signal pictures time_pic_width wide at pic_left and time_b_left.
  int pic_left = 50;
  int pic_width = 0;
  int time_pic_width = 0;
  int time_b_left = 0;
  bool show_time = true;  // time signals are drawn only while their band is 45 px or higher
};

// The picture layout from the screen's work-area width A (pixels).
inline void set_picture_layout(ViewWindows& v, int work_area_width) {
  v.pic_left = 50;
  v.pic_width = work_area_width - 110;
  v.time_pic_width = (work_area_width - 160) / 2;
  v.time_b_left = v.time_pic_width + 100;
}

}  // namespace tessaran
