/*
 * Checks how a drag becomes a zoom window and how the pipe zoom switches between the pipe and the
 * whole axis. The pipe zoom works through references into the caller's views and one shared on/off
 * flag, so the tests look at both the returned window and the stored ones.
 */
#include "views/zoom.h"

#include <gtest/gtest.h>

using namespace tessaran;

namespace {

bool same(const IndexWindow& a, const IndexWindow& b) { return a.lo == b.lo && a.hi == b.hi; }

TEST(FreeZoom, NeverAnEmptyWindow) {
  EXPECT_TRUE(same(free_zoom_window(5000, 9000), {5000, 9000}));
  // The press index stays the lower end and the upper one is raised to it plus one; the ends are
  // not swapped.
  EXPECT_TRUE(same(free_zoom_window(9000, 5000), {9000, 9001}));  // right to left
  EXPECT_TRUE(same(free_zoom_window(7000, 7000), {7000, 7001}));  // a click
}

TEST(FreeZoom, CommandArmsAndDisarms) {
  bool free_zoom = false;
  EXPECT_TRUE(zoom_frei(free_zoom));
  EXPECT_FALSE(zoom_frei(free_zoom));
}

struct Windows {
  IndexWindow main_view{1, 16383}, multi1_view{1, 16383}, multi2_view{1, 16383};
  bool pipe_zoom = false;
  ZoomWindows refs() { return {main_view, multi1_view, multi2_view, pipe_zoom}; }
};

TEST(PipeZoom, MainPageTogglesBetweenThePipeWithMarginAndEverything) {
  Windows w;
  // The pipe covers 7000 to 9000; the margin is a tenth of its 2000 indices, giving 7000 − 200 and
  // 9000 + 200.
  const PipeSpan pipe{true, 7000, 2000, 10};
  const IndexWindow on = zoom_rohr(w.refs(), 0, pipe, 16384);
  EXPECT_TRUE(w.pipe_zoom);
  EXPECT_TRUE(same(on, {6800, 9200}));
  EXPECT_TRUE(same(w.main_view, {6800, 9200}));
  const IndexWindow off = zoom_rohr(w.refs(), 0, pipe, 16384);
  EXPECT_FALSE(w.pipe_zoom);
  EXPECT_TRUE(same(off, {1, 16383}));
}

TEST(PipeZoom, MultiSlotsGetThePipeWithoutMargin) {
  Windows w;
  const PipeSpan pipe{true, 7000, 2000, 10};
  zoom_rohr(w.refs(), 1, pipe, 16384);
  EXPECT_TRUE(same(w.multi1_view, {7000, 9000}));
  EXPECT_TRUE(same(w.main_view, {1, 16383}));
  // All views share the flag, so it is cleared to make the second call switch on again.
  w.pipe_zoom = false;
  const IndexWindow shown = zoom_rohr(w.refs(), 2, pipe, 16384);
  EXPECT_TRUE(same(w.multi2_view, {7000, 9000}));
  EXPECT_TRUE(same(shown, {7000, 9000}));
}

TEST(PipeZoom, WithoutAPipeEverythingAndOff) {
  Windows w;
  w.main_view = {100, 200};
  // Starts zoomed in, so both the flag and the narrowed window have something to reset.
  w.pipe_zoom = true;
  const IndexWindow shown = zoom_rohr(w.refs(), 0, PipeSpan{}, 16384);
  EXPECT_FALSE(w.pipe_zoom);
  EXPECT_TRUE(same(shown, {1, 16383}));
}

}  // namespace
