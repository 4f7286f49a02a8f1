// The correlation picture Image5: curve, exclusion strip and cursor, and the mouse on it.
#include <QtTest>

#include <optional>
#include <vector>

#include "dsp/signal_data.h"
#include "tests/views_gui/view_fixture.h"
#include "views/gui/correlation_mouse.h"
#include "views/gui/picture_widget.h"

using namespace tessaran;
using namespace tessaran::testing;

namespace {

constexpr int kW = 1000;
constexpr int kH = 200;
const IndexWindow kFull{1, kBlockLen - 1};

QRgb xor_red(QRgb under) { return under ^ 0x00FF0000u; }

}  // namespace

class CorrelationViewTest : public QObject {
  Q_OBJECT

 private:
  ColourTable colours_ = test_colours();
  std::vector<float> corr_ = std::vector<float>(kBlockLen, 0.0f);

  CorrelationData data(int cursor, IndexWindow view = kFull) {
    CorrelationData d;
    d.corr = corr_;
    d.view = view;
    d.cursor_index = cursor;
    d.back = colours_.correlation_back;
    d.front = colours_.correlation_front;
    d.filter = colours_.correlation_filter;
    return d;
  }

 private slots:
  // Index 8192 of the full window stands at column trunc(1000 · 8191 / 16382) = 500.
  void cursor_column_and_exclusion_strip() {
    corr_.assign(kBlockLen, 0.0f);
    corr_[4000] = 16384.0f;
    CorrelationData d = data(8192);
    d.exclude_on = true;
    d.exclude_lo = 2000;  // column 122
    d.exclude_hi = 3000;  // column 183
    QImage image = blank(kW, kH);
    QPainter p(&image);
    korrelation_zeichnen(p, image.rect(), d);
    p.end();
    const QRgb back = rgb_of(colours_.correlation_back);
    QCOMPARE(image.pixel(500, 50), xor_red(back));
    QCOMPARE(image.pixel(502, 50), back);
    QCOMPARE(image.pixel(150, 50), rgb_of(colours_.correlation_filter));
    QCOMPARE(image.pixel(150, 1), back);
    QCOMPARE(image.pixel(121, 50), back);
    // Peak at 4000 → column 244, up to the top (H − 2 − 200).
    QCOMPARE(image.pixel(244, 0), rgb_of(colours_.correlation_front));
    QCOMPARE(image.pixel(244, kH - 2), rgb_of(colours_.correlation_front));
    QCOMPARE(image.pixel(300, 50), back);
  }

  // A pipe window may reach past either end of the axis: drawn as zeros, never read.
  void window_past_the_axis_is_drawn_flat() {
    corr_.assign(kBlockLen, 8192.0f);
    QImage image = blank(kW, kH);
    QPainter p(&image);
    korrelation_zeichnen(p, image.rect(), data(0, {-500, 2000}));
    p.end();
    QCOMPARE(image.pixel(100, kH - 2), rgb_of(colours_.correlation_front));
    QCOMPARE(image.pixel(900, kH - 2 - 100), rgb_of(colours_.correlation_front));
  }

  void mouse_on_the_picture() {
    corr_.assign(kBlockLen, 0.0f);
    QWidget window;
    auto* image5 = new PictureWidget(&window);
    image5->setObjectName("Image5");
    image5->resize_picture(QSize(kW, kH));
    int cursor = 8192;
    bool mode_3d = false;
    bool free_zoom = false;
    std::optional<std::pair<int, int>> excluded;
    std::optional<IndexWindow> zoom;
    std::optional<int> excl_start;
    CorrelationMouseCallbacks cb;
    cb.window = [] { return kFull; };
    cb.mode_3d = [&] { return mode_3d; };
    cb.free_zoom = [&] { return free_zoom; };
    cb.cursor_index = [&] { return cursor; };
    cb.cursor_moved = [&](int i) { cursor = i; };
    cb.exclusion_started = [&](int lo) { excl_start = lo; };
    cb.exclusion_released = [&](int lo, int hi) { excluded = {lo, hi}; };
    cb.zoom_window_set = [&](IndexWindow w) { zoom = w; };
    new CorrelationMouse(*image5, cb);
    {
      QPainter p(&image5->image());
      korrelation_zeichnen(p, image5->image().rect(), data(cursor));
    }
    window.show();
    auto* picture = window.findChild<PictureWidget*>("Image5");
    QVERIFY(picture);
    const QRgb back = rgb_of(colours_.correlation_back);

    // Left click: the cursor moves to the index of the column, the old line is gone. Column →
    // index → column truncates twice: index 4096 stands at column 249.
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(250, 50));
    QCOMPARE(cursor, 250 * 16382 / 1000 + 1);  // 4096
    QCOMPARE(picture->image().pixel(500, 50), back);
    QCOMPARE(picture->image().pixel(249, 50), xor_red(back));

    // Right drag from 400 to 300: the ordered range of the two columns.
    QTest::mousePress(picture, Qt::RightButton, {}, QPoint(400, 50));
    QCOMPARE(excl_start.value_or(-1), 400 * 16382 / 1000 + 1);
    QTest::mouseRelease(picture, Qt::RightButton, {}, QPoint(300, 50));
    QVERIFY(excluded);
    QCOMPARE(excluded->first, 300 * 16382 / 1000 + 1);
    QCOMPARE(excluded->second, 400 * 16382 / 1000 + 1);
    QCOMPARE(picture->image().pixel(350, 50), back);  // rubber band erased

    // Free zoom from right to left: a one-index window.
    free_zoom = true;
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(600, 50));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(200, 50));
    QVERIFY(zoom);
    const int start = 600 * 16382 / 1000 + 1;
    QCOMPARE(zoom->lo, start);
    QCOMPARE(zoom->hi, start + 1);
    QCOMPARE(cursor, 4096);  // a zoom drag does not move the cursor

    // During a history measurement the picture ignores the mouse.
    mode_3d = true;
    free_zoom = false;
    excluded.reset();
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(800, 50));
    QTest::mousePress(picture, Qt::RightButton, {}, QPoint(100, 50));
    QTest::mouseRelease(picture, Qt::RightButton, {}, QPoint(200, 50));
    QCOMPARE(cursor, 4096);
    QVERIFY(!excluded);

    // The middle button does nothing.
    mode_3d = false;
    QTest::mouseClick(picture, Qt::MiddleButton, {}, QPoint(800, 50));
    QCOMPARE(cursor, 4096);
  }

  // Drags that end outside the picture act up to its edge: the rubber band's range, never the
  // index 0 that a column at or past the edge stands for.
  void drags_released_past_an_edge_end_at_that_edge() {
    struct Case {
      const char* what;
      Qt::MouseButton button;
      int press_x, release_x;
      int lo, hi;  // expected range or window
    };
    const auto at = [](int x) { return x * 16382 / 1000 + 1; };
    const Case cases[] = {
        {"exclusion inside", Qt::RightButton, 700, 300, at(300), at(700)},
        {"exclusion past the right edge", Qt::RightButton, 700, 1040, at(700), at(999)},
        {"exclusion onto the right edge", Qt::RightButton, 700, 1000, at(700), at(999)},
        {"exclusion past the left edge", Qt::RightButton, 300, -25, at(1), at(300)},
        {"zoom inside", Qt::LeftButton, 200, 600, at(200), at(600)},
        {"zoom past the right edge", Qt::LeftButton, 200, 1200, at(200), at(999)},
        {"zoom past the left edge", Qt::LeftButton, 200, -5, at(200), at(200) + 1},
    };
    for (const Case& c : cases) {
      QWidget window;
      auto* picture = new PictureWidget(&window);
      picture->resize_picture(QSize(kW, kH));
      std::optional<IndexWindow> got;
      CorrelationMouseCallbacks cb;
      cb.window = [] { return kFull; };
      cb.mode_3d = [] { return false; };
      cb.free_zoom = [&c] { return c.button == Qt::LeftButton; };
      cb.cursor_index = [] { return 0; };
      cb.exclusion_released = [&](int lo, int hi) { got = IndexWindow{lo, hi}; };
      cb.zoom_window_set = [&](IndexWindow w) { got = w; };
      new CorrelationMouse(*picture, cb);
      window.show();
      QTest::mousePress(picture, c.button, {}, QPoint(c.press_x, 50));
      QTest::mouseMove(picture, QPoint(c.release_x, 50));
      QTest::mouseRelease(picture, c.button, {}, QPoint(c.release_x, 50));
      QVERIFY2(got, c.what);
      QVERIFY2(got->lo == c.lo && got->hi == c.hi,
               qPrintable(QString("%1: %2 … %3").arg(c.what).arg(got->lo).arg(got->hi)));
    }
  }
};

QTEST_MAIN(CorrelationViewTest)
#include "test_correlation_view.moc"
