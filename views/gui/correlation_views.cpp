// Correlation curve with cursor and exclusion strip, and the 3D and 2D history pictures.
#include <algorithm>
#include <array>
#include <vector>

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>

#include "views/gui/column_curve.h"
#include "views/gui/paint_helpers.h"
#include "views/gui/views.h"

namespace tessaran {

namespace {

constexpr float kCorrFull = 16384.0f;  // corr_norm at the peak
const QColor kGrey(128, 128, 128);

// Value j of a curve; indices outside the array (a pipe window may reach past either end of the
// axis) count as 0 instead of being read.
float value_at(std::span<const float> curve, int j) {
  return j >= 0 && j < static_cast<int>(curve.size()) ? curve[j] : 0.0f;
}

QColor history_colour(float v) {
  return to_qcolor(get_color2(255, trunc_int(v / kCorrFull * 255)));
}

// The history colour map as a gradient over one row's height: value 0 at `base`, 16384 at
// `top`. get_color2 is linear in its byte on either side of its break at 100, so four stops
// give the same colours.
QLinearGradient history_gradient(double base, double top) {
  QLinearGradient g(QPointF(0, base), QPointF(0, top));
  for (int a : {0, 100, 101, 255}) g.setColorAt(a / 255.0, to_qcolor(get_color2(255, a)));
  return g;
}

}  // namespace

void draw_cursor_line(QPainter& p, const QRect& r, const CorrelationData& d) {
  LocalPainter local(p, r);
  const int x = get_abs_pos(d.cursor_index, r.width(), d.block_len, d.view);
  // Inverting on a picture, so that drawing the line again erases it; plain red on paper.
  if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(QColor(255, 0, 0), 2));
  p.drawLine(x, 0, x, r.height());
}

void korrelation_zeichnen(QPainter& p, const QRect& r, const CorrelationData& d) {
  {
    LocalPainter local(p, r);
    const int w = r.width();
    const int h = r.height();
    fill_ltrb(p, 0, 0, w, h, to_qcolor(d.back));
    if (d.exclude_on)
      fill_ltrb(p, get_abs_pos(d.exclude_lo, w, d.block_len, d.view), 2,
                get_abs_pos(d.exclude_hi, w, d.block_len, d.view), h - 2, to_qcolor(d.filter));
    const int lo = d.view.lo;
    const int span = d.view.hi - d.view.lo;
    if (span > 0) {
      const double xs = static_cast<double>(w) / span;
      const double ys = h / static_cast<double>(kCorrFull);
      p.setPen(QPen(to_qcolor(d.front), 1));
      ColumnCurve curve(span + 1, w);
      curve.add(1, h - 2);
      for (int k = 1; k <= span; ++k)
        curve.add(trunc_int(k * xs), (h - 2) - trunc_int(value_at(d.corr, lo + k) * ys));
      curve.draw(p);
    }
  }
  if (d.draw_cursor) draw_cursor_line(p, r, d);
}

void setup_3d(QPainter& p, const QRect& r) {
  LocalPainter local(p, r);
  const int w = r.width();
  const int h = r.height();
  p.setPen(QPen(kGrey, 1));
  p.setBrush(to_qcolor(brightness(rgb(128, 128, 128), -20)));
  p.drawRect(0, 0, w - 1, h - 1);
  p.setBrush(kGrey);
  const QPoint floor[] = {{0, h}, {w, h}, {w, 3 * h / 5}, {w / 2, 3 * h / 5}};
  p.drawPolygon(floor, 4);
  p.setBrush(to_qcolor(brightness(rgb(128, 128, 128), -40)));
  const QPoint wall[] = {{0, h}, {w / 2, 3 * h / 5}, {w / 2, 0}, {0, 0}};
  p.drawPolygon(wall, 4);
}

void setup_2d(QPainter& p, const QRect& r, const HistoryData& d) {
  LocalPainter local(p, r);
  p.setPen(QPen(to_qcolor(d.correlation_back), 1));
  p.setBrush(to_qcolor(brightness(d.correlation_back, -20)));
  p.drawRect(0, 0, r.width() - 1, r.height() - 1);
}

namespace {

// One row of the waterfall, sample by sample in its own colours (the way it has always been
// drawn); used where the row has fewer samples than columns.
void history_row_plain(QPainter& p, std::span<const float> row, int n, double xs, double ys,
                       int x0, int y0) {
  QPoint prev(x0 + 1, y0);
  for (int i = 1; i < n; ++i) {
    const float v = value_at(row, i);
    const QPoint next(trunc_int(i * xs + x0), y0 - trunc_int(v * ys));
    p.setPen(QPen(history_colour(v), 1));
    p.drawLine(prev, next);
    prev = next;
  }
}

}  // namespace

void korrelation_3d_zeichnen(QPainter& p, const QRect& r, const HistoryData& d) {
  setup_3d(p, r);
  LocalPainter local(p, r);
  const int w = r.width();
  const int h = r.height();
  const int n = d.block_len;
  const int dx = w / 2 / 30;
  const int dy = 2 * h / 5 / 30;
  const double xs = (w / 2.0) / n;
  const double ys = h / 5.0 / kCorrFull;
  const int last = std::min(d.history_rows, static_cast<int>(d.rows.size()) - 1);
  std::vector<QRect> rects;
  for (int k = last; k >= 0; --k) {
    const std::span<const float> row = d.rows[k];
    const int x0 = k * dx;
    const int y0 = (h - 2) - k * dy;
    ColumnCurve curve(n, w / 2);
    if (!curve.dense()) {
      history_row_plain(p, row, n, xs, ys, x0, y0);
      continue;
    }
    // Within a column the colour follows the height, as the per-sample colours do.
    curve.add(x0 + 1, y0);
    for (int i = 1; i < n; ++i) curve.add(trunc_int(i * xs + x0), y0 - trunc_int(value_at(row, i) * ys));
    rects.clear();
    for (const QLine& l : curve.finish())
      rects.emplace_back(l.x1(), l.y1(), 1, l.y2() - l.y1() + 1);
    p.setPen(Qt::NoPen);
    p.setBrush(history_gradient(y0 + 0.5, y0 + 0.5 - h / 5.0));
    p.drawRects(rects.data(), static_cast<int>(rects.size()));
  }
}

void korrelation_2d_zeichnen(QPainter& p, const QRect& r, const HistoryData& d) {
  setup_2d(p, r, d);
  const int w = r.width();
  const int h = r.height();
  const int rh = h / 30;
  const int rows = std::min(d.history_rows, static_cast<int>(d.rows.size()) - 1) + 1;
  if (rh <= 0 || rows <= 0 || w <= 0) return;
  // Where several indices share a column the highest one decides its colour, so each column
  // shows the value of its last index: one pixel per column and row, stretched to the bands.
  const double xs = static_cast<double>(w) / d.block_len;
  std::vector<int> last_index(static_cast<std::size_t>(w), -1);
  for (int i = 1; i < d.block_len; ++i) {
    const int x = trunc_int(i * xs);
    if (x >= 0 && x < w) last_index[x] = i;
  }
  std::array<QRgb, 256> lut;
  for (int a = 0; a < 256; ++a) lut[a] = to_qcolor(get_color2(255, a)).rgb();
  auto colour = [&](float v) {
    const int a = trunc_int(v / kCorrFull * 255);
    return a >= 0 && a < 256 ? lut[a] : history_colour(v).rgb();
  };
  QImage bands(w, rows, QImage::Format_RGB32);
  bands.fill(to_qcolor(brightness(d.correlation_back, -20)));
  for (int k = 0; k < rows; ++k) {
    auto* line = reinterpret_cast<QRgb*>(bands.scanLine(rows - 1 - k));
    const std::span<const float> row = d.rows[k];
    for (int x = 0; x < w; ++x)
      if (last_index[x] >= 0) line[x] = colour(value_at(row, last_index[x]));
  }
  LocalPainter local(p, r);
  p.drawImage(QRect(0, h - rows * rh, w, rows * rh), bands);
}

}  // namespace tessaran
