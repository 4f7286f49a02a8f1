#pragma once
// The pipe under a correlation picture: one flanged piece per section on the picture's index
// scale, so that the correlation peak stands over the point of the pipe where the leak is.
// The layout is computed in the panel's own pixels (its width P, 46 high, body top 10) and
// painted into any rectangle, so the same drawing serves the screen and the printed report.
#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>
#include <vector>

#include "pipe/leak_position.h"
#include "pipe/material_table.h"
#include "pipe/sections.h"
#include "pipe/units.h"
#include "views/colour_table.h"

namespace tessaran {

inline constexpr int kPipePanelHeight = 46;

// One gradient-filled rectangle, mirrored about its horizontal centre line: begin colour at
// the centre, end colour at the top and bottom edge.
struct PipePiece {
  QString name;  // "pipe<n>li<slot>", "pipe<n>mutter_o", … "pipe<n>mi"
  QRect rect;
  QColor begin;
  QColor end;
};

struct PipeSectionDrawing {
  int number = 0;  // 1 … 10
  int li_pos = 0;  // left column
  int laenge = 0;  // width in columns
  std::vector<PipePiece> pieces;  // flanges, nuts, thread ends, bolt heads, body last
  QString hint;    // tool tip of the body
  QString label;   // the section number
  QPoint label_pos;
};

struct PipeDrawing {
  int panel_width = 0;
  int slot = 0;  // 0 PN_Pipes, 1 PN_multi1, 2 PN_multi2
  std::vector<PipeSectionDrawing> sections;
};

// What a drawing reads besides the pipe.
struct PipeDrawingInput {
  const PipeModel& pipe;
  const MaterialTable& materials;
  const ColourTable& colours;
  IndexWindow view;  // the slot's visible window view_lo … view_hi
  int block_len = kBlockLen;
  int panel_width = 0;
  int slot = 0;
  int m_unit = 0;
  const Units& units;
};

QColor colour_of(ColourWord c);
// Colour of a section's material: the material colour list's entry get_mat_index (entry 0,
// mat_center, for unknown materials and hand velocities).
QColor section_colour(const Tsection& s, const MaterialTable& materials, const ColourTable& colours);

// Nothing while no pipe is applied.
PipeDrawing layout_pipe_drawing(const PipeDrawingInput& in);
// The nine pieces and label of one section at column x, w columns wide.
PipeSectionDrawing draw_pipe(int number, int laenge, int li_pos, const QColor& color, int slot);

// Paints the drawing with the panel's pixel (0, 0) … (panel_width, 46) mapped onto target.
void paint_pipe_drawing(QPainter& painter, const QRectF& target, const PipeDrawing& drawing);

// The cells of the pipe grid StringGrid1, column per section: "Section n", length with unit,
// "DN" + diameter + unit (" " for a hand velocity), material, velocity with unit.
std::vector<std::vector<QString>> pipe_grid_cells(const PipeModel& pipe, const LanguageTable& lang,
                                                 const Units& units, int m_unit);

}  // namespace tessaran
