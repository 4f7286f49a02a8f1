// The spectrum picture: the band rectangle, the curve's scale, and choosing the band by a drag.
#include <QtTest>

#include "dsp/signal_data.h"
#include "tests/views_gui/view_fixture.h"
#include "views/gui/band_selection.h"
#include "views/gui/picture_widget.h"
#include "views/gui/snapshots.h"

using namespace tessaran;
using namespace tessaran::testing;

class SpectrumViewTest : public QObject {
  Q_OBJECT

 private:
  ColourTable colours_ = test_colours();

  SpectrumData band_only(int band_type, int li, int re) {
    SpectrumData d;
    d.band_type = band_type;
    d.filter_li = li;
    d.filter_re = re;
    d.back = colours_.coherence_back;
    d.front = colours_.coherence_front;
    d.filter = colours_.coherence_filter;
    return d;
  }

 private slots:
  // 150 … 300 Hz on 1000 px at 6000 Hz covers columns 50 … 99, rows 2 … H − 3.
  void band_rectangle_data() {
    QTest::addColumn<int>("band_type");
    QTest::addColumn<QRgb>("inside");
    QTest::addColumn<QRgb>("outside");
    QTest::newRow("bandpass") << 0 << rgb_of(colours_.coherence_filter)
                              << rgb_of(colours_.coherence_back);
    QTest::newRow("notch") << 1 << rgb_of(colours_.coherence_back)
                           << rgb_of(colours_.coherence_filter);
  }
  void band_rectangle() {
    QFETCH(int, band_type);
    QFETCH(QRgb, inside);
    QFETCH(QRgb, outside);
    QImage image = blank(1000, 100);
    QPainter p(&image);
    spektrum_zeichnen(p, image.rect(), band_only(band_type, 150, 300));
    p.end();
    QCOMPARE(image.pixel(50, 50), inside);
    QCOMPARE(image.pixel(99, 50), inside);
    QCOMPARE(image.pixel(75, 2), inside);
    QCOMPARE(image.pixel(75, 97), inside);
    QCOMPARE(image.pixel(49, 50), outside);
    QCOMPARE(image.pixel(100, 50), outside);
    QCOMPARE(image.pixel(75, 1), outside);
    QCOMPARE(image.pixel(75, 98), outside);
  }

  // The peak of the curve reaches the top edge; the arrays keep the pixel heights, so a second
  // snapshot on a picture of the same height changes nothing.
  void coherence_curve_scaled_to_the_picture() {
    SignalData s;
    CorrelationState c;
    s.cross_mag[1000] = 4.0f;
    s.cross_mag[2000] = 1.0f;
    SpectrumData d = spectrum_snapshot(s, c, colours_, spectrum_coherence, 100);
    QCOMPARE(s.cross_mag[1000], 100.0f);
    QCOMPARE(s.cross_mag[2000], 25.0f);
    d = spectrum_snapshot(s, c, colours_, spectrum_coherence, 100);
    QCOMPARE(s.cross_mag[1000], 100.0f);
    QImage image = blank(1000, 100);
    QPainter p(&image);
    spektrum_zeichnen(p, image.rect(), d);
    p.end();
    const int x_peak = 1000 * 2 * 1000 / 16384;  // 122
    QCOMPARE(image.pixel(x_peak, 0), rgb_of(colours_.coherence_front));
    QCOMPARE(image.pixel(1000 * 2 * 2000 / 16384, 75), rgb_of(colours_.coherence_front));
    QCOMPARE(image.pixel(x_peak + 40, 10), rgb_of(colours_.coherence_filter));
  }

  // A + B share one scale: the weaker sensor's curve stays lower.
  void spectra_a_and_b_on_one_scale() {
    SignalData s;
    CorrelationState c;
    s.mag_a[500] = 8.0f;
    s.mag_b[500] = 2.0f;
    spectrum_snapshot(s, c, colours_, spectrum_a_b, 200);
    QCOMPARE(s.mag_a[500], 200.0f);
    QCOMPARE(s.mag_b[500], 50.0f);
  }

  // Without data, or γ² without two averaged blocks: background and band only.
  void no_curve_when_empty() {
    SignalData s;
    CorrelationState c;
    QCOMPARE(spectrum_snapshot(s, c, colours_, spectrum_coherence, 100).full_scale, 0.0f);
    QCOMPARE(spectrum_snapshot(s, c, colours_, spectrum_gamma2, 100).full_scale, 0.0f);
  }

  // γ² on its fixed scale 0 … 1: a fully coherent bin reaches the top, a quarter-coherent one
  // stands at three quarters of the height; the arrays of the other views are left alone.
  void gamma2_on_a_fixed_scale() {
    SignalData s;
    CorrelationState c;
    s.auto_blocks = 2;
    s.auto_a[1000] = s.auto_b[1000] = 2.0f;
    s.cross_avg[1000] = {2.0f, 0.0f};  // γ² = 4 / 4
    s.auto_a[2000] = s.auto_b[2000] = 4.0f;
    s.cross_avg[2000] = {0.0f, 2.0f};  // γ² = 4 / 16
    s.cross_mag[3000] = 7.0f;
    const SpectrumData d = spectrum_snapshot(s, c, colours_, spectrum_gamma2, 100);
    QCOMPARE(s.cross_mag[3000], 7.0f);
    QImage image = blank(1000, 100);
    QPainter p(&image);
    spektrum_zeichnen(p, image.rect(), d);
    p.end();
    QCOMPARE(image.pixel(1000 * 2 * 1000 / 16384, 0), rgb_of(colours_.coherence_front));
    QCOMPARE(image.pixel(1000 * 2 * 2000 / 16384, 75), rgb_of(colours_.coherence_front));
    QCOMPARE(image.pixel(1000 * 2 * 2000 / 16384, 70), rgb_of(colours_.coherence_filter));
  }

  // Press at 100, release at 50 on a 1000 px picture at 6000 Hz: 150 … 300 Hz; meanwhile the
  // rubber band inverts the columns between, and the release shows that strip enlarged.
  void band_drag_gives_the_band_and_the_enlarged_strip() {
    QWidget window;
    auto* image2 = new PictureWidget(&window);
    image2->setObjectName("Image2");
    image2->resize_picture(QSize(1000, 100));
    QPainter p(&image2->image());
    spektrum_zeichnen(p, image2->image().rect(), band_only(0, 75, 150));  // columns 25 … 49
    p.end();
    int pressed_li = -1;
    Band band{0, 0};
    new BandSelection(*image2, 6000,
                      {[&](int li) { pressed_li = li; }, [&](Band b) { band = b; }});
    window.show();

    auto* picture = window.findChild<PictureWidget*>("Image2");
    QVERIFY(picture);
    const QRgb back = rgb_of(colours_.coherence_back);
    const QRgb filter = rgb_of(colours_.coherence_filter);
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 50));
    QCOMPARE(pressed_li, 300);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 50), picture->mapToGlobal(QPointF(40, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    QCOMPARE(picture->image().pixel(45, 50), QColor(filter).rgb() ^ 0x00FFFFFF);  // inverted
    QCOMPARE(picture->image().pixel(39, 50), filter);                            // outside
    QCOMPARE(picture->image().pixel(60, 0), back);                               // row 0 stays
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(band.li, 150);
    QCOMPARE(band.re, 300);
    // Columns 50 … 100 (background only) now fill the picture: no band left in it.
    QCOMPARE(picture->image().pixel(10, 50), back);
    QCOMPARE(picture->image().pixel(990, 50), back);
    QCOMPARE(picture->image().size(), QSize(1000, 100));
  }

  // A release past either edge of the 1000 px picture (0 … 3000 Hz) ends the band at that edge.
  void band_drags_released_past_an_edge_end_at_that_edge() {
    struct Case {
      int press_x, release_x;
      Band band;
    };
    const Case cases[] = {
        {100, 50, {150, 300}},      // inside
        {900, 1300, {2700, 3000}},  // past the right edge
        {100, -40, {3, 300}},       // past the left edge: column 1
    };
    for (const Case& c : cases) {
      QWidget window;
      auto* picture = new PictureWidget(&window);
      picture->resize_picture(QSize(1000, 100));
      Band band{0, 0};
      new BandSelection(*picture, 6000, {[](int) {}, [&](Band b) { band = b; }});
      window.show();
      QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(c.press_x, 50));
      QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(c.release_x, 50));
      QCOMPARE(band.li, c.band.li);
      QCOMPARE(band.re, c.band.re);
    }
  }
};

QTEST_MAIN(SpectrumViewTest)
#include "test_spectrum_view.moc"
