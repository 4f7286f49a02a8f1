/*
 * Keeps a drawn image, copies it to the screen when Qt asks for a repaint, and passes mouse events
 * on as signals.
 */
#include "views/gui/picture_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessaran {

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
  // The picture covers the whole widget; no background needs erasing behind it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureWidget::resize_picture(QSize size) {
  // At least 1 × 1, because a QImage of zero width or height is null and cannot be painted on.
  image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(Qt::black);
  resize(image_.size());
  update();
}

void PictureWidget::update_picture() { update(); }

void PictureWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // Copies just the exposed part, at the same coordinates in image and widget.
  p.drawImage(event->rect().topLeft(), image_, event->rect());
}

void PictureWidget::mousePressEvent(QMouseEvent* event) {
  emit mouse_down(event->position().toPoint(), event->button(), event->modifiers());
}

void PictureWidget::mouseMoveEvent(QMouseEvent* event) {
  emit mouse_move(event->position().toPoint(), event->buttons());
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event) {
  emit mouse_up(event->position().toPoint(), event->button());
}

QSize PictureWidget::sizeHint() const { return image_.size(); }

}  // namespace tessaran
