#pragma once
// The dotted rubber band of a drag over a picture, drawn with an inverting pen: drawing the same
// rectangle twice restores the picture, so no copy of it is kept.
#include <QRect>

#include "views/gui/picture_widget.h"

namespace tessaran {

class RubberBand {
 public:
  // Erases the band last drawn (if any) and draws the band from column x0 to column x1,
  // rows 1 … height − 2 of the picture.
  void move_to(PictureWidget& picture, int x0, int x1);
  // Erases the band last drawn; nothing is shown afterwards.
  void erase(PictureWidget& picture);
  const QRect& rect() const { return rect_; }  // all zero when none is shown

 private:
  static void invert(PictureWidget& picture, const QRect& r);
  QRect rect_{0, 0, 0, 0};
  bool shown_ = false;
};

}  // namespace tessaran
