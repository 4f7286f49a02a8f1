#pragma once
// A polyline of many points drawn as what each pixel column can show. Where the points are
// denser than the columns (16384 samples over 1850 px), each column becomes one vertical line
// from its lowest to its highest point, reaching back to the previous column's last point so the
// curve stays joined: the pixels of the plain polyline, to the eye, at a tenth of the work.
// Sparse points (a zoomed window) are drawn as the plain polyline.
#include <vector>

#include <QLine>
#include <QPainter>
#include <QPoint>

namespace tessaran {

class ColumnCurve {
 public:
  // x must not decrease between calls (columns left to right); `expected` is the number of
  // points to come, `columns` the width they span.
  ColumnCurve(int expected, int columns);
  void add(int x, int y);
  void draw(QPainter& p);
  bool dense() const { return dense_; }
  // Dense curves: the column lines, for a caller that fills them its own way.
  const std::vector<QLine>& finish();

 private:
  void close_column();

  bool dense_;
  std::vector<QPoint> points_;  // sparse: the polyline itself
  std::vector<QLine> lines_;    // dense: one line per column, and any jump over columns
  bool open_ = false;
  int cx_ = 0, ymin_ = 0, ymax_ = 0, last_y_ = 0;
};

}  // namespace tessaran
