#pragma once
// A picture of the measurement page: a widget that owns a QImage and paints it 1:1 at its
// top-left corner. The owner draws into image() and calls update_picture(); the layout
// recreates the image with resize_picture() on every pass, so nothing drawn survives a layout.
// Mouse positions are reported in picture coordinates (the widget's own, since the image sits at
// its origin), unclamped: a drag may leave the picture.
#include <QImage>
#include <QSize>
#include <QWidget>

namespace tessaran {

class PictureWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PictureWidget(QWidget* parent = nullptr);

  QImage& image() { return image_; }
  const QImage& image() const { return image_; }
  // A new picture of the given size, filled with black, and the widget resized to it.
  void resize_picture(QSize size);
  // Shows what was drawn into image() since the last call.
  void update_picture();

 signals:
  void mouse_down(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void mouse_move(QPoint pos, Qt::MouseButtons buttons);
  void mouse_up(QPoint pos, Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  QImage image_;
};

}  // namespace tessaran
