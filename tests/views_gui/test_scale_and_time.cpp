// The frequency scale strip under the spectrum picture and the time-signal pictures.
#include <QtTest>

#include "dsp/signal_data.h"
#include "tests/views_gui/view_fixture.h"
#include "views/gui/snapshots.h"

using namespace tessaran;
using namespace tessaran::testing;

class ScaleAndTimeTest : public QObject {
  Q_OBJECT

 private:
  ColourTable colours_ = test_colours();

 private slots:
  // Six ticks at trunc(i · (W − 4) / 5 + 2), rows H − 8 … H − 3, on a base line at H − 3.
  void scale_ticks_at_their_columns() {
    constexpr int kW = 1004, kH = 20;
    QImage image = blank(kW, kH);
    QPainter p(&image);
    draw_coherence_scale(p, image.rect(), scale_snapshot(colours_, 6000));
    p.end();
    const QRgb front = rgb_of(colours_.coherence_front);
    const QRgb back = rgb_of(colours_.coherence_back);
    for (int x : {2, 202, 402, 602, 802, 1002}) {
      QCOMPARE(image.pixel(x, kH - 8), front);
      QCOMPARE(image.pixel(x, kH - 5), front);
      QCOMPARE(image.pixel(x, kH - 9), back);
    }
    QCOMPARE(image.pixel(100, kH - 5), back);  // between ticks
    QCOMPARE(image.pixel(3, kH - 3), front);   // base line
    QCOMPARE(image.pixel(kW - 1, kH - 3), front);
    QCOMPARE(image.pixel(100, kH - 2), back);
  }

  // The numbers stand right of their ticks: some text pixels just right of tick 1 ("600"),
  // none right of tick 5 (fs / 2 has no number).
  void scale_numbers_beside_the_ticks() {
    constexpr int kW = 1004, kH = 20;
    QImage image = blank(kW, kH);
    QPainter p(&image);
    draw_coherence_scale(p, image.rect(), scale_snapshot(colours_, 6000));
    p.end();
    auto text_pixels = [&](int x0, int x1) {
      int n = 0;
      for (int y = 0; y < kH - 9; ++y)
        for (int x = x0; x < x1; ++x) n += image.pixel(x, y) != rgb_of(colours_.coherence_back);
      return n;
    };
    QVERIFY(text_pixels(203, 230) > 0);
    QCOMPARE(text_pixels(900, kW), 0);
  }

  // ±6000 reaches about 5 px from the edges; A orange, B yellow; larger values are clipped.
  void time_signal_scale_and_colours() {
    SignalData s;
    std::fill(s.block_buf.begin(), s.block_buf.end(), TComplex{0.0f, 0.0f});
    for (int i = 0; i < kBlockLen / 2; ++i) s.block_buf[i] = {6000.0f, -6000.0f};
    for (int i = kBlockLen / 2; i < kBlockLen; ++i) s.block_buf[i] = {20000.0f, 0.0f};
    constexpr int kW = 800, kH = 110;  // ys = 100 / 12000
    QImage a = blank(kW, kH);
    QImage b = blank(kW, kH);
    {
      QPainter pa(&a);
      zeitsignal_zeichnen(pa, a.rect(), time_signal_snapshot(s, true, colours_));
      QPainter pb(&b);
      zeitsignal_zeichnen(pb, b.rect(), time_signal_snapshot(s, false, colours_));
    }
    QCOMPARE(a.pixel(200, 55 - 50), qRgb(255, 128, 0));
    QCOMPARE(a.pixel(200, 60), rgb_of(colours_.time_back));
    QCOMPARE(b.pixel(200, 55 + 50), qRgb(255, 255, 0));
    QCOMPARE(a.pixel(600, 0), rgb_of(colours_.time_back));  // 20000 lies above the picture
  }
};

QTEST_MAIN(ScaleAndTimeTest)
#include "test_scale_and_time.moc"
