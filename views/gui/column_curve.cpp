/*
 * Thins a left-to-right polyline while it is being fed. The constructor fixes the mode: sparse
 * points are kept as they come, dense ones merge into one open column. That column becomes a line
 * when x changes or finish() runs.
 */
#include "views/gui/column_curve.h"

#include <algorithm>

namespace tessaran {

ColumnCurve::ColumnCurve(int expected, int columns) : dense_(expected > 2 * std::max(columns, 1)) {
  if (dense_)
    lines_.reserve(static_cast<std::size_t>(columns) + 16);
  else
    points_.reserve(static_cast<std::size_t>(std::max(expected, 0)) + 1);
}

void ColumnCurve::close_column() {
  if (open_) lines_.emplace_back(cx_, ymin_, cx_, ymax_);
}

void ColumnCurve::add(int x, int y) {
  if (!dense_) {
    points_.emplace_back(x, y);
    return;
  }
  if (open_ && x == cx_) {
    ymin_ = std::min(ymin_, y);
    ymax_ = std::max(ymax_, y);
  } else {
    close_column();
    if (open_ && x > cx_ + 1) {
      // A jump over empty columns: the joining segment itself.
      lines_.emplace_back(cx_, last_y_, x, y);
      ymin_ = ymax_ = y;
    } else if (open_) {
      // Starting from the previous last_y_ keeps the curve joined: after (3, 10) and (3, 40), the
      // point (4, 20) opens column 4 with the range 20 to 40.
      ymin_ = std::min(last_y_, y);
      ymax_ = std::max(last_y_, y);
    } else {
      ymin_ = ymax_ = y;
    }
    cx_ = x;
    open_ = true;
  }
  last_y_ = y;
}

void ColumnCurve::draw(QPainter& p) {
  if (!dense_) {
    if (points_.size() == 1) p.drawPoint(points_.front());
    if (points_.size() > 1) p.drawPolyline(points_.data(), static_cast<int>(points_.size()));
    return;
  }
  finish();
  p.drawLines(lines_.data(), static_cast<int>(lines_.size()));
}

const std::vector<QLine>& ColumnCurve::finish() {
  close_column();
  // Clearing open_ keeps a second finish() or draw() from appending the last column again.
  open_ = false;
  return lines_;
}

}  // namespace tessaran
