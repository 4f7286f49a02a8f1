#pragma once
// Colours and pixel helpers shared by the view tests.
#include <QImage>
#include <QPainter>

#include "views/colour_table.h"
#include "views/gui/views.h"

namespace tessaran::testing {

// Every colour distinct, so a pixel tells which part of a view painted it.
inline ColourTable test_colours() {
  ColourTable c;
  c.time_back = rgb(10, 10, 10);
  c.coherence_back = rgb(0, 0, 80);
  c.coherence_front = rgb(255, 255, 255);
  c.coherence_filter = rgb(0, 90, 0);
  c.correlation_back = rgb(20, 20, 60);
  c.correlation_front = rgb(0, 255, 0);
  c.correlation_filter = rgb(90, 90, 90);
  return c;
}

inline QRgb rgb_of(ColourWord c) { return to_qcolor(c).rgb(); }

// A blank picture of the given size, filled with black.
inline QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

}  // namespace tessaran::testing
