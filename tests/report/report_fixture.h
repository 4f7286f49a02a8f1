/*
 * Builds a complete ReportData in memory, without a measurement or file, and returns it by value,
 * so a test can alter its own copy before passing it to the page code.
 */
#pragma once
// A report of a plausible measurement: a coherence hump inside a 200 … 1200 Hz band, a
// correlation peak a little right of the centre, ten pipe sections, a comment and a sketch.
#include <QPainter>
#include <cmath>

#include "report/report_data.h"

namespace tessaran::testing {

inline ReportData example_report() {
  ReportData d;
  d.label = "Stadtwerke Musterstadt";
  d.start_text = "16.12.2026 09:41:07";
  d.duration = "00:02:44";
  auto& s = d.spectrum;
  s.cross_mag.resize(16384);
  for (int i = 0; i < 16384; ++i) {
    // Spreads 16384 points over 0 to 6000 Hz, so the hump's centre at 650 Hz falls near index
    // 1775. The added 0.05 keeps a floor under the curve.
    const double f = i * 6000.0 / 16384;
    s.cross_mag[i] = static_cast<float>(std::exp(-std::pow((f - 650.0) / 300.0, 2)) + 0.05);
  }
  s.mag_a = s.cross_mag;
  s.mag_b = s.cross_mag;
  s.filter_li = 200;
  s.filter_re = 1200;
  auto& k = d.correlation;
  k.corr_norm.resize(16384);
  k.cursor_index = 8192 + 410;
  for (int i = 0; i < 16384; ++i) {
    // Zero at the cursor, where the first term reaches its full 16384. The second term adds a
    // ripple between 0 and 800, so the curve never goes negative.
    const double x = (i - k.cursor_index) / 250.0;
    k.corr_norm[i] = static_cast<float>(16384.0 * std::exp(-x * x) * std::cos(x * 1.5) * std::cos(x * 1.5) +
                                        400.0 * (1 + std::sin(i * 0.37) * std::cos(i * 0.011)));
  }
  k.exclude_on = true;
  k.exclude_lo = 3000;
  k.exclude_hi = 3600;
  d.L_a = "61,4 m";
  d.L_b = "38,6 m";
  d.L_delay = "68,33 ms";
  d.L_fli = "200Hz";
  d.L_fre = "1200Hz";
  d.corr_heading = "Correlation";
  d.method_note = "Method PHAT · 95 %: ± 0,8 m";
  const QColor colours[] = {QColor(0, 0, 160), QColor(160, 0, 0), QColor(0, 120, 0),
                            QColor(120, 60, 0), QColor(90, 0, 120)};
  for (int n = 0; n < 10; ++n) {
    Tsection t;
    t.length = 10.0f;
    t.material = n % 2 ? "PE" : "Cast iron";
    // The fourth section has a single blank as its diameter, which the report tests expect to be
    // printed without DN or mm.
    t.diameter = n == 3 ? " " : "100";
    t.vel = 1200 + 10 * n;
    d.sections.push_back(t);
    // Sections and colours grow together, one colour per section; the five colours repeat from the
    // sixth section on.
    d.section_colours.push_back(colours[n % 5]);
  }
  d.comment = {"Leak suspected near house no. 12.", "Sensors on hydrants H3 and H4.",
               "Road surface: asphalt."};
  d.sketch = QImage(800, 500, QImage::Format_RGB32);
  d.sketch.fill(Qt::white);
  QPainter p(&d.sketch);
  p.setPen(QPen(QColor(0, 0, 255), 3));
  p.drawLine(40, 250, 760, 250);
  p.setBrush(QColor(255, 255, 0));
  p.drawEllipse(QPoint(470, 250), 20, 20);
  d.text_spectrum = "Coherence";
  d.text_section = "Section";
  d.text_comment = "Comment";
  return d;
}

}  // namespace tessaran::testing
