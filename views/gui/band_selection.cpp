/*
 * Lets the user pick a frequency band by dragging across a picture. The mouse signals feed
 * on_down, on_move and on_up, which share the press column and the drag flag. Moves only shift the
 * rubber band; the release removes it, enlarges the chosen strip and then reports the band.
 */
#include "views/gui/band_selection.h"

#include <algorithm>

#include <QPainter>

namespace tessaran {

// Swapping lets a drag run in either direction. Both corners belong to the rectangle, so 100 and
// 50 give 51 columns.
QRect CorrectRect(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

BandSelection::BandSelection(PictureWidget& picture, int sample_rate,
                             BandSelectionCallbacks callbacks)
    : QObject(&picture), picture_(picture), sample_rate_(sample_rate),
      callbacks_(std::move(callbacks)) {
  connect(&picture, &PictureWidget::mouse_down, this,
          [this](QPoint pos, Qt::MouseButton, Qt::KeyboardModifiers) { on_down(pos); });
  connect(&picture, &PictureWidget::mouse_move, this,
          [this](QPoint pos, Qt::MouseButtons) { on_move(pos); });
  connect(&picture, &PictureWidget::mouse_up, this,
          [this](QPoint pos, Qt::MouseButton) { on_up(pos); });
}

void BandSelection::on_down(QPoint pos) {
  band_drag_ = true;
  press_x_ = pos.x();
  band_rect_ = QRect(QPoint(pos.x(), 1), QPoint(pos.x(), 1));
  if (callbacks_.pressed)
    callbacks_.pressed(x_to_freq(pos.x(), picture_.image().width(), sample_rate_));
}

void BandSelection::on_move(QPoint pos) {
  if (!band_drag_) return;
  const int x = std::clamp(pos.x(), 0, picture_.image().width());
  rubber_.move_to(picture_, press_x_, x);
}

void BandSelection::on_up(QPoint pos) {
  if (!band_drag_) return;
  band_drag_ = false;
  // Past either edge the band ends at the edge: above the right edge lies no spectrum.
  const int x = std::clamp(pos.x(), 1, std::max(1, picture_.image().width()));
  // The rubber band inverts pixels in the picture itself, so it must go before the strip is copied
  // from there.
  rubber_.erase(picture_);
  band_rect_ = CorrectRect(press_x_, 1, x, picture_.image().height() - 2);
  show_enlarged_strip();
  // A press at 900 released at 1300 on 1000 px at 6000 Hz has x = 1000 and gives 2700 … 3000 Hz.
  const Band band = band_from_drag(press_x_, x, picture_.image().width(), sample_rate_);
  if (callbacks_.band_changed) callbacks_.band_changed(band);
}

// The selected strip stretched over the whole picture, until the next redraw replaces it.
void BandSelection::show_enlarged_strip() {
  QImage& image = picture_.image();
  // The right column may equal the image width, one past the last pixel; the intersection trims
  // it.
  const QRect strip = band_rect_.intersected(image.rect());
  if (strip.isEmpty()) return;
  const QImage enlarged = image.copy(strip).scaled(image.size());
  image = enlarged.convertToFormat(image.format());
  picture_.update_picture();
}

}  // namespace tessaran
