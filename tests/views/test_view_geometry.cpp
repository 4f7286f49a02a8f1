#include "views/view_geometry.h"

#include <gtest/gtest.h>

using namespace tessaran;

namespace {

const IndexWindow kFull{1, 16383};

TEST(BandFromDrag, EdgesOrderedClampedAndNeverEmpty) {
  struct Case {
    int press, release, li, re;
  };
  const Case cases[] = {
      {100, 50, 150, 300},    // right to left: swapped
      {50, 100, 150, 300},    // the mirrored drag gives the same band
      {100, 100, 300, 305},   // one column: 5 Hz
      {100, -20, 3, 300},     // release left of the picture counts as column 1
      {100, 1100, 300, 3300}, // no upper clamp: above fs/2
  };
  for (const Case& c : cases) {
    const Band b = band_from_drag(c.press, c.release, 1000, 6000);
    EXPECT_EQ(b.li, c.li) << c.press << "→" << c.release;
    EXPECT_EQ(b.re, c.re) << c.press << "→" << c.release;
  }
}

TEST(DelayCaption, OneDecimalInTheUnitSystemsSeparator) {
  EXPECT_EQ(delay_caption(8192, 8192, 6000, 0), "0,0ms");
  EXPECT_EQ(delay_caption(8252, 8192, 6000, 0), "10,0ms");
  EXPECT_EQ(delay_caption(8132, 8192, 6000, 1), "-10.0ms");
}

TEST(DelayLabel, RightOfALineInTheLeftHalfLeftOfItInTheRightHalf) {
  // 1000 px picture at left 50, label 60 px wide.
  const int left_half = delay_label_left(4000, 1000, 16384, kFull, 60, 50);
  const int x_left = get_abs_pos(4000, 1000, 16384, kFull);
  EXPECT_EQ(left_half, x_left + 50);
  const int right_half = delay_label_left(12000, 1000, 16384, kFull, 60, 50);
  EXPECT_EQ(right_half, get_abs_pos(12000, 1000, 16384, kFull) + 50 - 60);
  // Zoomed: the label stays beside its line, not where the line would be unzoomed.
  const IndexWindow zoom{8000, 8400};
  EXPECT_EQ(delay_label_left(8100, 1000, 16384, zoom, 60, 0), 250);
}

TEST(Marker, IconByQualityAndArrowsOutsideTheWindow) {
  EXPECT_EQ(marker_icon(9.9f), 2);
  EXPECT_EQ(marker_icon(10.0f), 1);
  EXPECT_EQ(marker_icon(59.0f), 1);
  EXPECT_EQ(marker_icon(60.0f), 0);

  const IndexWindow zoom{8000, 8400};
  const MarkerPlace inside = marker_place(8200, 80.0f, 1000, 16384, zoom);
  EXPECT_EQ(inside.left, 500 - 9);
  EXPECT_FALSE(inside.arrow_left || inside.arrow_right);
  // Left of the window the index gives column 0 (outside 1 … N-1 it is 0 too).
  const MarkerPlace left = marker_place(7000, 80.0f, 1000, 16384, zoom);
  EXPECT_EQ(left.left, 0);
  EXPECT_TRUE(left.arrow_left);
  const MarkerPlace right = marker_place(9000, 5.0f, 1000, 16384, zoom);
  EXPECT_EQ(right.left, 1000 - 16);
  EXPECT_TRUE(right.arrow_right);
  EXPECT_EQ(right.icon, 2);
}

TEST(ThumbnailGrid, TwoRowsOfFiveWithLabelsUnder) {
  const ThumbnailGrid g = thumbnail_grid(1000, 300);  // tw 176, th 120
  EXPECT_EQ(g.thumbs[0], (PlainRect{20, 20, 176, 120}));
  EXPECT_EQ(g.thumbs[4], (PlainRect{4 * 176 + 100, 20, 176, 120}));
  EXPECT_EQ(g.thumbs[5], (PlainRect{20, 160, 176, 120}));
  EXPECT_EQ(g.labels[7], (PlainRect{2 * 176 + 60, 280, 176, 13}));
  EXPECT_EQ(best_band_bar(g, 8), (PlainRect{2 * 176 + 60, 160, 176, 10}));
}

TEST(ThumbnailBand, NineBandsOfTheAnalysisEdges) {
  const std::array<int, 5> e{1, 93, 187, 750, 3000};
  const std::pair<int, int> expected[] = {{1, 93},    {1, 187},   {1, 750},
                                          {1, 3000},  {93, 187},  {93, 750},
                                          {187, 750}, {187, 3000}, {750, 3000}};
  for (int k = 1; k <= 9; ++k) {
    const Band b = thumbnail_band(k, e);
    EXPECT_EQ(std::make_pair(b.li, b.re), expected[k - 1]) << k;
  }
}

}  // namespace
