#pragma once
// Choosing the band of the correlation filter by dragging across the spectrum picture Image2:
// press at the first edge (any button), a dotted rubber band while moving, release at the other
// edge. The release shows the selected strip enlarged to the whole picture until the next
// redraw, and reports the band.
#include <functional>

#include <QObject>
#include <QRect>

#include "views/gui/picture_widget.h"
#include "views/gui/rubber_band.h"
#include "views/view_geometry.h"

namespace tessaran {

struct BandSelectionCallbacks {
  // Press: filter_li from the press column; the shell hides Panel13 and shows L_delay.
  std::function<void(int filter_li)> pressed;
  // Release: the new band (ordered, at least 5 Hz wide); the shell sets L_fli/L_fre, shows
  // Image5 and the labels, recomputes when a result exists and unchecks CB_hydro.
  std::function<void(Band band)> band_changed;
};

class BandSelection : public QObject {
  Q_OBJECT

 public:
  // sample_rate in Hz; the picture's width stands for 0 … fs/2.
  BandSelection(PictureWidget& picture, int sample_rate, BandSelectionCallbacks callbacks);

  bool band_drag() const { return band_drag_; }
  const QRect& band_rect() const { return band_rect_; }
  const QRect& band_rubber() const { return rubber_.rect(); }

 private:
  void on_down(QPoint pos);
  void on_move(QPoint pos);
  void on_up(QPoint pos);
  void show_enlarged_strip();

  PictureWidget& picture_;
  int sample_rate_;
  BandSelectionCallbacks callbacks_;
  bool band_drag_ = false;
  int press_x_ = 0;
  QRect band_rect_;
  RubberBand rubber_;
};

// Orders a rectangle given by its corner coordinates: left ≤ right, top ≤ bottom.
QRect CorrectRect(int left, int top, int right, int bottom);

}  // namespace tessaran
