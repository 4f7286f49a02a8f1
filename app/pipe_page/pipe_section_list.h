#pragma once
// The pipe on the measurement page: the grid StringGrid1, the "<->" button Button3, the total
// length text of L_total and the pipe strip PN_Pipes with its leak marker. The window lays
// the widgets out; pipeseclist_refresh fills them after every change of pipe, zoom or size.
#include <QObject>
#include <QString>

#include "app/pipe_page/page_state.h"

class QLabel;
class QPushButton;
class QWidget;

namespace tessaran {

class Shell;
class PipeGrid;
class PipePanel;
class PipeTablePage;

class PipeSectionList : public QObject {
  Q_OBJECT
 public:
  // The widgets are created as children of page (the measurement page); L_total stays the
  // window's and only receives its text.
  PipeSectionList(Shell& shell, PageState state, PipeTablePage& table, QWidget* page, QLabel* L_total);

  PipeGrid* StringGrid1() const { return grid_; }
  QPushButton* Button3() const { return button3_; }
  PipePanel* PN_Pipes() const { return panel_; }

  // Lays the pipe onto the correlation axis, fills the grid, places Button3 10 px right of the
  // grid and draws the pipe on PN_Pipes in the main window's view (the leak marker goes).
  void pipeseclist_refresh();
  // Reverses the pipe, fills the pipe page from the records, lays out and, with a result,
  // re-evaluates the correlation.
  void Button3Click();
  // The leak marker under a panel column (the correlation view calls it after drawing).
  void show_leak_marker(int x, const QColor& colour, int arrow = 0);

 private:
  Shell& shell_;
  PageState s_;
  PipeTablePage& table_;
  QLabel* L_total_;
  PipeGrid* grid_ = nullptr;
  QPushButton* button3_ = nullptr;
  PipePanel* panel_ = nullptr;
};

}  // namespace tessaran
