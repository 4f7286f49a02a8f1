// Correlation curve with cursor and exclusion strip, and the 3D and 2D history pictures.
#include <algorithm>
#include <array>
#include <vector>

#include <QImage>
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

namespace {

// First index of each pixel column for indices 1 … n − 1 at xs columns per index (xs < 1), and
// n after the last column. Every row of the waterfall shares it: a row's shift is whole pixels.
std::vector<int> column_starts(int n, double xs) {
  std::vector<int> starts;
  int column = -1;
  for (int i = 1; i < n; ++i) {
    const int c = trunc_int(i * xs);
    while (column < c) {
      starts.push_back(i);
      ++column;
    }
  }
  starts.push_back(n);
  return starts;
}

// One waterfall row as the extremes of each column, joined to the previous column's last value,
// each pixel in the colour of its height above the row's base (as the per-sample colours give
// it there).
void history_row_columns(QImage& image, std::span<const float> row, const std::vector<int>& starts,
                         double ys, int x0, int y0, const std::vector<QRgb>& by_height) {
  const int w = image.width();
  const int h = image.height();
  const int rise = static_cast<int>(by_height.size()) - 1;
  float prev = 0.0f;  // the row starts on its base line
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
    const int lo = starts[c];
    const int hi = starts[c + 1];
    float vmin = prev, vmax = prev;
    for (int i = lo; i < hi; ++i) {
      vmin = std::min(vmin, row[i]);
      vmax = std::max(vmax, row[i]);
    }
    prev = row[hi - 1];
    const int x = x0 + static_cast<int>(c);
    if (x < 0 || x >= w) continue;
    const int o_lo = std::clamp(trunc_int(vmin * ys), 0, rise);
    const int o_hi = std::clamp(trunc_int(vmax * ys), 0, rise);
    for (int o = o_lo; o <= o_hi; ++o) {
      const int y = y0 - o;
      if (y >= 0 && y < h) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = by_height[o];
    }
  }
}

}  // namespace

void korrelation_3d_zeichnen(QPainter& p, const QRect& r, const HistoryData& d) {
  const int w = r.width();
  const int h = r.height();
  if (w <= 0 || h <= 0) return;
  // Drawn pixel by pixel into a picture of the rectangle's size, then placed in one piece.
  QImage image(w, h, QImage::Format_RGB32);
  QPainter ip(&image);
  setup_3d(ip, image.rect());
  const int n = d.block_len;
  const int dx = w / 2 / 30;
  const int dy = 2 * h / 5 / 30;
  const double xs = (w / 2.0) / n;
  const double ys = h / 5.0 / kCorrFull;
  const int rise = trunc_int(kCorrFull * ys);
  std::vector<QRgb> by_height(static_cast<std::size_t>(rise) + 1);
  for (int o = 0; o <= rise; ++o) by_height[o] = history_colour(static_cast<float>(o / ys)).rgb();
  const bool dense = xs < 0.5;
  const std::vector<int> starts = dense ? column_starts(n, xs) : std::vector<int>{};
  const int last = std::min(d.history_rows, static_cast<int>(d.rows.size()) - 1);
  for (int k = last; k >= 0; --k) {
    const std::span<const float> row = d.rows[k];
    const int x0 = k * dx;
    const int y0 = (h - 2) - k * dy;
    if (dense && static_cast<int>(row.size()) >= n)
      history_row_columns(image, row, starts, ys, x0, y0, by_height);
    else
      history_row_plain(ip, row, n, xs, ys, x0, y0);
  }
  ip.end();
  LocalPainter local(p, r);
  p.drawImage(QRect(0, 0, w, h), image);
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
