#include "views/gui/marker_icons.h"

#include <QPainter>
#include <QPolygon>

namespace tessaran {

QColor leak_marker_colour(int icon) {
  static const QColor kFill[] = {QColor(40, 170, 60), QColor(240, 170, 0), QColor(150, 150, 150)};
  return kFill[icon >= 0 && icon <= 2 ? icon : 2];
}

QPixmap leak_marker_icon(int icon) {
  // A pin pointing down at the leak: green for a clear result, amber for a doubtful one, grey
  // when the curve shows no distinct peak.
  const QColor fill = leak_marker_colour(icon);
  QPixmap pm(kMarkerIconSize, kMarkerIconSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill);
  const int s = kMarkerIconSize;
  p.drawEllipse(QRectF(2.5, 0.5, s - 5, s - 7));
  const QPolygon tip({QPoint(s / 2 - 4, s - 7), QPoint(s / 2 + 4, s - 7), QPoint(s / 2, s - 1)});
  p.drawPolygon(tip);
  return pm;
}

QPixmap arrow_icon(bool left) {
  QPixmap pm(kMarkerIconSize, kMarkerIconSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(230, 30, 30));
  const int s = kMarkerIconSize;
  const QPolygon arrow = left ? QPolygon({QPoint(1, s / 2), QPoint(s - 2, 2), QPoint(s - 2, s - 3)})
                              : QPolygon({QPoint(s - 2, s / 2), QPoint(1, 2), QPoint(1, s - 3)});
  p.drawPolygon(arrow);
  return pm;
}

}  // namespace tessaran
