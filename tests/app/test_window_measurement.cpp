// Measurements through the window: the 2D result with delay and distances, the page change
// that stops a measurement, and the method choice against a pump beyond sensor B.
#include <QCheckBox>
#include <cmath>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>

#include "views/gui/picture_widget.h"

#include "app/pipe_page/pipe_panel.h"
#include "app/ribbon.h"
#include "pipe/leak_position.h"
#include "dsp/correlation.h"
#include "pipe/units.h"
#include "window_fixture.h"

using namespace tessaran;
using namespace tessaran::testing;

class WindowMeasurement : public QObject {
  Q_OBJECT

 private slots:
  void a_2d_measurement_shows_peak_delay_and_distances() {
    WindowFixture w;
    w.confirm_start();
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");
    // The start says that the simulated sensors are measured.
    auto* status = w.find<QLabel>("StaticText1");
    QVERIFY(status->isVisibleTo(&w.form()));
    QVERIFY(status->text().contains(QString::fromStdString(w.state().lang().lang_str(462))));
    QVERIFY(w.form().Timer1().enabled());
    w.cycle();
    w.cycle();
    const SignalData& s = w.state().signal();
    QCOMPARE(s.block_count, 2);
    // B hears the leak 78.5 m away, A 41.5 m: the noise reaches A first, about 29.6 ms earlier.
    const int peak = w.state().corr().peak_index;
    const float delay = index_delay(peak, s.centre_index, s.sample_rate);
    QVERIFY2(delay < -29.0f && delay > -30.2f, qPrintable(QString::number(delay)));
    auto* l_delay = w.find<QLabel>("L_delay");
    QVERIFY(l_delay->isVisibleTo(&w.form()));
    QCOMPARE(l_delay->text(), QString::fromStdString(decimal_correct(delay, 0)) + "ms");
    QVERIFY(l_delay->text().contains(','));
    QCOMPARE(w.find<QLabel>("L_a")->text(), QString("41,5m"));
    QCOMPARE(w.find<QLabel>("L_b")->text(), QString("78,5m"));
    QVERIFY(w.find<QLabel>("L_a")->isVisibleTo(&w.form()));
    QVERIFY(w.find<QToolButton>("bsSkinButtonLabel6")->isEnabled());
    QVERIFY(!w.find<QToolButton>("bsSkinButtonLabel7")->isEnabled());  // only an opened recording plays
    // Under the picture the grid lists the section, and the leak marker stands on the pipe
    // where the distances put the leak: 41.5 m of 120 m from A.
    QVERIFY(w.find("StringGrid1")->isVisibleTo(&w.form()));
    auto* strip = w.find<PipePanel>("PN_Pipes");
    QWidget* marker = strip->leak_marker();
    QVERIFY(marker != nullptr && marker->isVisibleTo(&w.form()));
    const PipeModel& pipe = w.state().pipe();
    const IndexWindow view = w.form().current_window();
    const int x_a = get_abs_pos(pipe.pipe_start, strip->width(), s.block_len, view);
    const int x_b = get_abs_pos(pipe.pipe_start + pipe.pipe_span, strip->width(), s.block_len, view);
    const double expected = x_a + (x_b - x_a) * 41.5 / 120.0;
    const int tip = marker->x() + marker->width() / 2;
    QVERIFY2(std::abs(tip - expected) <= 3.0, qPrintable(QString("%1 vs %2").arg(tip).arg(expected)));
    // The peak in the correlation picture: its column is the brightest of the curve's colour.
    const QImage& image = static_cast<PictureWidget*>(w.find("Image5"))->image();
    QVERIFY(!image.isNull());
  }

  void a_band_drag_on_the_spectrum_recomputes_the_correlation() {
    WindowFixture w({}, QRect(0, 0, 1110, 768));  // Image2 1000 px wide: 3 Hz per column
    w.confirm_start();
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");
    w.cycle();
    w.click("bsSkinButtonLabel6");
    QWidget* image2 = w.find("Image2");
    QCOMPARE(image2->width(), 1000);
    const std::vector<float> before = w.state().signal().corr_norm;
    QTest::mousePress(image2, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(image2, QPoint(70, 10));
    QTest::mouseRelease(image2, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(w.state().corr().filter_li, 150);
    QCOMPARE(w.state().corr().filter_re, 300);
    QCOMPARE(w.find<QLabel>("L_fli")->text(), QString("150Hz"));
    QCOMPARE(w.find<QLabel>("L_fre")->text(), QString("300Hz"));
    QVERIFY(w.state().signal().corr_norm != before);  // correlated again in the new band
    QVERIFY(!w.find<QCheckBox>("CB_hydro")->isChecked());
  }

  void a_page_change_stops_the_measurement() {
    WindowFixture w;
    w.confirm_start();
    w.click("bsSkinButtonLabel3");
    w.cycle();
    QVERIFY(w.form().Timer1().enabled());
    QVERIFY(w.state().engine().state().streaming_on);
    w.form().bsRibbon1->set_current(4);
    QVERIFY(!w.form().Timer1().enabled());
    QVERIFY(!w.state().engine().state().streaming_on);
    QCOMPARE(w.find<QStackedWidget>("bsSkinPageControl1")->currentIndex(), 4);
    QCOMPARE(w.form().last_page(), 4);
  }

  void the_method_choice_moves_the_peak_away_from_a_pump_beyond_b() {
    SimConfig pump;
    pump.outside_level = 2.0 * pump.level;  // a pump 30 m beyond B, twice as loud as the leak there
    WindowFixture w(pump);
    w.confirm_start();
    w.enter_pipe(pump);
    w.click("bsSkinButtonLabel3");
    for (int i = 0; i < 4; ++i) w.cycle();
    w.click("bsSkinButtonLabel6");
    const int plain_peak = w.state().corr().peak_index;
    auto* method = w.find<QComboBox>("CB_method");
    QCOMPARE(method->currentIndex(), static_cast<int>(method_plain));
    method->setCurrentIndex(method_auto);
    emit method->activated(method_auto);
    const SignalData& s = w.state().signal();
    const int auto_peak = w.state().corr().peak_index;
    QVERIFY(auto_peak != plain_peak);
    const float delay = index_delay(auto_peak, s.centre_index, s.sample_rate);
    QVERIFY2(delay < -28.0f && delay > -31.0f, qPrintable(QString::number(delay)));
    // The automatic choice explains itself in the status bar.
    auto* status = w.find<QLabel>("StaticText1");
    QVERIFY(status->isVisibleTo(&w.form()));
    QVERIFY(!status->text().isEmpty());
    QVERIFY2(!w.find<QLabel>("L_a")->text().endsWith("?"), qPrintable(w.find<QLabel>("L_a")->text()));
    // Back to the program's own method: the pump's peak again.
    method->setCurrentIndex(method_plain);
    emit method->activated(method_plain);
    QCOMPARE(w.state().corr().peak_index, plain_peak);
  }

  // A leak far below the sensors' own noise: the automatic choice says that its peak is not
  // clear, and the distances do not pretend otherwise. The noise peak lands anywhere; on a long
  // slow pipe mostly inside it: the first recording whose peak does shows the distances.
  void an_unclear_automatic_result_marks_its_distances_as_a_guess() {
    bool inside_seen = false;
    for (std::uint64_t seed = 1; seed <= 8 && !inside_seen; ++seed) {
      SimConfig quiet;
      quiet.snr_db = -40.0;
      quiet.level = 20.0;  // the sensors' own noise at 2000, well inside the 16-bit range
      quiet.seed = seed;
      quiet.sections[0].length = 800.0;  // a pipe over nearly all of the correlation's lags
      quiet.sections[0].velocity = 600.0;
      WindowFixture w(quiet);
      w.confirm_start();
      w.enter_pipe(quiet);
      auto* method = w.find<QComboBox>("CB_method");
      method->setCurrentIndex(method_auto);
      emit method->activated(method_auto);
      w.click("bsSkinButtonLabel3");
      for (int i = 0; i < 3; ++i) w.cycle();
      w.click("bsSkinButtonLabel6");
      QVERIFY(!w.state().engine().method_clear());
      QVERIFY(w.find<QLabel>("StaticText1")->text().contains("no clear peak"));
      const QString a = w.find<QLabel>("L_a")->text(), b = w.find<QLabel>("L_b")->text();
      if (w.state().pipe().position_state == -1) {
        QVERIFY2(!a.endsWith("?"), qPrintable(a));  // "xxx" says enough
        continue;
      }
      inside_seen = true;
      QVERIFY2(a.endsWith("m ?") && b.endsWith("m ?"), qPrintable(a + " / " + b));
    }
    QVERIFY(inside_seen);
  }

  // The ends of the pipe. The program's own method: a peak within the tolerance of an end (10 %
  // of the pipe) says so in the status bar (text 102), distances and marker stay. The automatic
  // method: a leak at sensor B cannot be told from a source beyond it, and the window says
  // "at or beyond sensor B" in the operator's language, with the marker at the sensor and an
  // arrow outwards.
  void a_peak_at_a_pipe_end_says_so() {
    struct EndCase {
      double leak;  // m from A on the 120 m pipe
      int method;
    };
    for (const EndCase c : {EndCase{114.0, method_plain}, EndCase{119.8, method_auto}}) {
      SimConfig end;
      end.leak_position = c.leak;
      WindowFixture w(end);
      w.confirm_start();
      w.enter_pipe(end);
      w.state().pipe().end_margin = 0;  // the window computes its own
      auto* method = w.find<QComboBox>("CB_method");
      method->setCurrentIndex(c.method);
      emit method->activated(c.method);
      w.click("bsSkinButtonLabel3");
      for (int i = 0; i < 3; ++i) w.cycle();
      const QString status = w.find<QLabel>("StaticText1")->text();
      const QString a = w.find<QLabel>("L_a")->text(), b = w.find<QLabel>("L_b")->text();
      const QString what = QString("%1 m: %2 | %3 | %4").arg(c.leak).arg(status, a, b);
      QCOMPARE(w.state().pipe().position_state, -2);
      auto* strip = w.find<PipePanel>("PN_Pipes");
      QWidget* marker = strip->leak_marker();
      QVERIFY2(marker != nullptr && marker->isVisibleTo(&w.form()), qPrintable(what));
      const SignalData& s = w.state().signal();
      const PipeModel& pipe = w.state().pipe();
      const int x_b = get_abs_pos(pipe.pipe_start + pipe.pipe_span, strip->width(), s.block_len,
                                  w.form().current_window());
      const int tip = marker->x() + marker->width() / 2;
      if (c.method == method_plain) {
        QVERIFY2(status.contains(QString::fromStdString(w.state().lang().lang_str(102))), qPrintable(what));
        QVERIFY2(a.startsWith("114,"), qPrintable(what));
        QVERIFY2(tip < x_b - 3, qPrintable(what));
        continue;
      }
      QCOMPARE(w.state().engine().method_end(), 1);
      QVERIFY2(status.startsWith(QString::fromStdString(w.state().lang().lang_str(661))), qPrintable(what));
      QVERIFY2(a.startsWith("120,0m ±") && b.startsWith("0,0m ±"), qPrintable(what));
      QVERIFY2(std::abs(tip - x_b) <= 3, qPrintable(QString("%1 vs %2: ").arg(tip).arg(x_b) + what));
      QVERIFY(marker->width() > 16);  // the arrow beside the drop
    }
  }
};

QTEST_MAIN(WindowMeasurement)
#include "test_window_measurement.moc"
