/*
 * Creates the thumbnails, labels and bar once, then reuses them. layout_thumbnails has to run
 * before labels are filled and a band is marked: it clears earlier texts, and the marking takes
 * its rectangle from the grid stored there. Thumbnails are numbered from 1 for callers and from 0
 * in the arrays.
 */
#include "views/gui/thumbnail_panel.h"

#include <QPalette>

namespace tessaran {

namespace {

QRect to_qrect(const PlainRect& r) { return QRect(r.left, r.top, r.width, r.height); }

void set_label_style(QLabel& label, QColor colour, bool bold) {
  QPalette pal = label.palette();
  pal.setColor(QPalette::WindowText, colour);
  label.setPalette(pal);
  QFont font = label.font();
  font.setBold(bold);
  label.setFont(font);
}

}  // namespace

ThumbnailPanel::ThumbnailPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("Panel13");
  setAutoFillBackground(true);
  for (int k = 1; k <= kThumbnails; ++k) {
    auto* thumb = new PictureWidget(this);
    thumb->setObjectName(QString("klein%1").arg(k));
    thumb->setCursor(Qt::PointingHandCursor);
    // A click is a press and a release on the thumbnail.
    connect(thumb, &PictureWidget::mouse_up, this, [this, thumb, k](QPoint pos, Qt::MouseButton b) {
      // A release off the thumbnail cancels the choice. The panel hides first, so the callback
      // runs with it already hidden.
      if (b != Qt::LeftButton || !thumb->rect().contains(pos)) return;
      hide();
      if (thumbnail_chosen) thumbnail_chosen(k);
    });
    thumbs_[k - 1] = thumb;
    auto* label = new QLabel(this);
    label->setObjectName(QString("f%1_m").arg(k));
    labels_[k - 1] = label;
  }
  bar_ = new QFrame(this);
  bar_->setObjectName("SH_no1");
  bar_->setAutoFillBackground(true);
  QPalette pal = bar_->palette();
  pal.setColor(QPalette::Window, QColor(255, 0, 0));
  bar_->setPalette(pal);
  bar_->hide();
}

// at() throws for k outside 1 … 10; k = 0 wraps to a huge index and throws too.
PictureWidget& ThumbnailPanel::thumbnail(int k) { return *thumbs_.at(static_cast<std::size_t>(k - 1)); }
QLabel& ThumbnailPanel::label(int k) { return *labels_.at(static_cast<std::size_t>(k - 1)); }

void ThumbnailPanel::layout_thumbnails(QColor label_colour) {
  grid_ = thumbnail_grid(width(), height());
  for (int k = 0; k < kThumbnails; ++k) {
    const QRect t = to_qrect(grid_.thumbs[k]);
    thumbs_[k]->move(t.topLeft());
    thumbs_[k]->resize_picture(t.size());
    labels_[k]->setGeometry(to_qrect(grid_.labels[k]));
    labels_[k]->clear();
    // Undoes the red, bold style of an earlier mark_best_band.
    set_label_style(*labels_[k], label_colour, false);
  }
  bar_->hide();
}

void ThumbnailPanel::set_label(int k, const QString& text) { label(k).setText(text); }

void ThumbnailPanel::mark_best_band(int k) {
  // Returning here keeps label(k) from throwing on a k out of range.
  if (k < 1 || k > kThumbnails) return;
  set_label_style(label(k), QColor(255, 0, 0), true);
  bar_->setGeometry(to_qrect(best_band_bar(grid_, k)));
  bar_->show();
  bar_->raise();
}

}  // namespace tessaran
