#pragma once
// The sketch on screen: ScrollBox1 holds the sketch picture Image17 and, over it with the same
// size, the drawing surface PaintBox1 (cross-hair cursor) that takes the mouse. The surface
// shows the figures drawn since the picture was last replaced and the rubber band of a line,
// rectangle or ellipse in progress.
#include <QScrollArea>
#include <QWidget>

#include "sketch/sketch.h"

namespace tessaran {

class SketchSurface : public QWidget {
  Q_OBJECT
 public:
  SketchSurface(Sketch& sketch, QWidget* parent);

 signals:
  // A press was refused: language id 225 (no text) or 226 (no symbol).
  void refused(int lang_id);
  // A release took a snapshot; the undo command follows sketch.undo_enabled().
  void released();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Sketch& sketch_;
};

class SketchPicture : public QWidget {
  Q_OBJECT
 public:
  SketchPicture(Sketch& sketch, QWidget* parent);
  SketchSurface* surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Sketch& sketch_;
  SketchSurface* surface_;
};

// ScrollBox1 with Image17 and PaintBox1.
class SketchBox : public QScrollArea {
  Q_OBJECT
 public:
  SketchBox(Sketch& sketch, QWidget* parent);
  SketchPicture* picture() const { return picture_; }
  SketchSurface* surface() const { return picture_->surface(); }
  // Picture and surface take the sketch's surface size (new sketch, opened picture, map).
  void fit_to_sketch();
  // Repaint after the sketch changed without a size change (undo, back to start, release).
  void refresh();

 private:
  Sketch& sketch_;
  SketchPicture* picture_;
};

}  // namespace tessaran
