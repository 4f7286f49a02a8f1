/*
 * Shows and removes the drag band by inverting pixels of the picture itself, with rect_ and shown_
 * remembering what must be inverted back.
 */
#include "views/gui/rubber_band.h"

#include <QPainter>

namespace tessaran {

void RubberBand::invert(PictureWidget& picture, const QRect& r) {
  QPainter p(&picture.image());
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.fillRect(r, Qt::white);
}

void RubberBand::move_to(PictureWidget& picture, int x0, int x1) {
  erase(picture);
  const int h = picture.image().height();
  rect_ = QRect(QPoint(std::min(x0, x1), 1), QPoint(std::max(x0, x1), h - 2));
  invert(picture, rect_);
  shown_ = true;
  picture.update_picture();
}

void RubberBand::erase(PictureWidget& picture) {
  // Without a shown band, inverting would draw one instead of removing it.
  if (shown_) invert(picture, rect_);
  shown_ = false;
  rect_ = QRect(0, 0, 0, 0);
  picture.update_picture();
}

}  // namespace tessaran
