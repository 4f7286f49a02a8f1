#pragma once
// Panel13: the ten band thumbnails of the filter analysis over the correlation picture, each
// with its label (f1_m … f10_m), and the bar SH_no1 over the best one. A click on a thumbnail
// chooses its band.
#include <array>
#include <functional>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include "views/gui/picture_widget.h"
#include "views/view_geometry.h"

namespace tessaran {

class ThumbnailPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ThumbnailPanel(QWidget* parent = nullptr);

  // Lays out the thumbnails and labels for the panel's current size (new, blank pictures) and
  // sets every label regular in label_colour (the colour table's standard_font); hides SH_no1.
  void layout_thumbnails(QColor label_colour);
  PictureWidget& thumbnail(int k);  // klein<k>, k = 1 … 10
  QLabel& label(int k);             // f<k>_m
  void set_label(int k, const QString& text);
  // Label k red and bold, SH_no1 on the top edge of thumbnail k.
  void mark_best_band(int k);

  // Called with k = 1 … 10 when thumbnail k is clicked.
  std::function<void(int k)> thumbnail_chosen;

 private:
  std::array<PictureWidget*, kThumbnails> thumbs_{};
  std::array<QLabel*, kThumbnails> labels_{};
  QFrame* bar_ = nullptr;
  ThumbnailGrid grid_;
};

}  // namespace tessaran
