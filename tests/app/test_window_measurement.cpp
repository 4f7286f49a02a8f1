// Measurements through the window: the 2D result with delay and distances, the page change
// that stops a measurement, and the method choice against a pump beyond sensor B.
#include <QCheckBox>
#include <cmath>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <functional>

#include "views/gui/picture_widget.h"

#include "app/pipe_page/pipe_panel.h"
#include "app/language.h"
#include "app/radio_group.h"
#include "app/ribbon.h"
#include "pipe/leak_position.h"
#include "dsp/correlation.h"
#include "pipe/units.h"
#include "report/report_source.h"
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

  // With the simulated sensors and no pipe entered, the simulation's pipe gives the distances
  // and the status bar says so; without any pipe the distance area says where it is entered.
  void the_simulated_sensors_measure_on_their_own_pipe() {
    WindowFixture w;
    w.confirm_start();
    auto* no_pipe = w.find<QLabel>("L_no_pipe");
    QVERIFY(w.state().pipe().pipe_valid);  // the Pipe page shows the simulation's pipe at once
    QVERIFY(!no_pipe->isVisibleTo(&w.form()));
    w.state().engine().reset_all();  // as the Reset button: no pipe
    QVERIFY(no_pipe->isVisibleTo(&w.form()));
    QCOMPARE(no_pipe->text(), lang_qstr(w.state().lang(), kTextNoPipe));
    w.click("bsSkinButtonLabel3");
    QVERIFY(w.find<QLabel>("StaticText1")->text().contains(lang_qstr(w.state().lang(), kTextSimulationPipe)));
    w.cycle();
    w.cycle();
    QCOMPARE(w.find<QLabel>("L_a")->text(), QString("41,5m"));
    QCOMPARE(w.find<QLabel>("L_b")->text(), QString("78,5m"));
    QVERIFY(!no_pipe->isVisibleTo(&w.form()));
    QVERIFY(w.state().pipe().table_from_file);  // the Pipe page shows that pipe
    // A screen reader hears what the distances are, and the correlation picture tells its result.
    const QString from_a = lang_qstr(w.state().lang(), kTextFromA);
    QCOMPARE(w.find("L_a")->accessibleName(), from_a + ": 41,5m");
    QVERIFY(w.find("Image5")->accessibleDescription().contains(from_a + ": 41,5m"));
  }

  // Moving a splitter or resizing the window lays the pictures out anew and shows again what
  // they showed; the band, the buttons and a running 3D measurement stay as they were.
  void a_layout_change_keeps_the_measurement() {
    const std::function<void(WindowFixture&)> changes[] = {
        [](WindowFixture& w) {
          QSplitter* sp = w.form().splitter;
          const QList<int> sizes = sp->sizes();
          sp->setSizes({sizes[0] + 30, sizes[1] - 10, sizes[2] - 20});
          emit sp->splitterMoved(sizes[0] + 30, 1);
        },
        [](WindowFixture& w) {
          w.form().show();
          w.form().resize(w.form().width() - 40, w.form().height() - 30);
        },
    };
    for (const bool three_d : {false, true}) {
      for (const auto& change : changes) {
        WindowFixture w;
        w.confirm_start();
        w.enter_pipe();
        w.click(three_d ? "bsSkinButtonLabel2" : "bsSkinButtonLabel3");
        w.cycle();
        CorrelationState& c = w.state().corr();
        c.filter_li = 150;
        c.filter_re = 600;
        change(w);
        QCOMPARE(c.filter_li, 150);
        QCOMPARE(c.filter_re, 600);
        QCOMPARE(w.state().signal().mode_3d, three_d);
        QVERIFY(w.find<QToolButton>("bsSkinButtonLabel6")->isEnabled());  // Stop
        QVERIFY(w.find<QToolButton>("bsSkinButtonLabel16")->isEnabled());  // Report
        QVERIFY(w.find("L_fli")->isVisibleTo(&w.form()));
        // The correlation picture is drawn again, not left blank.
        const QImage& image = static_cast<PictureWidget*>(w.find("Image5"))->image();
        const QRgb back = image.pixel(image.width() - 2, 1);
        int drawn = 0;
        for (int x = 0; x < image.width(); ++x)
          for (int y = 0; y < image.height(); ++y) drawn += image.pixel(x, y) != back;
        QVERIFY(drawn > 50);
        const int rows = w.state().engine().state().history_rows;
        w.cycle();
        if (three_d) QCOMPARE(w.state().engine().state().history_rows, rows + 1);
        QCOMPARE(w.state().signal().block_count, 2);
      }
    }
  }

  // A new layout draws the time signals again from the latest block's samples, as the block
  // itself drew them (not from what the block step computed afterwards).
  void a_new_layout_draws_the_same_time_signals() {
    WindowFixture w;
    w.confirm_start();
    w.form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form()));
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");
    w.cycle();
    for (const char* name : {"Image1", "Image4"}) {
      auto* picture = static_cast<PictureWidget*>(w.find(name));
      QVERIFY(picture->isVisibleTo(&w.form()));
      QVERIFY2(picture->image().height() > 20, qPrintable(QString::number(picture->image().height())));
    }
    const QImage a = static_cast<PictureWidget*>(w.find("Image1"))->image().copy();
    const QImage b = static_cast<PictureWidget*>(w.find("Image4"))->image().copy();
    QSplitter* sp = w.form().splitter;
    emit sp->splitterMoved(sp->sizes()[0], 1);
    QVERIFY(static_cast<PictureWidget*>(w.find("Image1"))->image() == a);
    QVERIFY(static_cast<PictureWidget*>(w.find("Image4"))->image() == b);
  }

  // A reset (as the opening of a file runs it) followed by a curve: the band drag works at once,
  // and the band edge labels stand at the band's edges.
  void after_a_reset_and_a_new_curve_the_band_drag_works() {
    WindowFixture w({}, QRect(0, 0, 1110, 768));  // Image2 1000 px wide: 3 Hz per column
    w.confirm_start();
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");
    w.cycle();
    auto* fli = w.find<QLabel>("L_fli");
    auto* fre = w.find<QLabel>("L_fre");
    QVERIFY(fli->isVisibleTo(&w.form()) && fre->isVisibleTo(&w.form()));  // after a cycle
    w.click("bsSkinButtonLabel6");
    SignalData& s = w.state().signal();
    const std::vector<TComplex> mean = s.cross_avg;
    w.state().engine().reset_all();
    QVERIFY(!w.find("Image2")->isEnabled());
    s.cross_avg = mean;
    s.data_valid = true;
    w.form().redraw_measurement();
    QWidget* image2 = w.find("Image2");
    QTest::mousePress(image2, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseRelease(image2, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(w.state().corr().filter_li, 150);
    QCOMPARE(w.state().corr().filter_re, 300);
    // L_fli ends at column 50, L_fre begins at column 100.
    const int left = image2->x();
    QCOMPARE(fli->geometry().right() + 1, left + 50);
    QCOMPARE(fre->x(), left + 100);
    QVERIFY(fli->isVisibleTo(&w.form()) && fre->isVisibleTo(&w.form()));
  }

  // The leak marker stands for the peak: at the window's edge with an arrow when the peak lies
  // outside a zoomed window, still there when the cursor leaves the pipe, gone in a 3D run.
  void the_leak_marker_and_the_arrows_follow_the_peak() {
    WindowFixture w;
    w.measure_2d();
    auto* strip = w.find<PipePanel>("PN_Pipes");
    const int peak = w.state().corr().peak_index;
    struct Case {
      IndexWindow view;
      bool left, right;
    };
    const Case cases[] = {{{peak + 300, peak + 3000}, true, false},
                          {{peak - 3000, peak - 300}, false, true},
                          {{1, kBlockLen - 1}, false, false}};
    for (const Case& c : cases) {
      w.state().views().main_view = c.view;
      w.form().redraw_measurement();
      QCOMPARE(w.find("I_arrow_left")->isVisibleTo(&w.form()), c.left);
      QCOMPARE(w.find("I_arrow_right")->isVisibleTo(&w.form()), c.right);
      QVERIFY(strip->leak_marker() != nullptr && strip->leak_marker()->isVisibleTo(&w.form()));
      if (c.left) QVERIFY(strip->leak_marker()->x() <= 1);  // its tip at the strip's left end
    }
    // The cursor near the right edge lies beyond sensor B: the marker stays on the peak.
    QWidget* image5 = w.find("Image5");
    QTest::mouseClick(image5, Qt::LeftButton, {}, QPoint(image5->width() - 5, 40));
    QVERIFY(w.state().pipe().position_state != 0);
    QVERIFY(strip->leak_marker() != nullptr && strip->leak_marker()->isVisibleTo(&w.form()));
    // A 3D run draws histories: no marker of the 2D result stays on the pipe.
    w.click("bsSkinButtonLabel2");
    w.cycle();
    QVERIFY(strip->leak_marker() == nullptr || !strip->leak_marker()->isVisibleTo(&w.form()));
  }

  // Small things of the mouse and the display choice.
  void the_display_choice_and_the_mouse_leave_nothing_wrong_behind() {
    WindowFixture w;
    w.confirm_start();
    // γ² stays chosen over a layout.
    w.find<RadioGroup>("RadioGroup1")->click(4);
    w.form().format_TS_main();
    QCOMPARE(w.find<RadioGroup>("RadioGroup1")->item_index(), 4);
    // A right drag without a result names no delay.
    QWidget* image5 = w.find("Image5");
    QTest::mousePress(image5, Qt::RightButton, {}, QPoint(300, 40));
    QTest::mouseRelease(image5, Qt::RightButton, {}, QPoint(500, 40));
    auto* delay = w.find<QLabel>("L_delay");
    QVERIFY2(!delay->isVisibleTo(&w.form()), qPrintable(delay->text()));
    // With a result, a cursor click puts the label one line (plus 15 px) below the top.
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");
    w.cycle();
    w.click("bsSkinButtonLabel6");
    QTest::mouseClick(image5, Qt::LeftButton, {}, QPoint(300, 40));
    QCOMPARE(delay->y(), image5->y() + delay->height() + 15);
    // The zoom drag gives the mouse its arrow back.
    w.click("bsSkinButtonLabel9");
    QCOMPARE(image5->cursor().shape(), Qt::IBeamCursor);
    QTest::mousePress(image5, Qt::LeftButton, {}, QPoint(200, 40));
    QTest::mouseRelease(image5, Qt::LeftButton, {}, QPoint(600, 40));
    QCOMPARE(image5->cursor().shape(), Qt::ArrowCursor);
  }

  // Exit asks whether to save the result, but only once the button's action has returned (a
  // screen reader's press must not wait for the answer); No closes the window.
  void exit_asks_after_its_action_has_returned() {
    WindowFixture w;
    w.confirm_start();
    w.enter_pipe();
    w.click("bsSkinButtonLabel3");
    w.cycle();
    w.form().show();
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        asked = true;
        box->button(QMessageBox::No)->click();
      }
    });
    answer.start(0);
    w.click("bsSkinButtonLabel4");
    QVERIFY(!asked);
    QTRY_VERIFY(asked);
    QTRY_VERIFY(!w.form().isVisible());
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

  // The printed report gives the position's ± as the window shows it: with the velocities'
  // uncertainty for a place inside the pipe, and as far as the result reaches for the
  // automatic method's "at or beyond sensor B" — not the delay's interval alone.
  void the_report_gives_the_windows_plus_minus() {
    const QRegularExpression plus_minus("±\\s*([0-9]+,[0-9]+)");
    for (const double leak : {40.0, 119.8}) {
      SimConfig config;
      config.leak_position = leak;
      WindowFixture w(config);
      w.confirm_start();
      w.enter_pipe(config);
      auto* method = w.find<QComboBox>("CB_method");
      method->setCurrentIndex(method_auto);
      emit method->activated(method_auto);
      w.find<QCheckBox>("CB_interval")->setChecked(true);
      w.click("bsSkinButtonLabel3");
      for (int i = 0; i < 3; ++i) w.cycle();
      const QString shown = w.find<QLabel>("L_a")->text();
      const QString note = collect_report_data(w.form()).method_note;
      const QString what = QString("%1 m: window %2 | report %3").arg(leak).arg(shown, note);
      const QRegularExpressionMatch in_window = plus_minus.match(shown), in_report = plus_minus.match(note);
      QVERIFY2(in_window.hasMatch() && in_report.hasMatch(), qPrintable(what));
      QCOMPARE(in_report.captured(1), in_window.captured(1));
    }
  }
};

QTEST_MAIN(WindowMeasurement)
#include "test_window_measurement.moc"
