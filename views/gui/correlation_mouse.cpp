/*
 * Turns mouse events on the curve picture into a cursor move, an exclusion range or a zoom window.
 * The press picks the gesture and, for a drag, stores its kind in drag_ along with the start
 * index. Moves only redraw the rubber band. The matching release clears drag_, removes the band
 * and reports the range through a callback.
 */
#include "views/gui/correlation_mouse.h"

#include <algorithm>

#include <QPainter>

#include "views/gui/views.h"
#include "views/zoom.h"

namespace tessaran {

CorrelationMouse::CorrelationMouse(PictureWidget& picture, CorrelationMouseCallbacks callbacks)
    : QObject(&picture), picture_(picture), cb_(std::move(callbacks)) {
  connect(&picture, &PictureWidget::mouse_down, this,
          [this](QPoint pos, Qt::MouseButton b, Qt::KeyboardModifiers) { on_down(pos, b); });
  connect(&picture, &PictureWidget::mouse_move, this,
          [this](QPoint pos, Qt::MouseButtons) { on_move(pos); });
  connect(&picture, &PictureWidget::mouse_up, this,
          [this](QPoint pos, Qt::MouseButton b) { on_up(pos, b); });
}

int CorrelationMouse::index_at(int x) const {
  return get_rel_pos(x, picture_.image().width(), cb_.window());
}

// A release past the picture's edge counts at the edge: columns 0 and W map to index 0, which
// would turn the range into one that starts at the far end of the curve.
int CorrelationMouse::inside(int x) const {
  // The inner max keeps the bounds in order on a one-pixel picture. With a width of 800, a release
  // at 900 counts as 799 and one at −5 as 1.
  return std::clamp(x, 1, std::max(1, picture_.image().width() - 1));
}

void CorrelationMouse::on_down(QPoint pos, Qt::MouseButton button) {
  if (cb_.mode_3d && cb_.mode_3d()) return;
  if (button == Qt::LeftButton && !(cb_.free_zoom && cb_.free_zoom())) {
    move_cursor(pos.x());
  } else if (button == Qt::LeftButton) {
    drag_ = Drag::zoom;
    press_x_ = pos.x();
    zoom_start_ = index_at(pos.x());
  } else if (button == Qt::RightButton) {
    drag_ = Drag::exclusion;
    press_x_ = pos.x();
    exclude_lo_ = index_at(pos.x());
    if (cb_.exclusion_started) cb_.exclusion_started(exclude_lo_);
  }
}

void CorrelationMouse::on_move(QPoint pos) {
  if (drag_ == Drag::none || (cb_.mode_3d && cb_.mode_3d())) return;
  rubber_.move_to(picture_, press_x_, std::clamp(pos.x(), 0, picture_.image().width()));
}

void CorrelationMouse::on_up(QPoint pos, Qt::MouseButton button) {
  if (cb_.mode_3d && cb_.mode_3d()) return;
  const Drag drag = drag_;
  if (button == Qt::RightButton && drag == Drag::exclusion) {
    drag_ = Drag::none;
    // The band goes before the callback runs: if that redraws the picture, inverting afterwards
    // would leave a band instead of removing one.
    rubber_.erase(picture_);
    const int hi = index_at(inside(pos.x()));
    if (cb_.exclusion_released)
      cb_.exclusion_released(std::min(exclude_lo_, hi), std::max(exclude_lo_, hi));
  } else if (button == Qt::LeftButton && drag == Drag::zoom) {
    drag_ = Drag::none;
    rubber_.erase(picture_);
    if (cb_.zoom_window_set) cb_.zoom_window_set(free_zoom_window(zoom_start_, index_at(inside(pos.x()))));
  }
}

// The old cursor line is inverted away and the new one inverted in, without a redraw.
void CorrelationMouse::move_cursor(int x) {
  CorrelationData d;
  d.view = cb_.window();
  d.block_len = kBlockLen;
  const int index = index_at(x);
  {
    // The block ends this painter before the picture is handed on, since a QImage takes one
    // painter at a time.
    QPainter p(&picture_.image());
    const QRect r = picture_.image().rect();
    // The old line must be inverted at the index where it was drawn, so this is read before
    // cursor_moved reports the new one.
    d.cursor_index = cb_.cursor_index ? cb_.cursor_index() : 0;
    draw_cursor_line(p, r, d);
    d.cursor_index = index;
    draw_cursor_line(p, r, d);
  }
  picture_.update_picture();
  if (cb_.cursor_moved) cb_.cursor_moved(index);
}

}  // namespace tessaran
