// The site sketch: strokes, symbols and the three working pictures behind undo and
// back-to-start.
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "sketch/sketch.h"
#include "tests/common/file_helpers.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;

// Opaque pure red, compared by exact value in red_at. Pictures a test draws underneath must use
// another colour, or strokes_in would count them as strokes.
const QColor kRed(255, 0, 0);

// GoogleTest builds a new SketchTest for each test, so a test starts with its own sketch and
// directory and leaves no state to the next. The tests drive the sketch through mouse events and
// then compare two views: composed() for what is shown, and the stored pictures read back from
// disk.
class SketchTest : public ::testing::Test {
 protected:
  fs::path dir = testing::fresh_test_dir("sketch_");
  // Must stay declared after dir: members are initialised in order of declaration, and this
  // initialiser reads dir.
  Sketch sketch{dir};

  void SetUp() override {
    // The 200 × 120 sheet sets the limits for all coordinates here: the default stroke from y 10
    // to 100 and the columns 20 to 80 lie inside it.
    sketch.clear_sketch(QSize(200, 120));
    sketch.pen_colour = kRed;
    // One pixel wide, so strokes 20 columns apart cannot touch the neighbouring sampled column.
    sketch.pen_width = 1;
  }
  // A straight line from (x, y0) to (x, y1) with the line tool.
  void stroke(int x, int y0 = 10, int y1 = 100) {
    // One call is one complete press, move and release, which is the step undo works in. The
    // default range 10 to 100 crosses y 50, the row strokes_in samples; a shorter stroke must
    // cross it too if it is to be found.
    sketch.choose_tool(tool_line, dir);
    sketch.press({x, y0}, true);
    sketch.move({x, y1}, true, false);
    sketch.release({x, y1});
  }
  static bool red_at(const QImage& img, int x, int y) {
    return QColor(img.pixel(x, y)) == kRed;
  }
  // Columns that carry a stroke in a picture, of the candidates.
  static std::vector<int> strokes_in(const QImage& img) {
    // Tests four fixed columns in ascending order, so the result does not depend on the drawing
    // order, and a stroke at another x goes unnoticed. Strokes drawn at 20, 80 and 60 are returned
    // as {20, 60, 80}.
    std::vector<int> found;
    for (int x : {20, 40, 60, 80})
      if (red_at(img, x, 50)) found.push_back(x);
    return found;
  }
  // Reads the file afresh at each call, so a check sees what was really written and not a picture
  // the sketch holds in memory.
  static QImage load(const fs::path& p) { return QImage(QString::fromStdString(p.string())); }
};

// Pins the roles of the three files after strokes at 20, 40 and 60: tempst keeps the picture of
// the first release, {20}, temp follows the latest, {20, 40, 60}, and tempalt stays one release
// behind, {20, 40}. Undo needs that older picture, so it becomes available with the second stroke.
TEST_F(SketchTest, FirstReleaseStoresTheStartPictureAndUndoFollowsTheReleases) {
  stroke(20);
  EXPECT_TRUE(fs::exists(sketch.tempst_file()));
  EXPECT_EQ(strokes_in(load(sketch.tempst_file())), std::vector<int>{20});
  EXPECT_FALSE(sketch.undo_enabled());
  stroke(40);
  EXPECT_TRUE(sketch.undo_enabled());
  stroke(60);
  EXPECT_EQ(strokes_in(load(sketch.temp_file())), (std::vector<int>{20, 40, 60}));
  EXPECT_EQ(strokes_in(load(sketch.tempalt_file())), (std::vector<int>{20, 40}));
}

// Undo has a depth of one. It takes temp back to {20, 40} and removes tempalt, so there is nothing
// left to return to and the second call must change nothing.
TEST_F(SketchTest, UndoStepsBackOnceOnly) {
  stroke(20);
  stroke(40);
  stroke(60);
  sketch.undo();
  EXPECT_EQ(strokes_in(sketch.composed()), (std::vector<int>{20, 40}));
  EXPECT_FALSE(fs::exists(sketch.tempalt_file()));
  EXPECT_EQ(strokes_in(load(sketch.temp_file())), (std::vector<int>{20, 40}));
  EXPECT_FALSE(sketch.undo_enabled());
  sketch.undo();
  EXPECT_EQ(strokes_in(sketch.composed()), (std::vector<int>{20, 40}));
}

TEST_F(SketchTest, BackToStartReturnsToTheStartPictureAndRestartsUndo) {
  stroke(20);
  stroke(40);
  stroke(60);
  sketch.back_to_start();
  EXPECT_EQ(strokes_in(sketch.composed()), std::vector<int>{20});
  EXPECT_FALSE(fs::exists(sketch.tempalt_file()));
  EXPECT_EQ(strokes_in(load(sketch.temp_file())), std::vector<int>{20});
  // After the reset one stroke is again too few for undo, just as on a cleared sheet. The stroke
  // at 60 makes undo available, and undoing it leaves the start stroke and 80.
  stroke(80);
  EXPECT_FALSE(sketch.undo_enabled());
  stroke(60);
  EXPECT_TRUE(sketch.undo_enabled());
  sketch.undo();
  EXPECT_EQ(strokes_in(sketch.composed()), (std::vector<int>{20, 80}));
}

TEST_F(SketchTest, FirstStrokeAfterAPageChangeStaysOnTheSketch) {
  stroke(20);
  // With this flag set, the next release writes a new start picture. It must contain the old
  // strokes as well as the new one, hence {20, 40} and not {40}.
  sketch.start_state_pending = true;  // the ribbon page changed
  stroke(40);
  EXPECT_EQ(strokes_in(sketch.composed()), (std::vector<int>{20, 40}));
  EXPECT_EQ(strokes_in(load(sketch.tempst_file())), (std::vector<int>{20, 40})) << "the new start picture";
  stroke(60);
  sketch.undo();
  EXPECT_EQ(strokes_in(sketch.composed()), (std::vector<int>{20, 40})) << "undo takes back one stroke";
}

// New sketch, an opened picture and the map each begin another job's sketch: undo never brings
// back the previous one.
TEST_F(SketchTest, NewOpenedAndMapPicturesStartACleanHistory) {
  QImage site(200, 120, QImage::Format_RGB32);
  // Dark blue, so the picture itself adds nothing to strokes_in, and the same size as the sheet,
  // so the sampled points stay inside.
  site.fill(QColor(0, 0, 128));
  const fs::path file = dir / "site.png";
  ASSERT_TRUE(site.save(QString::fromStdString(file.string())));
  // An ASSERT inside these lambdas returns from the lambda only: a failed open is reported, but
  // the loop below carries on with that case.
  const std::vector<std::pair<const char*, std::function<void()>>> starts = {
      {"new sketch", [&] { sketch.clear_sketch(QSize(200, 120)); }},
      {"opened picture", [&] { ASSERT_TRUE(sketch.open_sketch(file)); }},
      {"map", [&] { ASSERT_EQ(sketch.take_over_map(file), Sketch::MapResult::taken); }},
  };
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    // Gives the three cases the same beginning, whatever the case before left behind.
    sketch.clear_sketch(QSize(200, 120));
    stroke(20);
    stroke(40);
    start();
    EXPECT_FALSE(sketch.undo_enabled());
    stroke(60);
    if (sketch.undo_enabled()) sketch.undo();  // as far as the button lets the operator
    EXPECT_EQ(strokes_in(sketch.composed()), std::vector<int>{60}) << "nothing of the previous sketch";
    stroke(80);
    ASSERT_TRUE(sketch.undo_enabled());
    sketch.undo();
    EXPECT_EQ(strokes_in(sketch.composed()), std::vector<int>{60});
  }
}

TEST_F(SketchTest, SymbolIsStampedAroundThePressPointWithoutItsTransparentColour) {
  QImage symbol(48, 48, QImage::Format_RGB32);
  symbol.fill(QColor(0, 255, 0));  // the bottom-left colour: transparent
  // The symbol is 48 × 48, so half of it, 24, is taken from the press point (10, 10) and its
  // corner lands at (-14, -14), partly off the sheet. Pixel (30, 30) therefore shows at (16, 16),
  // while sheet point (0, 0) lies under the green pixel (14, 14) and must stay white.
  symbol.setPixel(20, 20, qRgb(0, 0, 255));
  symbol.setPixel(30, 30, qRgb(0, 0, 255));
  sketch.sketch_tool = tool_sensor_a;
  sketch.symbol_bitmap = symbol;
  // Zero means the press was accepted; a refusal returns a message number, as in PressRefusals.
  ASSERT_EQ(sketch.press({10, 10}, true), 0);
  const QImage shown = sketch.composed();
  EXPECT_EQ(QColor(shown.pixel(6, 6)), QColor(0, 0, 255)) << "symbol pixel (20, 20) at (-14, -14) + (20, 20)";
  EXPECT_EQ(QColor(shown.pixel(16, 16)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::white)) << "transparent colour leaves the sheet";
}

TEST_F(SketchTest, PressRefusals) {
  sketch.sketch_tool = tool_text;
  sketch.text.clear();
  EXPECT_EQ(sketch.press({5, 5}, true), kMsgNoText);
  sketch.sketch_tool = tool_leak;
  // A null image stands for a symbol that is not there.
  sketch.symbol_bitmap = QImage();
  EXPECT_EQ(sketch.press({5, 5}, true), kMsgNoSymbol);
  sketch.release({5, 5});
  EXPECT_TRUE(fs::exists(sketch.tempst_file())) << "a refused press still takes the snapshot";
}

TEST_F(SketchTest, RectangleDraggedUpLeftEqualsTheMirroredDrag) {
  auto draw = [&](QPoint from, QPoint to) {
    // Clears first, so the second rectangle is not drawn over the first and the comparison
    // concerns one drag alone.
    sketch.clear_sketch(QSize(200, 120));
    sketch.choose_tool(tool_rectangle, dir);
    sketch.press(from, true);
    sketch.move(to, true, false);
    sketch.release(to);
    return sketch.composed();
  };
  EXPECT_TRUE(draw({100, 90}, {30, 20}) == draw({30, 20}, {100, 90}));
}

TEST_F(SketchTest, FreeLineWithCtrlLeavesNoTrace) {
  sketch.choose_tool(tool_free, dir);
  sketch.press({10, 50}, true);
  sketch.move({150, 50}, true, true);
  EXPECT_FALSE(red_at(sketch.composed(), 80, 50));
  // Moves to the same point as before. Pixel (80, 50) can turn red only if the segment still
  // begins to the left of it, so the move with Ctrl must not have shifted the start of the line to
  // (150, 50).
  sketch.move({150, 50}, true, false);
  EXPECT_TRUE(red_at(sketch.composed(), 80, 50));
}

TEST_F(SketchTest, OpenedPictureIsTheStartPicture) {
  stroke(20);
  stroke(40);
  QImage other(100, 60, QImage::Format_RGB32);
  other.fill(QColor(0, 0, 128));
  const fs::path file = dir / "site.png";
  ASSERT_TRUE(other.save(QString::fromStdString(file.string())));
  ASSERT_TRUE(sketch.open_sketch(file));
  EXPECT_EQ(sketch.surface_size(), QSize(100, 60));
  // Ends at y 50 because the opened picture is only 60 high. The stroke covers (20, 30), so
  // finding dark blue there after back_to_start proves that it is gone and that the start is the
  // opened picture, not the first release after it.
  stroke(20, 5, 50);
  sketch.back_to_start();
  EXPECT_EQ(QColor(sketch.composed().pixel(20, 30)), QColor(0, 0, 128));
  // A failed open must leave the current sketch in place, which the unchanged size shows.
  EXPECT_FALSE(sketch.open_sketch(dir / "missing.png"));
  EXPECT_EQ(sketch.surface_size(), QSize(100, 60));
}

}  // namespace
}  // namespace tessaran
