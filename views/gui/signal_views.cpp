// Frequency scale strip, time signals and the spectrum picture.
#include <algorithm>
#include <cmath>

#include <QFont>

#include "views/gui/column_curve.h"
#include "views/gui/paint_helpers.h"
#include "views/gui/views.h"
#include "views/view_geometry.h"

namespace tessaran {

namespace {

const QColor kOrange(255, 128, 0);
const QColor kYellow(255, 255, 0);

// Spreads bins 0 to block_len / 2 − 1 over the whole width, or fewer when the array is shorter.
// With block_len 16384 and w 1850, xs is about 0.2258 and bin 8191 falls in column 1849.
void draw_bins(QPainter& p, std::span<const float> bins, int w, int h, int block_len,
               double scale, const QColor& colour) {
  const int k_last = std::min(block_len / 2 - 1, static_cast<int>(bins.size()) - 1);
  // Empty bins give −1 and leave before bins[0] is read; this covers d.second, which the caller
  // does not test.
  if (k_last < 0) return;
  p.setPen(QPen(colour, 1));
  // One point more than there are bins, as bin 0 is added twice.
  ColumnCurve curve(k_last + 2, w);
  curve.add(0, h - trunc_int(bins[0] * scale));
  const double xs = 2.0 * w / block_len;
  for (int i = 0; i <= k_last; ++i) curve.add(trunc_int(i * xs), h - trunc_int(bins[i] * scale));
  curve.draw(p);
}

}  // namespace

QColor to_qcolor(ColourWord c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

void draw_coherence_scale(QPainter& p, const QRect& r, const ScaleData& d) {
  LocalPainter local(p, r);
  fill_ltrb(p, 0, 0, r.width(), r.height(), to_qcolor(d.back));
  const CoherenceScale s = coherence_scale(r.width(), r.height(), d.sample_rate);
  p.setPen(QPen(to_qcolor(d.front), 1));
  for (const ScaleLine& l : s.lines) p.drawLine(l.x1, l.y1, l.x2, l.y2);
  QFont font = p.font();
  font.setPointSize(8);
  p.setFont(font);
  // The rectangle is as large as the strip, so no text width has to be measured; the LocalPainter
  // clips what runs past the edge.
  for (const ScaleLabel& l : s.labels)
    p.drawText(QRect(l.x, l.y, r.width(), r.height()), Qt::AlignLeft | Qt::AlignTop,
               QString::fromStdString(l.text));
}

void zeitsignal_zeichnen(QPainter& p, const QRect& r, const TimeSignalData& d) {
  LocalPainter local(p, r);
  const int w = r.width();
  const int h = r.height();
  fill_ltrb(p, 0, 0, w, h, to_qcolor(d.back));
  const int n = static_cast<int>(d.block.size());
  if (n == 0) return;
  const double xs = static_cast<double>(w) / n;
  // At h = 250 this is 0.02, so a sample of 3000 lies 60 px above the middle, at y = 65. Samples
  // of ±6000 end 5 px short of the edges.
  const double ys = (h - 10) / 12000.0;
  auto sample = [&](int i) { return d.sensor_a ? d.block[i].re : d.block[i].im; };
  p.setPen(QPen(d.sensor_a ? kOrange : kYellow, 1));
  ColumnCurve curve(n, w);
  curve.add(1, h / 2 - trunc_int(sample(0) * ys));
  // With h = 100, a sample half a pixel above the middle lands on row 49 for sensor a (49.5
  // truncated) and on row 50 for the other (50 − 0).
  for (int i = 1; i < n; ++i) {
    // The two channels have always been rounded differently; kept so both read as before.
    const int y = d.sensor_a ? trunc_int(h / 2.0 - sample(i) * ys)
                             : h / 2 - trunc_int(sample(i) * ys);
    curve.add(trunc_int(i * xs), y);
  }
  curve.draw(p);
}

void spectrum_setup(QPainter& p, const QRect& r, const SpectrumData& d) {
  LocalPainter local(p, r);
  const int w = r.width();
  const int h = r.height();
  // Type 1 swaps the two colours: the filter colour then marks everything outside the band instead
  // of the band.
  const bool notch = d.band_type == 1;
  const QColor outside = to_qcolor(notch ? d.filter : d.back);
  const QColor band = to_qcolor(notch ? d.back : d.filter);
  fill_ltrb(p, 0, 0, w, h, outside);
  fill_ltrb(p, freq_to_x(d.filter_li, w, d.sample_rate), 2,
            freq_to_x(d.filter_re, w, d.sample_rate), h - 2, band);
}

void spektrum_zeichnen(QPainter& p, const QRect& r, const SpectrumData& d) {
  // Called before the LocalPainter below, because it makes its own and a second translation would
  // shift the background. With nothing to plot, the background alone remains.
  spectrum_setup(p, r, d);
  if (d.full_scale <= 0.0f || d.first.empty()) return;
  LocalPainter local(p, r);
  const int w = r.width();
  const int h = r.height();
  // A bin equal to full_scale reaches y = 0, the top row; a bin of 0 gives y = h, just below the
  // clipped picture.
  const double scale = h / static_cast<double>(d.full_scale);
  switch (d.view) {
    case spectrum_a_b:
      draw_bins(p, d.first, w, h, d.block_len, scale, kOrange);
      draw_bins(p, d.second, w, h, d.block_len, scale, kYellow);
      break;
    case spectrum_a:
      draw_bins(p, d.first, w, h, d.block_len, scale, kOrange);
      break;
    case spectrum_b:
      draw_bins(p, d.second, w, h, d.block_len, scale, kYellow);
      break;
    default:
      draw_bins(p, d.first, w, h, d.block_len, scale, to_qcolor(d.front));
      break;
  }
}

}  // namespace tessaran
