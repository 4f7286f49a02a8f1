#pragma once
// The widgets of the pipe drawing: the pipe strip (PN_Pipes, PN_multi1, PN_multi2) with the
// leak marker, and the pipe grid StringGrid1 of the measurement page.
#include <QWidget>
#include <vector>

#include "app/pipe_page/pipe_drawing.h"

class QLabel;
class QPushButton;

namespace tessaran {

// A strip under a correlation picture. Its width is the P of the layout: the owner lays the
// drawing out for width() after every resize or zoom (pipeseclist_refresh).
class PipePanel : public QWidget {
  Q_OBJECT
 public:
  PipePanel(const QString& object_name, QWidget* parent = nullptr);

  void set_drawing(PipeDrawing drawing);
  const PipeDrawing& drawing() const { return drawing_; }
  // Tool tip of the body under a panel column (empty outside every body).
  QString hint_at(const QPoint& pos) const;

  // leak_marker: a red drop pointing down at the pipe, centred on column x. Only PN_Pipes has
  // one; it is removed by every refresh and set again by the correlation view. arrow −1 / +1:
  // an arrow beside the drop points left / right (the source is there or beyond it); 0 none.
  void show_leak_marker(int x, const QColor& colour = QColor(220, 30, 30), int arrow = 0);
  void hide_leak_marker();
  QWidget* leak_marker() const { return leak_marker_; }

 signals:
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PipeDrawing drawing_;
  QWidget* leak_marker_ = nullptr;
};

// StringGrid1: one 80-pixel column per section, header row in the material's colour with
// silver text, the other rows silver with navy text, texts at the cells' top-left corner.
class PipeGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumnWidth = 80;
  static constexpr int kRowHeight = 16;
  static constexpr int kRows = 5;

  explicit PipeGrid(QWidget* parent = nullptr);
  // columns[c][r]; header colours one per column.
  void set_cells(std::vector<std::vector<QString>> columns, std::vector<QColor> header_colours);
  QString cell(int column, int row) const;
  int column_count() const { return static_cast<int>(columns_.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::vector<QString>> columns_;
  std::vector<QColor> header_colours_;
};

}  // namespace tessaran
