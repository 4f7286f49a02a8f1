// The filter-analysis thumbnails on Panel13 and the quality panel GB_analysis.
#include <QtTest>

#include "lang/Usprache.h"
#include "dsp/quality.h"
#include "dsp/signal_data.h"
#include "views/gui/quality_panel.h"
#include "views/gui/thumbnail_panel.h"

using namespace tessaran;

namespace {

// A curve whose total variation is `sum` (steps of at most 16384 from 0), so get_q = 1e8 / sum.
void curve_with_variation(SignalData& s, double sum) {
  std::fill(s.corr_norm.begin(), s.corr_norm.end(), 0.0f);
  int i = 1;
  while (sum > 0.0 && i + 1 < kBlockLen) {
    // Each bump adds its height twice, once up and once down, and the last one takes half of what
    // remains. For 1666660 that is 104 bumps of 8000 (1664000) and one of 1330 (2660).
    const float step = static_cast<float>(std::min(sum / 2, 8000.0));
    s.corr_norm[i] = step;  // up and down again
    sum -= 2.0 * step;
    // Skipping an index leaves a zero between bumps; adjacent equal values would add no variation.
    i += 2;
  }
}

}  // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data supplies the rows for
// its namesake.
class AnalysisPanelsTest : public QObject {
  Q_OBJECT

 private slots:
  void thumbnails_laid_out_and_a_click_applies_the_band() {
    QWidget image5_area;
    auto* panel = new ThumbnailPanel(&image5_area);
    // The size has to be set before the layout, which derives the grid from it: (1000 − 6 · 20) /
    // 5 = 176 wide and (300 − 3 · 20) / 2 = 120 high.
    panel->resize(1000, 300);
    panel->layout_thumbnails(QColor(0, 0, 128));
    CorrelationState c;
    Statistics st;
    panel->thumbnail_chosen = [&](int k) {
      const Band b = thumbnail_band(k, st.band_edges);
      c.filter_li = b.li;
      c.filter_re = b.re;
    };
    // Both widgets are shown before the bar is tested, because isVisible() is true only when the
    // ancestors are visible too.
    image5_area.show();
    panel->show();

    auto* klein7 = image5_area.findChild<PictureWidget*>("klein7");
    auto* f7 = image5_area.findChild<QLabel*>("f7_m");
    QVERIFY(klein7 && f7);
    // Number 7 is the second thumbnail of the lower row: x = 20 + 176 + 20, y = 20 + 120 + 20 =
    // 160, with its label right below at 280.
    QCOMPARE(klein7->geometry(), QRect(176 + 40, 160, 176, 120));
    QCOMPARE(f7->geometry(), QRect(176 + 40, 280, 176, 13));
    QCOMPARE(f7->palette().color(QPalette::WindowText), QColor(0, 0, 128));

    panel->mark_best_band(7);
    auto* bar = image5_area.findChild<QFrame*>("SH_no1");
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->geometry(), QRect(176 + 40, 160, 176, 10));
    QVERIFY(f7->font().bold());
    QCOMPARE(f7->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(!image5_area.findChild<QLabel*>("f6_m")->font().bold());

    // The click reaches thumbnail_chosen with 7, which thumbnail_band turns into the edges 187 and
    // 750; the panel then hides itself.
    QTest::mouseClick(klein7, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(c.filter_li, 187);
    QCOMPARE(c.filter_re, 750);
    QVERIFY(panel->isHidden());

    // A new analysis lays out afresh: regular labels, no bar.
    panel->layout_thumbnails(QColor(0, 0, 128));
    QVERIFY(!f7->font().bold());
    // The click has hidden the panel, so isVisible() would be false whatever the bar's state;
    // isHidden() asks for the bar's own.
    QVERIFY(bar->isHidden());
  }

  // get_q below 10 lights green, 10 … < 60 yellow, from 60 red; the analysis is offered only
  // below 60.
  void traffic_light_thresholds_data() {
    QTest::addColumn<double>("variation");
    QTest::addColumn<QString>("lit");
    QTest::addColumn<bool>("offered");
    // The variations are chosen so that q falls inside or on a limit: 9.5 is just under 10, 1e7
    // gives exactly 10, 59.5 is just under 60, and 1e8 / 1666660 is slightly above 60, so rounding
    // cannot push it below.
    QTest::newRow("q 9") << 1e8 / 9.5 << "S_green" << true;
    QTest::newRow("q 10") << 1e7 << "S_yellow" << true;
    QTest::newRow("q 59") << 1e8 / 59.5 << "S_yellow" << true;
    QTest::newRow("q 60") << 1666660.0 << "S_red" << false;
  }
  void traffic_light_thresholds() {
    QFETCH(double, variation);
    QFETCH(QString, lit);
    QFETCH(bool, offered);
    SignalData s;
    Statistics st;
    LanguageTable lang;
    curve_with_variation(s, variation);
    QualityPanelWidget panel;
    panel.show_panel(get_quality(s, st, lang, "00:00:10", 0));
    // Same order as names below, since the loop pairs them by index.
    const QColor bright[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0)};
    const char* names[] = {"S_red", "S_yellow", "S_green"};
    for (int i = 0; i < 3; ++i) {
      auto* lamp = panel.findChild<Lamp*>(names[i]);
      QVERIFY(lamp);
      // Tests both directions: the expected lamp is bright and the other two are not.
      QCOMPARE(lamp->brush() == bright[i], lit == names[i]);
    }
    QCOMPARE(!panel.findChild<QPushButton*>("Button2")->isHidden(), offered);
    QCOMPARE(!panel.findChild<QLabel*>("Label63")->isHidden(), offered);
  }

  // Delays found 5, 3 and 2 times in 10 blocks; a count above the blocks fills the bar and
  // keeps its figure in the text.
  void statistics_bars() {
    QualityPanel values;
    values.bars = {50, 30, 20, 0, 130};
    values.labels = {"10,0ms", "-5,0ms", "0,0ms", "0,0ms", "1,0ms"};
    QualityPanelWidget panel;
    panel.show_panel(values);
    QCOMPARE(panel.findChild<QProgressBar*>("APB_1")->value(), 50);
    QCOMPARE(panel.findChild<QProgressBar*>("APB_3")->value(), 20);
    QCOMPARE(panel.findChild<QProgressBar*>("APB_4")->value(), 0);
    auto* full = panel.findChild<QProgressBar*>("APB_5");
    // QProgressBar ignores a value beyond its maximum, so the 130 has to be capped before it is
    // set or the bar would keep its old position.
    QCOMPARE(full->value(), 100);
    QCOMPARE(full->text(), QString("130%"));
    QCOMPARE(panel.findChild<QLabel*>("L_stat2")->text(), QString("-5,0ms"));
  }

  void buttons_close_or_start_the_analysis() {
    QWidget page;
    auto* panel = new QualityPanelWidget(&page);
    int analyses = 0;
    panel->analysis_requested = [&] { ++analyses; };
    page.show();
    QualityPanel values;
    // Without the offer Button2 is hidden, and there would be no button to click.
    values.analysis_offered = true;
    panel->show_panel(values);
    QTest::mouseClick(panel->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(analyses, 1);
    QVERIFY(panel->isHidden());
    // Button2 has closed the panel; plain show() brings it back with the same content for the
    // second button.
    panel->show();
    QTest::mouseClick(panel->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    // Still 1: Button1 closes the panel without requesting an analysis.
    QCOMPARE(analyses, 1);
    QVERIFY(panel->isHidden());
  }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(AnalysisPanelsTest)
#include "test_analysis_panels.moc"
