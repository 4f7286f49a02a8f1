#pragma once
// The site sketch as a value the widgets show: the sketch picture (Image17), the figures drawn
// on the drawing surface (PaintBox1) since the picture was last replaced, the figure in
// progress, and the working pictures "tempst.bmp", "temp.bmp" and "tempalt.bmp" in the temp
// folder that give one step of undo and the way back to the start picture.
//
// Coordinates are sketch pixels. A snapshot is built from the picture and the drawn figures
// (never from the screen), so scrolled-out or covered parts are captured too.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>

namespace tessaran {

// Values of sketch_tool; the tool list sets them. There is no tool 7.
enum SketchTool : int {
  tool_none = 0,
  tool_sensor_a = 1,
  tool_sensor_b = 2,
  tool_hydrant = 3,
  tool_valve = 4,
  tool_leak = 5,
  tool_free = 6,
  tool_line = 8,
  tool_rectangle = 9,
  tool_ellipse = 10,
  tool_text = 11,
};

bool is_symbol_tool(int tool);
bool is_figure_tool(int tool);  // line, rectangle, ellipse: drawn with a rubber band
// The rectangle with both points as corners, whichever way the mouse was dragged.
QRect spanned(QPoint a, QPoint b);
// Symbol file of a symbol tool in pics_folder ("senderA.bmp" …); empty for other tools.
const char* symbol_file(int tool);

// Offset of a stamped symbol's top-left corner from the press point.
inline constexpr int kSymbolOffset = 24;
// Language ids of the two refusals of a press.
inline constexpr int kMsgNoText = 225;
inline constexpr int kMsgNoSymbol = 226;

class Sketch {
 public:
  explicit Sketch(std::filesystem::path temp_folder);

  // Drawing options (ribbon inputs of the protocol page).
  int sketch_tool = tool_none;
  QColor pen_colour{0, 0, 255};    // also the font colour
  QColor fill_colour{255, 255, 0};
  int pen_width = 3;               // SE_pen_width, 1 … 10
  int font_size = 10;              // SE_font_size, 8 … 24
  QString text;                    // bsSkinEdit1
  bool text_in_symbol = false;     // CheckBox5
  QImage symbol_bitmap;            // empty until a symbol is chosen

  // The working pictures.
  std::filesystem::path tempst_file() const;
  std::filesystem::path temp_file() const;
  std::filesystem::path tempalt_file() const;

  const QImage& picture() const { return picture_; }
  const QImage& figures() const { return figures_; }  // transparent where nothing is drawn
  QSize surface_size() const { return surface_size_; }
  // The sketch as shown: picture with the figures over it, at the surface's size.
  QImage composed() const;

  // Mouse on the drawing surface. press returns the language id of a refusal (225, 226) or 0.
  int press(QPoint p, bool left_button);
  void move(QPoint p, bool left_held, bool ctrl_held);
  void release(QPoint p);

  // The figure in progress for the rubber band (line, rectangle or ellipse tool).
  bool stroke_active() const { return stroke_active_; }
  QPoint stroke_start() const { return stroke_start_; }
  QPoint stroke_last() const { return stroke_last_; }

  // Choosing a tool list entry: symbol entries load their file from pics_folder (false when it
  // cannot be read: the symbol stays empty); figure and text entries end a figure in progress.
  bool choose_tool(int tool, const std::filesystem::path& pics_folder);
  // The "open" entry: a bitmap of the operator's as symbol; the active tool stays.
  bool load_symbol(const std::filesystem::path& file);

  void TempWrite();
  // New sketch (white), opening one and taking the map each start a history of their own.
  void clear_sketch(QSize size);                      // new sketch, white
  bool open_sketch(const std::filesystem::path& name);  // false: unreadable, nothing changed
  // The map picture of the viewer as the new start picture (the GPS command): the start
  // snapshot is taken in every case, of the map or, when there is none or it cannot be read,
  // of the sketch as it was.
  enum class MapResult { taken, missing, unreadable };
  MapResult take_over_map(const std::filesystem::path& name);
  void back_to_start();
  void undo();
  bool undo_enabled() const { return undo_enabled_; }

  bool start_state_pending = true;
  bool undo_ready() const { return undo_ready_; }

 private:
  void set_picture(QImage image, bool resize_surface);
  void clear_history();
  void draw_symbol(QPoint p);
  void draw_text(QPoint top_left);
  void draw_final_figure(QPoint p);

  std::filesystem::path temp_folder_;
  QImage picture_;
  QImage figures_;
  QSize surface_size_;
  QPoint pen_pos_;
  bool stroke_active_ = false;
  QPoint stroke_start_;
  QPoint stroke_last_;
  bool undo_ready_ = false;
  bool undo_enabled_ = false;
};

}  // namespace tessaran
