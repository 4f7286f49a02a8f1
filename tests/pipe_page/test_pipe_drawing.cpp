// The pipe drawing: geometry on the correlation picture's index scale, colours by material,
// hints, the grid texts, and the pixels of the strip.
#include <QtTest>

#include "app/pipe_page/pipe_panel.h"
#include "tests/pipe_page/page_fixture.h"

namespace tessaran {

using testing::PageWorld;

namespace {

// Compares each channel separately. 40 allows for shading, yet keeps the colours apart: silver and
// Steel's red differ by 192 in green.
bool near(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Names are built from the section number, counted from 1, and the part, such as pipe2mi for a
// body. The result points into d, so the drawing must outlive it.
const PipePiece* piece(const PipeDrawing& d, const QString& name) {
  for (const auto& s : d.sections)
    for (const auto& p : s.pieces)
      if (p.name == name) return &p;
  return nullptr;
}

}  // namespace

// The world is one member shared by all tests and never rebuilt, so each test calls lay_out first
// to overwrite what the one before left.
class TestPipeDrawing : public QObject {
  Q_OBJECT

  PageWorld world;
  Units units = set_units(0);

  // Sections of equal span laid side by side, the pipe window centred as the layout puts it.
  void lay_out(int count, int span_each) {
    PipeModel& p = world.pipe;
    p.section_count = count;
    p.pipe_valid = true;
    p.pipe_span = count * span_each;
    for (int i = 0; i < count; ++i) {
      Tsection& s = p.pipe_sections[static_cast<std::size_t>(i)];
      // The last two values are the section's offset from pipe_start and its span. Steel and PE
      // alternate, so neighbours differ in colour.
      s = {100.0f, "100", i % 2 ? "PE" : "Steel", 1000, false, i * span_each, span_each};
    }
    // Half of the remaining indices go on each side: a span of 1200 starts at 7592 and ends at
    // 8792.
    p.pipe_start = (kBlockLen - p.pipe_span) / 2;
  }
  PipeDrawing draw(IndexWindow view, int width, int slot = 0) {
    // The view is the range of indices shown and width the pixels it is spread over; together they
    // set the scale.
    return layout_pipe_drawing({world.pipe, world.materials, world.colours, view, kBlockLen, width, slot, 0, units});
  }

 private slots:
  void one_section_over_the_whole_window() {
    lay_out(1, 1200);
    QCOMPARE(world.pipe.pipe_start, 7592);
    // 1200 index steps over 1201 columns make one pixel per index, so column 0 is index 7592.
    const PipeDrawing d = draw({7592, 8792}, 1201);
    QCOMPARE(d.sections.size(), std::size_t{1});
    QCOMPARE(d.sections[0].li_pos, 0);
    QCOMPARE(d.sections[0].laenge, 1200);
    QCOMPARE(piece(d, "pipe1li0")->rect, QRect(0, 1, 5, 40));
    QCOMPARE(piece(d, "pipe1re")->rect, QRect(1195, 1, 5, 40));
    // The body fills the space between two flanges 5 pixels wide: 1200 - 2 · 5 = 1190.
    QCOMPARE(piece(d, "pipe1mi")->rect, QRect(5, 10, 1190, 20));
    QCOMPARE(piece(d, "pipe1kopf_u")->rect, QRect(1192, 35, 4, 3));
    QCOMPARE(d.sections[0].label_pos, QPoint(600, 17));
    QCOMPARE(d.sections[0].hint, QString("Steel, DN100, 100,0m, 1000m/s"));

    PipePanel panel("PN_Pipes");
    panel.resize(1201, kPipePanelHeight);
    panel.set_drawing(d);
    const QImage img = panel.grab().toImage();
    QVERIFY(near(img.pixelColor(600, 10), QColor(200, 0, 0)));        // body edge: material colour
    QVERIFY(near(img.pixelColor(600, 20), QColor(0xC0, 0xC0, 0xC0)));  // body centre: silver
    QVERIFY(near(img.pixelColor(2, 21), QColor(0xC0, 0xC0, 0xC0)));    // left flange
    QVERIFY(near(img.pixelColor(1197, 21), QColor(0xC0, 0xC0, 0xC0)));  // right flange
    QCOMPARE(panel.hint_at(QPoint(300, 20)), QString("Steel, DN100, 100,0m, 1000m/s"));
    // The body covers rows 10 to 29, so row 35 lies below it and has no hint.
    QVERIFY(panel.hint_at(QPoint(300, 35)).isEmpty());
  }

  void reducing_five_sections_to_three() {
    lay_out(5, 200);
    // Five sections of 200 cover 1000 indices; the end is inclusive, hence 999, and 1000 columns
    // again give one pixel per index.
    const IndexWindow window{world.pipe.pipe_start, world.pipe.pipe_start + 999};
    PipePanel panel("PN_multi1");
    panel.resize(1000, kPipePanelHeight);
    // Taken before a drawing is set, as the reference for an erased strip.
    const QColor background = panel.grab().toImage().pixelColor(900, 20);
    panel.set_drawing(draw(window, 1000, 1));
    QVERIFY(panel.grab().toImage().pixelColor(900, 20) != background);  // section 5's body
    // Only the count changes; pipe_start and the window stay, so sections 1 to 3 keep their
    // columns.
    world.pipe.section_count = 3;
    const PipeDrawing d = draw(window, 1000, 1);
    panel.set_drawing(d);
    QCOMPARE(d.sections.size(), std::size_t{3});
    QVERIFY(piece(d, "pipe3li1"));
    QVERIFY(!piece(d, "pipe4li1"));
    QVERIFY(!piece(d, "pipe5mi"));
    // Section 2 covers columns 200 to 399; less 5 for each flange that is 205 and 190.
    QCOMPARE(piece(d, "pipe2mi")->rect, QRect(205, 10, 190, 20));
    const QImage img = panel.grab().toImage();
    QVERIFY(near(img.pixelColor(300, 20), QColor(0xC0, 0xC0, 0xC0)));  // section 2 still drawn
    QVERIFY(near(img.pixelColor(300, 11), QColor(0, 0, 200)));         // in PE's colour
    // Column 700 lay in section 4 and 900 in section 5: a new drawing must replace the old one,
    // not paint over it.
    QCOMPARE(img.pixelColor(700, 20), background);                     // section 4 is gone
    QCOMPARE(img.pixelColor(900, 20), background);
  }

  void sections_outside_the_window_and_narrow_ones() {
    lay_out(3, 8);
    // The window opens at section 2, so section 1 lies 8 columns to its left. A section of 8 less
    // two flanges of 5 leaves a body of -2.
    const PipeDrawing d = draw({world.pipe.pipe_start + 8, world.pipe.pipe_start + 107}, 100);
    QCOMPARE(d.sections[0].li_pos, -8);  // left of the panel: only its visible part shows
    QCOMPARE(piece(d, "pipe2mi")->rect.width(), -2);  // narrower than its flanges
    PipePanel panel("PN_Pipes");
    panel.resize(100, kPipePanelHeight);
    panel.set_drawing(d);
    panel.grab();  // bodies without width are skipped, nothing else breaks
  }

  void hand_velocity_section() {
    lay_out(1, 400);
    // Diameter and material are blanks and the flag is true; offset 0 and span 400 still match
    // what lay_out set.
    world.pipe.pipe_sections[0] = {12.5f, " ", " ", 345, true, 0, 400};
    const PipeDrawing d = draw({world.pipe.pipe_start, world.pipe.pipe_start + 399}, 400);
    QCOMPARE(d.sections[0].hint, QString(" , DN , 12,5m, 345m/s"));
    QCOMPARE(piece(d, "pipe1mi")->end, QColor(10, 20, 30));  // material colour entry 0
    const auto cells = pipe_grid_cells(world.pipe, world.lang, units, 0);
    // The grid shows a blank diameter alone, whereas the hint keeps its DN.
    QCOMPARE(cells[0], (std::vector<QString>{"Section 1", "12,5m", " ", " ", "345m/s"}));
  }

  void no_pipe_no_drawing() {
    lay_out(2, 100);
    // Must follow lay_out, which sets it to true; the sections stay filled, yet nothing may be
    // drawn.
    world.pipe.pipe_valid = false;
    QVERIFY(draw({1, kBlockLen - 1}, 800).sections.empty());
  }

  void painted_into_any_rectangle() {
    lay_out(1, 1200);
    const PipeDrawing d = draw({7592, 8792}, 1201);
    // Twice the panel's size at an offset, as a report page would ask for it.
    QImage img(2600, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paint_pipe_drawing(p, QRectF(100, 50, 2402, 92), d);
    p.end();
    // At scale 2 these offsets are panel points: row 21 is 10.5 on the body's edge, 40 is 20 at
    // its centre and 70 is 35 below it.
    QVERIFY(near(img.pixelColor(100 + 1200, 50 + 21), QColor(200, 0, 0)));
    QVERIFY(near(img.pixelColor(100 + 1200, 50 + 40), QColor(0xC0, 0xC0, 0xC0)));
    QCOMPARE(img.pixelColor(100 + 1200, 50 + 70), QColor(Qt::white));
    // Left of the target rectangle, which starts at 100: nothing is painted outside it.
    QCOMPARE(img.pixelColor(50, 90), QColor(Qt::white));
  }

  void grid_paints_headers_in_material_colours() {
    lay_out(2, 100);
    PipeGrid grid;
    // One colour per section, in the order of the cell columns.
    grid.set_cells(pipe_grid_cells(world.pipe, world.lang, units, 0),
                   {section_colour(world.pipe.pipe_sections[0], world.materials, world.colours),
                    section_colour(world.pipe.pipe_sections[1], world.materials, world.colours)});
    QCOMPARE(grid.width(), 160);
    QCOMPARE(grid.cell(1, 0), QString("Section 2"));
    // The column comes first, then the row: section 2, diameter.
    QCOMPARE(grid.cell(1, 2), QString("DN100mm"));
    const QImage img = grid.grab().toImage();
    // Each column is 80 wide, so 78 and 158 lie near the right edges of the two headers; row 30 is
    // already below the header.
    QCOMPARE(img.pixelColor(78, 14), QColor(200, 0, 0));
    QCOMPARE(img.pixelColor(158, 14), QColor(0, 0, 200));
    QCOMPARE(img.pixelColor(78, 30), QColor(0xC0, 0xC0, 0xC0));
  }
};

}  // namespace tessaran

QTEST_MAIN(tessaran::TestPipeDrawing)
#include "test_pipe_drawing.moc"
