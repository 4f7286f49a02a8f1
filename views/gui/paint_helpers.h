#pragma once
// Small helpers shared by the drawing routines.
#include <cmath>
#include <utility>

#include <QPainter>

namespace tessaran {

inline int trunc_int(double v) { return static_cast<int>(std::trunc(v)); }

// Painter moved to the rectangle's corner and clipped to it, so a routine draws in the
// coordinates of its own picture; restored on destruction.
class LocalPainter {
 public:
  LocalPainter(QPainter& p, const QRect& r) : p_(p) {
    p_.save();
    p_.translate(r.topLeft());
    p_.setClipRect(QRect(0, 0, r.width(), r.height()), Qt::IntersectClip);
    p_.setRenderHint(QPainter::Antialiasing, false);
  }
  ~LocalPainter() { p_.restore(); }
  LocalPainter(const LocalPainter&) = delete;
  LocalPainter& operator=(const LocalPainter&) = delete;

 private:
  QPainter& p_;
};

// A filled rectangle as the pictures have always been cleared: corners (x1, y1) and (x2, y2),
// the right and bottom edge excluded.
inline void fill_ltrb(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), c);
}

}  // namespace tessaran
