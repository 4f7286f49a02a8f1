/*
 * Shows a finished pipe layout with tool tips and a leak marker, and the section texts as a small
 * grid. The panel does not compute its layout: on a resize it emits resized and goes on painting
 * the old drawing until set_drawing brings a new one, which also removes the marker. The marker is
 * a child widget above the drawing, so it can move without a new layout.
 */
#include "app/pipe_page/pipe_panel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tessaran {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kNavy(0x00, 0x00, 0x80);

// The marker's own picture: a drop whose tip touches the pipe body.
class LeakMarker : public QWidget {
 public:
  explicit LeakMarker(QWidget* parent) : QWidget(parent) {
    setObjectName("leak_marker");
    // Lets the mouse through to the panel, so that the tool tip of a body under the marker still
    // appears.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kWidth, kPipePanelHeight);
  }
  static constexpr int kWidth = 16;
  static constexpr int kArrowWidth = 40;  // the drop in the middle, the arrow on one side
  QColor colour{220, 30, 30};
  int arrow = 0;  // −1 left, +1 right, 0 none

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = width() / 2.0;
    QPainterPath drop;
    drop.moveTo(cx, 26);
    drop.cubicTo(cx - 9, 14, cx - 6, 2, cx, 2);
    drop.cubicTo(cx + 6, 2, cx + 9, 14, cx, 26);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(colour);
    p.drawPath(drop);
    p.setPen(QPen(colour, 2));
    p.drawLine(QPointF(cx, 26), QPointF(cx, height()));
    if (arrow != 0) {
      // With arrow +1 the widget is 40 wide and cx is 20: the shaft runs from 28 to 39 and the
      // head's tip touches the edge at 40. Arrow -1 mirrors this to 12, 1 and 0.
      const double from = cx + arrow * 8.0, to = cx + arrow * 19.0, y = 12.0;
      p.drawLine(QPointF(from, y), QPointF(to, y));
      QPainterPath head;
      head.moveTo(to + arrow * 1.0, y);
      head.lineTo(to - arrow * 5.0, y - 4.5);
      head.lineTo(to - arrow * 5.0, y + 4.5);
      head.closeSubpath();
      p.setPen(Qt::NoPen);
      p.drawPath(head);
    }
  }
};

}  // namespace

PipePanel::PipePanel(const QString& object_name, QWidget* parent) : QWidget(parent) {
  setObjectName(object_name);
  setMinimumHeight(kPipePanelHeight);
  // The strip paints only its pieces, so Qt has to fill the background behind them.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PipePanel::set_drawing(PipeDrawing drawing) {
  drawing_ = std::move(drawing);
  // The marker's column belonged to the old layout, so show_leak_marker has to be called again
  // after a new drawing.
  hide_leak_marker();
  update();
}

// pos needs no conversion, because paintEvent draws the layout at scale 1.
QString PipePanel::hint_at(const QPoint& pos) const {
  for (const PipeSectionDrawing& d : drawing_.sections) {
    const PipePiece& body = d.pieces.back();
    if (body.rect.contains(pos)) return d.hint;
  }
  return {};
}

void PipePanel::show_leak_marker(int x, const QColor& colour, int arrow) {
  if (!leak_marker_) leak_marker_ = new LeakMarker(this);
  // The cast holds because this method is the one place that creates the marker.
  auto* marker = static_cast<LeakMarker*>(leak_marker_);
  marker->colour = colour;
  marker->arrow = arrow;
  marker->resize(arrow != 0 ? LeakMarker::kArrowWidth : LeakMarker::kWidth, kPipePanelHeight);
  // Centres the marker on x: for x = 100 its left edge is 92 without an arrow and 80 with one.
  marker->move(x - marker->width() / 2, 0);
  marker->show();
  marker->raise();
}

void PipePanel::hide_leak_marker() {
  // Deleting a child widget also takes it out of its parent. The pointer must be cleared, since
  // show_leak_marker creates a marker only when it is null.
  delete leak_marker_;
  leak_marker_ = nullptr;
}

void PipePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Drawn in the panel's own pixels: the layout was made for this width.
  paint_pipe_drawing(p, QRectF(0, 0, drawing_.panel_width, kPipePanelHeight), drawing_);
}

bool PipePanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString hint = hint_at(help->pos());
    if (hint.isEmpty()) {
      QToolTip::hideText();
      // Ignored, so that the event can go on to the parent widget.
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), hint, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void PipePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

PipeGrid::PipeGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("StringGrid1");
  // Five rows of 16 and one more pixel, 81 in all.
  setFixedHeight(kRows * kRowHeight + 1);
}

void PipeGrid::set_cells(std::vector<std::vector<QString>> columns, std::vector<QColor> header_colours) {
  columns_ = std::move(columns);
  header_colours_ = std::move(header_colours);
  // Three sections give 240 pixels; without sections the width is kept at 1.
  setFixedWidth(std::max(1, kColumnWidth * column_count()));
  update();
}

// An index outside the cells gives an empty text, so paintEvent can ask for all kRows rows even of
// a shorter column.
QString PipeGrid::cell(int column, int row) const {
  if (column < 0 || column >= column_count()) return {};
  const auto& c = columns_[static_cast<std::size_t>(column)];
  return row >= 0 && row < static_cast<int>(c.size()) ? c[static_cast<std::size_t>(row)] : QString();
}

void PipeGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  f.setPixelSize(11);
  p.setFont(f);
  for (int c = 0; c < column_count(); ++c) {
    for (int r = 0; r < kRows; ++r) {
      // One pixel less in each direction leaves a gap between the cells, which shows as the grid
      // lines.
      const QRect cell_rect(c * kColumnWidth, r * kRowHeight, kColumnWidth - 1, kRowHeight - 1);
      const bool header = r == 0;
      // The size check keeps the index valid when fewer colours than columns were handed over.
      const bool coloured = header && c < static_cast<int>(header_colours_.size());
      p.fillRect(cell_rect, coloured ? header_colours_[static_cast<std::size_t>(c)] : kSilver);
      p.setPen(header ? kSilver : kNavy);
      p.drawText(cell_rect, Qt::AlignLeft | Qt::AlignTop, cell(c, r));
    }
  }
}

}  // namespace tessaran
