/*
 * Paints the pipe as a shaded bar with section borders and an optional leak marker. set_data swaps
 * in a whole new record and requests a repaint; paintEvent works out the positions from that
 * record and the current widget size, so a resize needs no recalculation elsewhere.
 */
#include "app/pipe_strip.h"

#include <QPainter>
#include <QPainterPath>

namespace tessaran {

PipeStrip::PipeStrip(QWidget* parent) : QWidget(parent) { setObjectName("PN_Pipes"); }

void PipeStrip::set_data(PipeStripData data) {
  d_ = std::move(data);
  update();
}

void PipeStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int mid = height() / 2;
  if (!d_.pipe_valid || d_.pipe_span <= 0) return;
  const auto x_of = [&](int index) {
    // Maps a correlation index to a pixel: with a window of 100 to 300 and a width of 400, index
    // 150 gives 0.25 and x = 100. The lower limit of 1 avoids a division by zero when the window
    // is empty.
    const double f = static_cast<double>(index - d_.window.lo) / std::max(1, d_.window.hi - d_.window.lo);
    return static_cast<int>(f * w);
  };
  const int x0 = std::clamp(x_of(d_.pipe_start), 0, w);
  const int x1 = std::clamp(x_of(d_.pipe_start + d_.pipe_span), 0, w);
  QLinearGradient g(0, mid - 9, 0, mid + 9);
  g.setColorAt(0.0, QColor(150, 160, 175));
  g.setColorAt(0.5, QColor(225, 230, 238));
  g.setColorAt(1.0, QColor(110, 118, 130));
  p.setPen(QPen(QColor(70, 75, 85), 1));
  p.setBrush(g);
  p.drawRect(QRect(x0, mid - 9, std::max(1, x1 - x0), 18));
  p.setPen(QPen(QColor(50, 55, 65), 2));
  for (int b : d_.borders) {
    // Not clamped, unlike the pipe ends: a border on or beyond an end is left out.
    const int x = x_of(b);
    if (x > x0 && x < x1) p.drawLine(x, mid - 12, x, mid + 12);
  }
  if (!d_.show_marker) return;
  const int x = std::clamp(x_of(d_.cursor_index), 0, w - 1);
  // The leak marker: a red drop pointing at the pipe, the first thing the eye should find.
  QPainterPath drop;
  drop.moveTo(x, mid + 2);
  drop.cubicTo(x - 14, mid - 14, x - 8, mid - 23, x, mid - 23);
  drop.cubicTo(x + 8, mid - 23, x + 14, mid - 14, x, mid + 2);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(QColor(220, 30, 30));
  p.drawPath(drop);
  p.setPen(QPen(QColor(220, 30, 30), 2));
  p.drawLine(x, mid + 2, x, height());
}

}  // namespace tessaran
