/*
 * Keeps the measurement page's view of the pipe in step with the shared page state. A refresh lays
 * out the pipe, fills the grid, moves the reverse button and hands a new drawing to the panel; it
 * runs on outside calls, after a reversal and whenever the panel is resized, because the drawing
 * is computed for the panel's current width.
 */
#include "app/pipe_page/pipe_section_list.h"

#include <QLabel>
#include <QPushButton>

#include "app/pipe_page/pipe_panel.h"
#include "app/pipe_page/pipe_table_page.h"
#include "shell/shell.h"
#include "pipe/leak_position.h"
#include "pipe/units.h"

namespace tessaran {

PipeSectionList::PipeSectionList(Shell& shell, PageState state, PipeTablePage& table, QWidget* page,
                                 QLabel* L_total)
    : QObject(page), shell_(shell), s_(std::move(state)), table_(table), L_total_(L_total) {
  grid_ = new PipeGrid(page);
  grid_->hide();
  button3_ = new QPushButton("<->", page);
  button3_->setObjectName("Button3");
  button3_->setFixedSize(40, 24);
  button3_->hide();
  panel_ = new PipePanel("PN_Pipes", page);
  connect(button3_, &QPushButton::clicked, this, &PipeSectionList::Button3Click);
  connect(panel_, &PipePanel::resized, this, &PipeSectionList::pipeseclist_refresh);
}

void PipeSectionList::pipeseclist_refresh() {
  PipeModel& pipe = *s_.pipe;
  const int m_unit = s_.settings->m_unit;
  const Units units = set_units(m_unit);
  pipeseclist_layout(pipe, *s_.signal);
  std::vector<QColor> headers;
  // The clamp keeps the index inside pipe_sections even if section_count is negative or above
  // kMaxSections.
  for (int n = 0; n < std::clamp(pipe.section_count, 0, kMaxSections); ++n)
    headers.push_back(section_colour(pipe.pipe_sections[static_cast<std::size_t>(n)], *s_.materials, *s_.colours));
  grid_->set_cells(pipe_grid_cells(pipe, *s_.lang, units, m_unit), std::move(headers));
  grid_->setVisible(pipe.pipe_valid);
  // QRect::right() is the last column inside the grid, hence the + 1: a grid at x 20 and 300 wide
  // ends at 319, and the button goes to 330.
  button3_->move(grid_->geometry().right() + 1 + 10, grid_->y());
  button3_->setVisible(pipe.section_count >= 2);
  const PipeDrawingInput in{pipe, *s_.materials, *s_.colours, *s_.main_view, s_.signal->block_len,
                            panel_->width(), 0, m_unit, units};
  panel_->set_drawing(layout_pipe_drawing(in));
  // Without a valid pipe the label is left as it is, text and visibility alike.
  if (pipe.pipe_valid && L_total_) {
    L_total_->setText(QString::fromStdString(s_.lang->lang_str(67) + ": " +
                                             decimal_correct(pipe.total_length, m_unit) + units.len_unit));
    L_total_->adjustSize();
    L_total_->show();
  }
}

void PipeSectionList::Button3Click() {
  table_.Button3Click();
  pipeseclist_refresh();
  if (!s_.signal->no_result) shell_.redraw_measurement();
}

void PipeSectionList::show_leak_marker(int x, const QColor& colour, int arrow) {
  panel_->show_leak_marker(x, colour, arrow);
}

}  // namespace tessaran
