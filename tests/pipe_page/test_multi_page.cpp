// The multi page over two saved correlations: opening into the slots, alignment of slot 2 at
// the common sensor, the coupled cursors and the refusals.
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include "app/multi/multi_page.h"
#include "dsp/signal_data.h"
#include "app/pipe_page/pipe_panel.h"
#include "tests/common/file_helpers.h"
#include "tests/pipe_page/page_fixture.h"
#include "views/gui/picture_widget.h"

namespace tessaran {

using testing::FakeShell;
using testing::PageWorld;

namespace {

// A correlation file of one hand-velocity section: length m at 1000 m/s, stored with its band.
std::filesystem::path write_cor(const std::filesystem::path& dir, const std::string& name, float length,
                                int filter_li = 100, int filter_re = 800) {
  CorrelationHeader h;
  h.filter_li = filter_li;
  h.filter_re = filter_re;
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
  std::filesystem::path short_pipe, long_pipe, wide_band;
  int resets = 0;

  const MultiPage::SlotData& data(int slot) {
    const MultiPage::SlotData* d = page->slot_data(slot);
    if (!d) qFatal("slot %d is empty", slot);
    return *d;
  }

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
    wide_band = write_cor(dir, "wide.cor", 150.0f, 300, 2000);
  }
  void init() {
    world = new PageWorld;
    world->docs_dir = std::filesystem::temp_directory_path() / ("multi_page_" + std::to_string(::getpid()));
    shell = new FakeShell;
    resets = 0;
    PageState state = world->state();
    // The measurement reset as the window has it: it would clear the result and all windows.
    state.reset_all = [this] {
      ++resets;
      world->corr.filter_li = 1;
      world->corr.filter_re = 3000;
      world->main_view = world->multi1_view = world->multi2_view = IndexWindow{};
    };
    page = new MultiPage(*shell, state);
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
    QCOMPARE(data(1).pipe.pipe_start, 7592);
    QCOMPARE(page->view(1).lo, 7592);
    QCOMPARE(page->view(1).hi, 8792);
    QCOMPARE(page->cursor(1), data(1).corr.peak_index);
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
    QCOMPARE(page->view(2).lo, lo);
    QCOMPARE(page->view(2).hi, hi);
    QCOMPARE(child<QGroupBox>("GB_multi2")->title(), QString("long.cor"));
    QCOMPARE(child<QGroupBox>("GB_multi1")->title(), QString("short.cor"));
    QCOMPARE(page->view(1).lo, 7592);  // slot 1's window stays
    QCOMPARE(page->view(1).hi, 8792);
  }

  // Slot 2 is correlated under slot 1's band, whatever band its own file was stored with.
  void slot_2_is_correlated_under_the_band_of_slot_1() {
    open(1, short_pipe);
    open(2, wide_band);
    QCOMPARE(data(2).corr.filter_li, 100);
    QCOMPARE(data(2).corr.filter_re, 800);
    // The same file opened on its own under that band gives the same peak.
    MultiPage::SlotData alone;
    alone.corr.multi_slot = 2;
    alone.corr.filter_li = 100;
    alone.corr.filter_re = 800;
    OpenRequest request;
    request.chosen = wide_band;
    NullDisplay display;
    open_correlation(request, {alone.signal, alone.corr, alone.stats, alone.pipe, alone.gps, alone.start_time,
                               alone.stop_time}, alone.files, display);
    QCOMPARE(data(2).corr.peak_index, alone.corr.peak_index);
    QCOMPARE(data(2).signal.corr_norm, alone.signal.corr_norm);
  }

  // Opening files into the slots leaves the measurement page's result as it was, so a save
  // there never mixes the compared files into the measured job.
  void the_measurement_page_result_is_left_alone() {
    world->corr.filter_li = 200;
    world->corr.filter_re = 1200;
    world->pipe.section_count = 2;
    world->pipe.pipe_sections[0].length = 61.5f;
    world->signal.cross_avg[2000] = TComplex{3.0f, 4.0f};
    world->files.opened_name = "measured.cor";
    world->gps.home_type = kHomeTypePosition;
    world->main_view = {7000, 9000};
    open(1, short_pipe);
    open(2, wide_band);
    page->IM_k_multi1MouseDown(100, Qt::LeftButton);
    QCOMPARE(resets, 0);
    QCOMPARE(world->corr.filter_li, 200);
    QCOMPARE(world->corr.filter_re, 1200);
    QCOMPARE(world->corr.multi_slot, 0);
    QCOMPARE(world->pipe.section_count, 2);
    QCOMPARE(world->pipe.pipe_sections[0].length, 61.5f);
    QCOMPARE(world->signal.cross_avg[2000].re, 3.0f);
    QCOMPARE(world->files.opened_name, std::string("measured.cor"));
    QCOMPARE(world->gps.home_type, kHomeTypePosition);
    QCOMPARE(world->main_view.lo, 7000);
    QCOMPARE(world->main_view.hi, 9000);
  }

  void cursor_click_moves_both_cursors() {
    open(1, short_pipe);
    open(2, long_pipe);
    auto* picture = child<PictureWidget>("IM_k_multi1");
    const int w = picture->image().width();
    const int old_column = get_abs_pos(page->cursor(1), w, kBlockLen, page->view(1));
    const QColor red_line = picture->image().pixelColor(old_column, 5);

    page->IM_k_multi1MouseDown(0, Qt::LeftButton);
    QCOMPARE(page->cursor(1), 0);
    QCOMPARE(page->cursor(2), 7292 - 7592);

    const int x = w / 2;
    page->IM_k_multi1MouseDown(x, Qt::LeftButton);
    const int index = get_rel_pos(x, w, page->view(1));
    QVERIFY(index > 7592 && index < 8792);  // mapped through slot 1's own window
    QCOMPARE(page->cursor(1), index);
    QCOMPARE(page->cursor(2), index + 7292 - 7592);
    const double delay = 1000.0 / data(1).signal.sample_rate * (index - data(1).signal.centre_index);
    QCOMPARE(child<QLabel>("Label58")->text(), QString::fromStdString(decimal_correct(delay, 0) + "ms"));
    QVERIFY(!child<QLabel>("Label59")->text().isEmpty());
    // The xor line left the old column as it was before any cursor and marks the new one.
    const QImage& img = picture->image();
    QVERIFY(img.pixelColor(old_column, 5) != red_line);
    const auto xored = [&](int column) { return img.pixelColor(column, 5).red() ^ img.pixelColor(x + 20, 5).red(); };
    QVERIFY(xored(x - 1) == 255 || xored(x) == 255);

    page->IM_k_multi1MouseDown(5, Qt::RightButton);  // other buttons do nothing
    QCOMPARE(page->cursor(1), index);
  }

  void slot_2_refused_while_slot_1_is_empty() {
    world->lang.set(70, "Open slot 1 first");
    open(2, long_pipe);
    QCOMPARE(shell->dialogs.messages, std::vector<std::string>{"Open slot 1 first"});
    QVERIFY(child<QGroupBox>("GB_multi2")->title().isEmpty());
    QVERIFY(page->slot_data(2) == nullptr);
  }

  void cancelled_dialog_leaves_the_slot() {
    open(1, short_pipe);
    page->choose_file = [] { return std::optional<std::filesystem::path>(); };
    page->SB_multi1Click();
    QCOMPARE(child<QGroupBox>("GB_multi1")->title(), QString("short.cor"));
    QCOMPARE(page->view(1).lo, 7592);
    QVERIFY(page->slot_data(1) != nullptr);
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
