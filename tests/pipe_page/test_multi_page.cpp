// The multi page over two saved correlations: opening into the slots, alignment of slot 2 at
// the common sensor, the coupled cursors and the refusals.
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include "app/multi/multi_page.h"
#include "app/pipe_page/pipe_panel.h"
#include "tests/common/file_helpers.h"
#include "tests/pipe_page/page_fixture.h"
#include "views/gui/picture_widget.h"

namespace tessaran {

using testing::FakeShell;
using testing::PageWorld;

namespace {

// A correlation file of one hand-velocity section: length m at 1000 m/s.
std::filesystem::path write_cor(const std::filesystem::path& dir, const std::string& name, float length) {
  CorrelationHeader h;
  h.filter_li = 100;
  h.filter_re = 800;
  h.section_count = 1;
  h.sections[0] = {length, " ", " ", 1000, true, 0, 0};
  std::vector<TComplex> cross(kBlockLen);
  std::vector<float> mag(kBlockLen, 1.0f);
  for (int k = 0; k < kBlockLen; ++k) cross[static_cast<std::size_t>(k)] = {k % 7 == 0 ? 2.0f : 1.0f, 0.0f};
  const auto path = dir / name;
  testing::write_file(path, format_correlation_file(h, cross, mag, mag));
  return path;
}

}  // namespace

class TestMultiPage : public QObject {
  Q_OBJECT

  PageWorld* world = nullptr;
  FakeShell* shell = nullptr;
  MultiPage* page = nullptr;
  std::filesystem::path short_pipe, long_pipe;

  void open(int slot, const std::filesystem::path& file) {
    page->choose_file = [file]() -> std::optional<std::filesystem::path> { return file; };
    slot == 1 ? page->SB_multi1Click() : page->SB_multi2Click();
  }
  template <typename T>
  T* child(const char* name) {
    return page->findChild<T*>(name);
  }

 private slots:
  void initTestCase() {
    // Can't use fresh_test_dir outside a GoogleTest: a folder of this process.
    const auto dir = std::filesystem::temp_directory_path() / ("multi_page_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    short_pipe = write_cor(dir, "short.cor", 100.0f);  // 100 ms: 1200 indices
    long_pipe = write_cor(dir, "long.cor", 150.0f);    // 150 ms: 1800 indices
  }
  void init() {
    world = new PageWorld;
    world->docs_dir = std::filesystem::temp_directory_path() / ("multi_page_" + std::to_string(::getpid()));
    shell = new FakeShell;
    page = new MultiPage(*shell, world->state());
    page->format_TS_multi(QSize(1366, 728));
    page->resize(1366, 728);
    page->show();
  }
  void cleanup() {
    delete page;
    delete shell;
    delete world;
  }

  void slot_1_zooms_to_its_pipe() {
    open(1, short_pipe);
    QCOMPARE(child<QGroupBox>("GB_multi1")->title(), QString("short.cor"));
    QCOMPARE(world->pipe.pipe_start, 7592);
    QCOMPARE(world->multi1_view.lo, 7592);
    QCOMPARE(world->multi1_view.hi, 8792);
    QCOMPARE(world->corr.multi_peak1, world->corr.peak_index);
    QCOMPARE(child<PipePanel>("PN_multi1")->drawing().sections.size(), std::size_t{1});
    QVERIFY(!child<QLabel>("L_delay_multi1")->text().isEmpty());
  }

  void slot_2_aligned_at_the_common_sensor_data() {
    QTest::addColumn<bool>("at_a");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    // Slot 2's pipe starts at 7292 and spans 1800; slot 1's window is 1200 wide.
    QTest::newRow("|< sensor A") << true << 7292 << 8492;
    QTest::newRow(">| sensor B") << false << 7892 << 9092;
  }
  void slot_2_aligned_at_the_common_sensor() {
    QFETCH(bool, at_a);
    QFETCH(int, lo);
    QFETCH(int, hi);
    open(1, short_pipe);
    (at_a ? child<QRadioButton>("RB_amulti1") : child<QRadioButton>("RB_bmulti1"))->setChecked(true);
    open(2, long_pipe);
    QCOMPARE(world->multi2_view.lo, lo);
    QCOMPARE(world->multi2_view.hi, hi);
    QVERIFY(world->pipe_zoom);
    QCOMPARE(child<QGroupBox>("GB_multi2")->title(), QString("long.cor"));
    QCOMPARE(child<QGroupBox>("GB_multi1")->title(), QString("short.cor"));
    QCOMPARE(world->corr.filter_li, 100);  // the band of slot 1 stays
  }

  void cursor_click_moves_both_cursors() {
    open(1, short_pipe);
    open(2, long_pipe);
    auto* picture = child<PictureWidget>("IM_k_multi1");
    const int w = picture->image().width();
    const int old_column = get_abs_pos(world->corr.multi_peak1, w, kBlockLen, world->multi1_view);
    const QColor red_line = picture->image().pixelColor(old_column, 5);

    page->IM_k_multi1MouseDown(0, Qt::LeftButton);
    QCOMPARE(world->corr.multi_peak1, 0);
    QCOMPARE(world->corr.multi_peak2, 7292 - 7592);
    QCOMPARE(world->corr.multi_slot, 2);

    const int x = w / 2;
    page->IM_k_multi1MouseDown(x, Qt::LeftButton);
    const int index = get_rel_pos(x, w, world->multi1_view);
    QCOMPARE(world->corr.multi_peak1, index);
    QCOMPARE(world->corr.multi_peak2, index + 7292 - 7592);
    const double delay = 1000.0 / world->signal.sample_rate * (index - world->signal.centre_index);
    QCOMPARE(child<QLabel>("Label58")->text(), QString::fromStdString(decimal_correct(delay, 0) + "ms"));
    QVERIFY(!child<QLabel>("Label59")->text().isEmpty());
    // The xor line left the old column as it was before any cursor and marks the new one.
    const QImage& img = picture->image();
    QVERIFY(img.pixelColor(old_column, 5) != red_line);
    const auto xored = [&](int column) { return img.pixelColor(column, 5).red() ^ img.pixelColor(x + 20, 5).red(); };
    QVERIFY(xored(x - 1) == 255 || xored(x) == 255);

    page->IM_k_multi1MouseDown(5, Qt::RightButton);  // other buttons do nothing
    QCOMPARE(world->corr.multi_peak1, index);
  }

  void slot_2_refused_while_slot_1_has_no_window() {
    world->multi1_view = {5, 5};
    world->lang.set(70, "Open slot 1 first");
    open(2, long_pipe);
    QCOMPARE(shell->dialogs.messages, std::vector<std::string>{"Open slot 1 first"});
    QVERIFY(child<QGroupBox>("GB_multi2")->title().isEmpty());
  }

  void cancelled_dialog_leaves_the_slot() {
    open(1, short_pipe);
    page->choose_file = [] { return std::optional<std::filesystem::path>(); };
    page->SB_multi1Click();
    QCOMPARE(child<QGroupBox>("GB_multi1")->title(), QString("short.cor"));
    QCOMPARE(world->multi1_view.lo, 7592);
  }

  void layout_follows_the_work_area() {
    page->format_TS_multi(QSize(1366, 728));
    const int hg = (728 - 20) / 2 - 60;
    QCOMPARE(child<QGroupBox>("GB_multi2")->geometry(), QRect(1, hg + 2, 1356, hg));
    QCOMPARE(child<PictureWidget>("IM_k_multi1")->geometry(), QRect(75, 93, 1356 - 95, hg - 93 - 60));
    QCOMPARE(child<PipePanel>("PN_multi2")->geometry(), QRect(75, hg - 55, 1356 - 95, 50));
  }
};

}  // namespace tessaran

QTEST_MAIN(tessaran::TestMultiPage)
#include "test_multi_page.moc"
