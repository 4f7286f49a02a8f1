/*
 * Two stacked widgets show one Sketch: the lower paints the picture, its transparent child paints
 * the figures and the rubber band and takes the mouse. The mouse handlers change the sketch first
 * and then ask for a repaint, so painting only reads state. The scroll box gives both layers the
 * sketch's surface size, so its fit_to_sketch has to follow a change of that size.
 */
#include "sketch/sketch_widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessaran {

SketchSurface::SketchSurface(Sketch& sketch, QWidget* parent) : QWidget(parent), sketch_(sketch) {
  setObjectName("PaintBox1");
  setCursor(Qt::CrossCursor);
  // Moves arrive with no button down too, which is why the sketch is told whether the left one is
  // held.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

void SketchSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, sketch_.figures());
  if (!sketch_.stroke_active() || !is_figure_tool(sketch_.sketch_tool)) return;
  // The rubber band inverts what lies below it, as the xor pen did, so it shows on any colour.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // White xor flips each colour channel: over blue (0, 0, 255) the band shows as yellow (255, 255,
  // 0).
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  const QRect box = spanned(sketch_.stroke_start(), sketch_.stroke_last());
  if (sketch_.sketch_tool == tool_line)
    p.drawLine(sketch_.stroke_start(), sketch_.stroke_last());
  else if (sketch_.sketch_tool == tool_rectangle)
    p.drawRect(box);
  else
    p.drawEllipse(box);
}

void SketchSurface::mousePressEvent(QMouseEvent* e) {
  const int refusal = sketch_.press(e->position().toPoint(), e->button() == Qt::LeftButton);
  update();
  if (refusal != 0) emit refused(refusal);
}

void SketchSurface::mouseMoveEvent(QMouseEvent* e) {
  sketch_.move(e->position().toPoint(), e->buttons() & Qt::LeftButton,
               e->modifiers() & Qt::ControlModifier);
  update();
}

void SketchSurface::mouseReleaseEvent(QMouseEvent* e) {
  sketch_.release(e->position().toPoint());
  parentWidget()->update();
  update();
  emit released();
}

SketchPicture::SketchPicture(Sketch& sketch, QWidget* parent)
    : QWidget(parent), sketch_(sketch), surface_(new SketchSurface(sketch, this)) {
  setObjectName("Image17");
}

void SketchPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QImage& picture = sketch_.picture();
  if (picture.isNull()) return;
  // Drawn proportionally to fit the control; after a new sketch or an opened picture the
  // control has the picture's size, so this is one to one.
  const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
  // A 400 x 300 picture in a 200 x 200 control is drawn 200 x 150 from the top-left corner.
  p.drawImage(QRect(QPoint(0, 0), fitted), picture);
}

SketchBox::SketchBox(Sketch& sketch, QWidget* parent)
    : QScrollArea(parent), sketch_(sketch), picture_(new SketchPicture(sketch, nullptr)) {
  setObjectName("ScrollBox1");
  // The scroll area takes ownership of the picture widget, and the surface goes with it as its
  // child.
  setWidget(picture_);
  setWidgetResizable(false);
  fit_to_sketch();
}

void SketchBox::fit_to_sketch() {
  const QSize size = sketch_.surface_size();
  picture_->resize(size);
  picture_->surface()->setGeometry(0, 0, size.width(), size.height());
  refresh();
}

void SketchBox::refresh() {
  picture_->update();
  picture_->surface()->update();
}

}  // namespace tessaran
