// The 3D waterfall and the 2D strip chart of the last 30 results, fed by the engine's history.
#include <QtTest>

#include "engine/measurement.h"
#include "tests/views_gui/view_fixture.h"
#include "views/gui/snapshots.h"

using namespace tessaran;
using namespace tessaran::testing;

namespace {

constexpr int kW = 1000;
constexpr int kH = 300;

// Result r (1 …) has a broad peak at its own index, so each row can be told apart.
int peak_of_result(int r) { return kBlockLen - 500 * r; }

bool yellowish(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; }
bool blueish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

}  // namespace

class HistoryViewsTest : public QObject {
  Q_OBJECT

 private:
  SignalData s_;
  int history_rows_ = 0;
  ColourTable colours_ = test_colours();

 private slots:
  // 31 results: the engine keeps 30 rows, row 0 the newest (31), row 29 result 2.
  void initTestCase() {
    for (int r = 1; r <= 31; ++r) {
      std::fill(s_.corr_norm.begin(), s_.corr_norm.end(), 0.0f);
      const int j = peak_of_result(r);
      for (int i = j - 20; i <= j + 20; ++i) s_.corr_norm[i] = 16384.0f;
      push_history(s_, history_rows_);
    }
    QCOMPARE(history_rows_, 29);
  }

  // Row k stands k · 16 px right and k · 4 px up (1000 × 300); a peak rises H / 5 = 60 px.
  void waterfall_rows_and_the_dropped_oldest() {
    QImage image = blank(kW, kH);
    QPainter p(&image);
    korrelation_3d_zeichnen(p, image.rect(), history_snapshot(s_, history_rows_, colours_));
    p.end();
    auto peak_top = [](int k, int index) {
      return QPoint(index * 500 / kBlockLen + k * 16, (kH - 2) - k * 4 - 60);
    };
    const QPoint newest = peak_top(0, peak_of_result(31));
    QVERIFY(yellowish(image.pixel(newest)));
    const QPoint oldest = peak_top(29, peak_of_result(2));
    QVERIFY(yellowish(image.pixel(oldest)));
    // Where result 1 would have stood in the back row: the back wall, no curve.
    const QPoint dropped = peak_top(29, peak_of_result(1));
    QCOMPARE(image.pixel(dropped), to_qcolor(brightness(rgb(128, 128, 128), -20)).rgb());
    // The base of a row is blue (value 0).
    QVERIFY(blueish(image.pixel(QPoint(200 * 500 / kBlockLen + 0, kH - 2))));
  }

  // Bands of trunc(300 / 30) = 10 px, row 0 at the bottom, row 29 at the top.
  void strip_chart_rows_and_the_dropped_oldest() {
    QImage image = blank(kW, kH);
    QPainter p(&image);
    korrelation_2d_zeichnen(p, image.rect(), history_snapshot(s_, history_rows_, colours_));
    p.end();
    auto column = [](int index) { return index * kW / kBlockLen; };
    QVERIFY(yellowish(image.pixel(column(peak_of_result(31)), kH - 5)));
    QVERIFY(blueish(image.pixel(column(peak_of_result(2)), kH - 5)));
    QVERIFY(yellowish(image.pixel(column(peak_of_result(2)), 5)));
    QVERIFY(blueish(image.pixel(column(peak_of_result(1)), 5)));
  }

  // Before the history fills, only the rows written so far are drawn; the rest is background.
  void partial_history_leaves_the_top_empty() {
    SignalData s;
    int rows = 0;
    push_history(s, rows);  // rows 0 and 1
    QImage image = blank(kW, kH);
    QPainter p(&image);
    korrelation_2d_zeichnen(p, image.rect(), history_snapshot(s, rows, colours_));
    p.end();
    QVERIFY(blueish(image.pixel(500, kH - 15)));
    QCOMPARE(image.pixel(500, kH - 25), to_qcolor(brightness(colours_.correlation_back, -20)).rgb());
  }
};

QTEST_MAIN(HistoryViewsTest)
#include "test_history_views.moc"
