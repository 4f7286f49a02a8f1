/*
 * Places the pipe's sections on the index scale of a correlation picture and paints them as shaded
 * rectangles. layout_pipe_drawing centres the pipe in the block, maps the sections through the
 * visible window to panel columns and has draw_pipe build their pieces; paint_pipe_drawing scales
 * the result into a target. A layout holds for one window and one panel width and must be made
 * again when either changes. pipe_grid_cells gives the same sections as text.
 */
#include "app/pipe_page/pipe_drawing.h"

#include <QLinearGradient>
#include <algorithm>
#include <cmath>

namespace tessaran {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kBlack(0, 0, 0);

QString num(int n) { return QString::number(n); }

QString body_hint(const Tsection& s, int m_unit, const Units& units) {
  return QString::fromStdString(s.material + ", DN" + s.diameter + ", " +
                                decimal_correct(s.length, m_unit) + units.len_unit + ", " +
                                std::to_string(s.vel) + units.vel_unit);
}

}  // namespace

QColor colour_of(ColourWord c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

QColor section_colour(const Tsection& s, const MaterialTable& materials, const ColourTable& colours) {
  return colour_of(colours.material_colour(get_mat_index(materials, s.material)));
}

// The flanges are 5 columns wide whatever the section's length, so the body gets laenge - 10: at
// column 20 with width 100 the flanges start at 20 and 115 and the body covers 25 to 114. At width
// 10 or less no body is left to paint.
PipeSectionDrawing draw_pipe(int number, int laenge, int li_pos, const QColor& color, int slot) {
  const int x = li_pos;
  const int w = laenge;
  const int y0 = 0;
  const QString p = "pipe" + num(number);
  PipeSectionDrawing d;
  d.number = number;
  d.li_pos = li_pos;
  d.laenge = laenge;
  // The body must stay last, because PipePanel::hint_at takes the last piece for its hit test.
  d.pieces = {
      {p + "li" + num(slot), QRect(x, y0 + 1, 5, 40), kSilver, kGrey},
      {p + "mutter_o", QRect(x + 5, y0 + 3, 4, 3), kGrey, kBlack},
      {p + "mutter_u", QRect(x + 5, y0 + 35, 4, 3), kGrey, kBlack},
      {p + "gewinde_o", QRect(x + 8, y0 + 4, 2, 2), kGrey, kBlack},
      {p + "gewinde_u", QRect(x + 8, y0 + 36, 2, 2), kGrey, kBlack},
      {p + "re", QRect(x + w - 5, y0 + 1, 5, 40), kSilver, kGrey},
      {p + "kopf_o", QRect(x + w - 8, y0 + 3, 4, 3), kGrey, kBlack},
      {p + "kopf_u", QRect(x + w - 8, y0 + 35, 4, 3), kGrey, kBlack},
      {p + "mi", QRect(x + 5, 10 + y0, w - 10, 20), kSilver, color},
  };
  d.label = num(number);
  d.label_pos = QPoint(x + w / 2, y0 + 17);
  return d;
}

PipeDrawing layout_pipe_drawing(const PipeDrawingInput& in) {
  PipeDrawing drawing;
  drawing.panel_width = in.panel_width;
  drawing.slot = in.slot;
  if (!in.pipe.pipe_valid) return drawing;
  // Both ends of the window count, hence the + 1: 200 to 699 are 500 indices.
  const double s = in.view.hi - in.view.lo + 1;
  const double width = in.panel_width;
  const int pipe_start = (in.block_len - in.pipe.pipe_span) / 2;
  const int count = std::clamp(in.pipe.section_count, 0, kMaxSections);
  for (int n = 1; n <= count; ++n) {
    const Tsection& sec = in.pipe.pipe_sections[static_cast<std::size_t>(n - 1)];
    const int a = pipe_start + sec.li;
    // Example: block 1000 and span 400 start the pipe at 300; in the window 200 to 699 on a panel
    // 1000 wide, a section with li 0 lands at (300 - 200) / 500 * 1000 = 200. Sections left of the
    // window get negative columns.
    const int li_pos = static_cast<int>(std::trunc((a - in.view.lo) / s * width));
    // Truncated separately from the position, so the next section can begin a pixel away from this
    // one's end.
    const int laenge = static_cast<int>(std::trunc(width * sec.len / s));
    PipeSectionDrawing d =
        draw_pipe(n, laenge, li_pos, section_colour(sec, in.materials, in.colours), in.slot);
    d.hint = body_hint(sec, in.m_unit, in.units);
    drawing.sections.push_back(std::move(d));
  }
  return drawing;
}

void paint_pipe_drawing(QPainter& painter, const QRectF& target, const PipeDrawing& drawing) {
  // A default drawing has width 0, which would be a division by zero in the scale below.
  if (drawing.panel_width <= 0 || target.isEmpty()) return;
  painter.save();
  // Set before the transform, so the rectangle is in the caller's coordinates. It cuts off
  // sections that reach beyond the visible window.
  painter.setClipRect(target);
  painter.translate(target.topLeft());
  painter.scale(target.width() / drawing.panel_width, target.height() / kPipePanelHeight);
  painter.setPen(Qt::NoPen);
  for (const PipeSectionDrawing& d : drawing.sections) {
    for (const PipePiece& piece : d.pieces) {
      // Bodies of very short sections come out with no width; they are skipped.
      if (piece.rect.width() <= 0 || piece.rect.height() <= 0) continue;
      const QRectF r(piece.rect);
      QLinearGradient g(r.center().x(), r.top(), r.center().x(), r.bottom());
      g.setColorAt(0.0, piece.end);
      g.setColorAt(0.5, piece.begin);
      g.setColorAt(1.0, piece.end);
      painter.fillRect(r, g);
    }
    QFont font = painter.font();
    font.setPixelSize(8);  // 6 pt at 96 dpi, in panel pixels so that it scales with the target
    painter.setFont(font);
    painter.setPen(kBlack);
    // drawText takes the baseline, while label_pos marks the top of the text; the font's 8 pixels
    // make the difference, 17 + 8 = 25.
    painter.drawText(QPointF(d.label_pos.x(), d.label_pos.y() + 8), d.label);
    painter.setPen(Qt::NoPen);
  }
  painter.restore();
}

// Each column gets five cells, matching PipeGrid::kRows, and the first one becomes the header.
std::vector<std::vector<QString>> pipe_grid_cells(const PipeModel& pipe, const LanguageTable& lang,
                                                 const Units&, int m_unit) {
  std::vector<std::vector<QString>> columns;
  const int count = std::clamp(pipe.section_count, 0, kMaxSections);
  for (int n = 1; n <= count; ++n) {
    const Tsection& s = pipe.pipe_sections[static_cast<std::size_t>(n - 1)];
    const SectionTexts t = section_texts(s, m_unit);
    columns.push_back({QString::fromStdString(lang.lang_str(34) + " " + std::to_string(n)),
                       QString::fromStdString(t.length), QString::fromStdString(t.diameter),
                       QString::fromStdString(t.material), QString::fromStdString(t.velocity)});
  }
  return columns;
}

}  // namespace tessaran
