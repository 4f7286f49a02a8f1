/*
 * Keeps a drawing as two layers, an opaque picture and transparent figures above it, and merges
 * them after each stroke. press(), move() and release() draw on the figures; release() then saves
 * the merged image and makes it the new picture. Undo goes through files in the temp folder:
 * temp.bmp is the current state, tempalt.bmp the one before and tempst.bmp the start picture.
 * TempWrite() shifts temp.bmp to tempalt.bmp before it saves, so there is one step of undo.
 */
#include "sketch/sketch.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <system_error>

namespace tessaran {

namespace fs = std::filesystem;

namespace {

// Failed deletions, renames and copies of working pictures are ignored: a missing file simply
// means there is nothing to undo or return to.
void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

void rename_quietly(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
}

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// A null image passes through unchanged, so callers can test isNull() for a missing or unreadable
// file.
QImage load_image(const fs::path& p) {
  QImage image(qpath(p));
  return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// The symbol with its transparent colour (that of the bottom-left pixel) made see-through.
QImage transparent_symbol(const QImage& symbol) {
  QImage out = symbol.convertToFormat(QImage::Format_ARGB32);
  if (out.isNull()) return out;
  // Alpha is forced to opaque here and in the comparison, so only the colour counts. Pixels of
  // that colour inside the symbol become transparent as well.
  const QRgb key = out.pixel(0, out.height() - 1) | 0xff000000u;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] | 0xff000000u) == key) line[x] = 0;
  }
  return out;
}

// A default QSize is -1 by -1 and is raised to 0 by 0. The fill is needed because a new QImage
// holds uninitialised pixels.
QImage empty_figures(QSize size) {
  QImage figures(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
  figures.fill(Qt::transparent);
  return figures;
}

}  // namespace

// Puts the corners in order whichever way the mouse was dragged: (30,10) and (10,40) give top-left
// (10,10) and bottom-right (30,40). QRect counts both corners, so the width is 21.
QRect spanned(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// A range test: the symbol tools must keep consecutive values from tool_sensor_a to tool_leak.
bool is_symbol_tool(int tool) { return tool >= tool_sensor_a && tool <= tool_leak; }
bool is_figure_tool(int tool) {
  return tool == tool_line || tool == tool_rectangle || tool == tool_ellipse;
}

const char* symbol_file(int tool) {
  switch (tool) {
    case tool_sensor_a: return "senderA.bmp";
    case tool_sensor_b: return "senderB.bmp";
    case tool_hydrant: return "hydrant.bmp";
    case tool_valve: return "schieber.bmp";
    case tool_leak: return "leck.bmp";
    default: return "";
  }
}

Sketch::Sketch(fs::path temp_folder) : temp_folder_(std::move(temp_folder)) {}

fs::path Sketch::tempst_file() const { return temp_folder_ / "tempst.bmp"; }
fs::path Sketch::temp_file() const { return temp_folder_ / "temp.bmp"; }
fs::path Sketch::tempalt_file() const { return temp_folder_ / "tempalt.bmp"; }

QImage Sketch::composed() const {
  QImage out(surface_size_, QImage::Format_RGB32);
  if (out.isNull()) return out;
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, picture_);
  p.drawImage(0, 0, figures_);
  return out;
}

// Replacing the picture repaints the drawing surface, which keeps nothing of its own: the
// figures drawn so far are either in the new picture or gone.
void Sketch::set_picture(QImage image, bool resize_surface) {
  picture_ = std::move(image);
  // Without a resize the surface keeps its size: composed() crops a larger picture and leaves
  // white around a smaller one.
  if (resize_surface) surface_size_ = picture_.size();
  figures_ = empty_figures(surface_size_);
}

void Sketch::draw_text(QPoint top_left) {
  QPainter p(&figures_);
  p.setPen(QPen(pen_colour, 1));
  p.setFont(QFont("Arial", font_size));
  const QFontMetrics fm(p.font());
  // drawText() takes the baseline, so the ascent is added to make top_left the top of the text:
  // with y 100 and an ascent of 12 the baseline is at 112.
  p.drawText(top_left + QPoint(0, fm.ascent()), text);
}

void Sketch::draw_symbol(QPoint p) {
  {
    // The inner block ends this painter before draw_text() opens its own, as an image can have
    // only one active painter at a time.
    QPainter painter(&figures_);
    painter.drawImage(p - QPoint(kSymbolOffset, kSymbolOffset), transparent_symbol(symbol_bitmap));
  }
  if (text_in_symbol) draw_text(p + QPoint(10, 0));
}

// Returns 0 or the number of the message to show. Other buttons change nothing.
int Sketch::press(QPoint p, bool left_button) {
  if (!left_button) return 0;
  int refusal = 0;
  if (sketch_tool == tool_free || sketch_tool == tool_text || is_figure_tool(sketch_tool)) {
    if (sketch_tool == tool_text) {
      if (text.isEmpty())
        refusal = kMsgNoText;
      else
        draw_text(p);
    }
    // A press during an active stroke keeps the first starting point.
    if (!stroke_active_) {
      stroke_active_ = true;
      stroke_start_ = stroke_last_ = p;
    }
  } else if (is_symbol_tool(sketch_tool)) {
    if (symbol_bitmap.isNull())
      refusal = kMsgNoSymbol;
    else
      draw_symbol(p);
  }
  pen_pos_ = p;
  return refusal;
}

// Freehand segments go straight onto the figures, while a line, rectangle or ellipse only records
// its end until release(). With Ctrl held pen_pos_ stays put, so the next segment without Ctrl
// starts from the last drawn point.
void Sketch::move(QPoint p, bool left_held, bool ctrl_held) {
  if (sketch_tool == tool_free && left_held && !ctrl_held) {
    QPainter painter(&figures_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(pen_colour, pen_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(pen_pos_, p);
    pen_pos_ = p;
  } else if (is_figure_tool(sketch_tool) && stroke_active_) {
    stroke_last_ = p;  // the surface draws the rubber band from stroke_start to here
  }
}

void Sketch::draw_final_figure(QPoint p) {
  QPainter painter(&figures_);
  painter.setPen(QPen(pen_colour, pen_width));
  painter.setBrush(fill_colour);
  const QRect box = spanned(stroke_start_, p);
  // The line uses the raw end points, because the ordered box would turn a rising diagonal into a
  // falling one.
  if (sketch_tool == tool_line)
    painter.drawLine(stroke_start_, p);
  else if (sketch_tool == tool_rectangle)
    painter.drawRect(box);
  else if (sketch_tool == tool_ellipse)
    painter.drawEllipse(box);
}

void Sketch::release(QPoint p) {
  pen_pos_ = stroke_start_;
  if (stroke_active_ && is_figure_tool(sketch_tool)) draw_final_figure(p);
  stroke_active_ = false;
  TempWrite();
  // The picture now holds the figures, the stroke just finished among them.
  set_picture(composed(), false);
  // The first release after clear_history() only sets undo_ready_; undo_enabled_ becomes true with
  // the second.
  undo_enabled_ = undo_ready_;
  undo_ready_ = true;
  start_state_pending = false;
}

void Sketch::TempWrite() {
  const QImage shot = composed();
  if (start_state_pending) {
    remove_quietly(tempst_file());
    shot.save(qpath(tempst_file()), "BMP");
  }
  // temp.bmp is always the sketch as it is now, so that undo after the next stroke returns here.
  remove_quietly(tempalt_file());
  // The old tempalt.bmp is already deleted, so without a temp.bmp there is no earlier state to
  // undo to.
  if (file_exists(temp_file())) rename_quietly(temp_file(), tempalt_file());
  shot.save(qpath(temp_file()), "BMP");
  start_state_pending = false;
}

// A sketch of another job begins: nothing of the previous one can come back by undo.
void Sketch::clear_history() {
  remove_quietly(temp_file());
  remove_quietly(tempalt_file());
  undo_ready_ = false;
  undo_enabled_ = false;
  stroke_active_ = false;
}

bool Sketch::choose_tool(int tool, const fs::path& pics_folder) {
  sketch_tool = tool;
  bool ok = true;
  if (is_symbol_tool(tool)) {
    // A failed load leaves a null bitmap, which press() then refuses with kMsgNoSymbol;
    // load_symbol() instead keeps the previous symbol.
    symbol_bitmap = load_image(pics_folder / symbol_file(tool));
    ok = !symbol_bitmap.isNull();
  } else {
    stroke_active_ = false;
  }
  return ok;
}

bool Sketch::load_symbol(const fs::path& file) {
  QImage image = load_image(file);
  if (image.isNull()) return false;
  symbol_bitmap = std::move(image);
  return true;
}

void Sketch::clear_sketch(QSize size) {
  clear_history();
  remove_quietly(tempst_file());
  QImage blank(size, QImage::Format_RGB32);
  blank.fill(Qt::white);
  set_picture(std::move(blank), true);
}

bool Sketch::open_sketch(const fs::path& name) {
  QImage image = load_image(name);
  // Checked before anything is changed, so a failed open leaves the current sketch and its history
  // intact.
  if (image.isNull()) return false;
  clear_history();
  set_picture(std::move(image), true);
  // The opened picture is the start picture: back-to-start returns to it, not to whatever
  // sketch was shown before it was opened.
  start_state_pending = true;
  remove_quietly(tempst_file());
  TempWrite();
  return true;
}

// The start picture is rewritten whatever the result: with a missing or unreadable map, the sketch
// as it stands becomes the start picture and its history is kept.
Sketch::MapResult Sketch::take_over_map(const fs::path& name) {
  start_state_pending = true;
  MapResult result = MapResult::missing;
  if (file_exists(name)) {
    QImage image = load_image(name);
    result = image.isNull() ? MapResult::unreadable : MapResult::taken;
    if (result == MapResult::taken) {
      clear_history();
      set_picture(std::move(image), true);
    }
  }
  TempWrite();
  return result;
}

void Sketch::back_to_start() {
  QImage start = load_image(tempst_file());
  if (!start.isNull()) set_picture(std::move(start), false);
  // Both files go before TempWrite(), which then has nothing to shift to tempalt.bmp, so undo()
  // cannot bring back the sketch just left.
  remove_quietly(tempalt_file());
  remove_quietly(temp_file());
  TempWrite();
  undo_ready_ = false;
  stroke_active_ = false;
}

void Sketch::undo() {
  if (file_exists(tempalt_file())) {
    QImage previous = load_image(tempalt_file());
    if (!previous.isNull()) set_picture(std::move(previous), false);
    // The earlier state becomes temp.bmp again. After strokes A and B, undo shows A; a stroke C
    // then saves A with C and shifts A to tempalt.bmp. A second undo in a row finds no tempalt.bmp
    // and leaves the picture alone.
    remove_quietly(temp_file());
    rename_quietly(tempalt_file(), temp_file());
  }
  undo_enabled_ = false;
}

}  // namespace tessaran
