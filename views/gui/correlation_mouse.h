#pragma once
// The mouse on the correlation picture Image5: a left click moves the cursor, a right drag
// excludes an index range from the peak search, and a left drag while the free zoom is armed
// sets the window. Everything is ignored during a history (3D) measurement; the middle button
// does nothing.
#include <functional>

#include <QObject>

#include "pipe/leak_position.h"
#include "views/gui/picture_widget.h"
#include "views/gui/rubber_band.h"

namespace tessaran {

struct CorrelationMouseCallbacks {
  // State read at each event.
  std::function<IndexWindow()> window;  // view_lo … view_hi of the page
  std::function<bool()> mode_3d;
  std::function<bool()> free_zoom;
  std::function<int()> cursor_index;
  // Left click: the cursor line has been moved on the picture; the shell stores cursor_index,
  // places L_delay and updates the distances.
  std::function<void(int cursor_index)> cursor_moved;
  // Right press: exclude_lo = index, exclude_on = true.
  std::function<void(int exclude_lo)> exclusion_started;
  // Right release: the ordered range; the shell renormalises and redraws.
  std::function<void(int exclude_lo, int exclude_hi)> exclusion_released;
  // Left release of a free-zoom drag: the new main window (never empty); the shell clears
  // free_zoom, restores the mouse cursor, re-lays the pipe and redraws.
  std::function<void(IndexWindow window)> zoom_window_set;
};

class CorrelationMouse : public QObject {
  Q_OBJECT

 public:
  CorrelationMouse(PictureWidget& picture, CorrelationMouseCallbacks callbacks);

  bool dragging() const { return drag_ != Drag::none; }

 private:
  enum class Drag { none, exclusion, zoom };
  void on_down(QPoint pos, Qt::MouseButton button);
  void on_move(QPoint pos);
  void on_up(QPoint pos, Qt::MouseButton button);
  void move_cursor(int x);
  int index_at(int x) const;
  int inside(int x) const;

  PictureWidget& picture_;
  CorrelationMouseCallbacks cb_;
  Drag drag_ = Drag::none;
  int press_x_ = 0;
  int exclude_lo_ = 0;
  int zoom_start_ = 0;
  RubberBand rubber_;
};

}  // namespace tessaran
