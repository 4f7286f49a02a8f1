// The printed report: pages, the places of frames and texts in 0.1 mm, the report window and
// its PDF file, checked as pixels of the rendered PDF.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <ctime>

#include "app/pipe_page/pipe_drawing.h"
#include "base/date_time.h"
#include "report/Uprinter.h"
#include "report/report_pages.h"
#include "report/report_source.h"
#include "tests/common/file_helpers.h"
#include "tests/report/report_fixture.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;
using testing::example_report;

// Finds texts by their exact y in the order they were drawn. The page is not considered, so on a
// report of several pages the result can mix rows of equal height.
std::vector<PlacedText> texts_at_y(const ReportCanvas& c, int y) {
  std::vector<PlacedText> out;
  for (const auto& t : c.texts)
    if (t.y == y) out.push_back(t);
  return out;
}

TEST(ReportPages, PageCountFollowsThePageChoices) {
  struct Case { bool corr, sketch; int pages; };
  for (const Case& c : {Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 2},
                        Case{false, false, 0}}) {
    ImageCanvas canvas(16);
    EXPECT_EQ(CreatePages(canvas, example_report(), c.corr, c.sketch), c.pages)
        << c.corr << c.sketch;
  }
}

// A sketch of one pixel still counts as a page, but no text may be put on it.
TEST(ReportPages, TinySketchGivesAnEmptyPage) {
  ReportData d = example_report();
  d.sketch = QImage(1, 1, QImage::Format_RGB32);
  ImageCanvas canvas(16);
  EXPECT_EQ(CreatePages(canvas, d, false, true), 1);
  EXPECT_TRUE(canvas.texts.empty()) << "not even the header";
}

TEST(ReportPages, SpectrumAxisAt6000Hz) {
  ImageCanvas canvas(16);
  CreatePages(canvas, example_report(), true, false);
  const QRect c = coh_rect(get_page_rect(canvas));
  // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
  // frame; the labels stand 50 units, 5 mm, under that.
  const auto labels = texts_at_y(canvas, c.bottom() + 1 + 50);
  std::vector<QString> words;
  std::vector<int> xs;
  for (const auto& t : labels) {
    words.push_back(t.text);
    xs.push_back(t.x);
  }
  EXPECT_EQ(words, (std::vector<QString>{"0Hz", "600Hz", "1200Hz", "1800Hz", "2400Hz", "3000Hz"}));
  const int w = c.width();
  // Multiplies before dividing, so the rounding loss does not add up from label to label: a width
  // of 1853 puts the third label at 741, where twice the rounded fifth would give 740.
  EXPECT_EQ(xs, (std::vector<int>{c.left(), c.left() + w / 5, c.left() + 2 * w / 5,
                                  c.left() + 3 * w / 5, c.left() + 4 * w / 5, c.left() + w}));
  // The outer labels are aligned inwards, so neither sticks out beyond the frame.
  EXPECT_EQ(labels.front().align, TextAlign::left);
  EXPECT_EQ(labels.back().align, TextAlign::right);
}

TEST(ReportPages, TenSectionsTakeTenColumnsOf18mmInOneRow) {
  ImageCanvas canvas(16);
  CreatePages(canvas, example_report(), true, false);
  const QRect page = get_page_rect(canvas);
  const QRect r = corr_rect(page);
  // The section grid begins 160 units below the frame and its rows are 40 apart: headings at 40,
  // lengths at 80, diameters at 120.
  const auto heads = texts_at_y(canvas, r.bottom() + 1 + 160 + 40);
  ASSERT_EQ(heads.size(), 10u);
  for (int s = 0; s < 10; ++s) {
    EXPECT_EQ(heads[s].x, page.left() + 180 * s);
    EXPECT_EQ(heads[s].text, "Section " + QString::number(s + 1));
  }
  // right() is the last column inside the page, so the end of the tenth column, which is
  // exclusive, may equal right() + 1.
  EXPECT_LE(heads.back().x + 180, page.right() + 1) << "the tenth column fits the page";
  const auto lengths = texts_at_y(canvas, r.bottom() + 1 + 160 + 80);
  ASSERT_EQ(lengths.size(), 10u);
  EXPECT_EQ(lengths[0].text, "10,0m");
  const auto diameters = texts_at_y(canvas, r.bottom() + 1 + 160 + 120);
  EXPECT_EQ(diameters[0].text, "DN100mm");
  EXPECT_EQ(diameters[3].text, " ") << "hand-entered velocity";
}

TEST(ReportPages, LongCommentIsWrappedAndContinuedOnAFurtherPage) {
  ReportData d = example_report();
  d.comment.clear();
  for (int i = 0; i < 40; ++i) d.comment << QString("line %1").arg(i);
  // Eighty words separated by single blanks, with the trailing blank trimmed so that the pieces
  // can be joined again and compared exactly.
  const QString long_line = QString("word ").repeated(80).trimmed();
  d.comment << long_line;
  ImageCanvas canvas(16);
  EXPECT_EQ(CreatePages(canvas, d, true, true), 3) << "two correlation pages and the sketch";
  const QRect page = get_page_rect(canvas);
  QStringList printed;
  std::vector<int> pages_of_lines;
  for (const auto& t : canvas.texts) {
    // Picks out the comment's own lines. The second prefix has no blank after it, so a wrapped
    // piece holding a single word would be found too.
    if (t.text.startsWith("line ") || t.text.startsWith("word")) {
      printed << t.text;
      pages_of_lines.push_back(t.page);
      // A row takes 40 units below its y, so the whole line has to end above the page's edge and
      // not just begin there.
      EXPECT_LE(t.y + 40, page.bottom()) << t.text.toStdString() << " on page " << t.page;
    }
  }
  ASSERT_GT(printed.size(), 41) << "the long line is broken into several";
  for (int i = 0; i < 40; ++i) EXPECT_EQ(printed[i], QString("line %1").arg(i));
  // Joining with one blank restores the text only if the line is broken at blanks and each break
  // drops exactly that blank.
  EXPECT_EQ(printed.mid(40).join(' '), long_line) << "nothing of it lost";
  // Pages count from 0: the comment begins on the first page and ends on the second, before the
  // sketch.
  EXPECT_EQ(pages_of_lines.front(), 0);
  EXPECT_EQ(pages_of_lines.back(), 1);
  int headings = 0;
  for (const auto& t : canvas.texts) headings += t.text == "Comment";
  EXPECT_EQ(headings, 2) << "the continued page says what it holds";
}

TEST(ReportPages, MethodNoteBesideTheDistancesOnlyWhenThereIsOne) {
  for (const QString& note : {QString(), QString("Method PHAT")}) {
    ReportData d = example_report();
    d.method_note = note;
    ImageCanvas canvas(16);
    CreatePages(canvas, d, true, false);
    const QRect r = corr_rect(get_page_rect(canvas));
    // The note has a row of its own, 150 units below the correlation frame; without a note that
    // row must stay empty.
    EXPECT_EQ(texts_at_y(canvas, r.bottom() + 1 + 150).size(), note.isEmpty() ? 0u : 1u);
  }
}

// The section texts of the paper against the screen's pipe table, metric and imperial: ties
// round half up on both, the unit labels are the unit system's.
TEST(ReportPages, SectionTextsAreTheScreensInBothUnitSystems) {
  struct Case {
    float length;
    int m_unit;
    const char* length_text;
    const char* velocity_text;
  };
  // 12.25 and 1234.25 are exact in binary and so true ties: rounding half to even would give 12.2
  // and 1234.2. 0.05f is stored slightly above 0.05 and must become 0.1. The unit number also
  // selects the decimal sign, a comma for 0 and a point for 1.
  const Case cases[] = {
      {12.25f, 0, "12,3m", "1200m/s"},    {12.25f, 1, "12.3ft", "1200ft/s"},
      {0.05f, 0, "0,1m", "1200m/s"},      {1234.25f, 1, "1234.3ft", "1200ft/s"},
      {38.75f, 0, "38,8m", "1200m/s"},
  };
  LanguageTable lang;
  lang.set(34, "Section");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length_text);
    ReportData d = example_report();
    d.m_unit = c.m_unit;
    d.sections.resize(1);
    // Filled by position: length, diameter, material, velocity. Diameter and material are both
    // texts, so swapping them would still compile.
    d.sections[0] = Tsection{c.length, "100", "PE", 1200, false};
    ImageCanvas canvas(16);
    CreatePages(canvas, d, true, false);
    const QRect r = corr_rect(get_page_rect(canvas));
    // Top of the section grid. Its heading is at g + 40 and the rows 1 to 4 follow at g + 80 to g
    // + 200.
    const int g = r.bottom() + 1 + 160;
    PipeModel pipe;
    pipe.section_count = 1;
    pipe.pipe_sections[0] = d.sections[0];
    const auto screen = pipe_grid_cells(pipe, lang, set_units(c.m_unit), c.m_unit);
    ASSERT_EQ(screen.size(), 1u);
    // Starts at 1, as cell 0 of the screen's column belongs to the heading row, which is not
    // compared here.
    for (int row = 1; row <= 4; ++row) {
      const auto paper = texts_at_y(canvas, g + 40 + 40 * row);
      ASSERT_EQ(paper.size(), 1u) << row;
      EXPECT_EQ(paper[0].text, screen[0][static_cast<std::size_t>(row)]) << row;
    }
    EXPECT_EQ(texts_at_y(canvas, g + 80)[0].text, c.length_text);
    EXPECT_EQ(texts_at_y(canvas, g + 200)[0].text, c.velocity_text);
  }
}

TEST(ReportPages, DurationIsRoundedAsOnTheScreen) {
  struct Case { double seconds; const char* text; };
  // Durations are kept in days, hence the division by 86400. 163.6 s rounds to 164, which is 2:44;
  // 3599.5 s has to carry through minutes into the hour; 90000 s shows that hours run on past 24
  // instead of starting a new day.
  for (const Case& c : {Case{163.6, "00:02:44"}, Case{163.4, "00:02:43"}, Case{3599.5, "01:00:00"},
                        Case{90000.0, "25:00:00"}}) {
    EXPECT_EQ(report_duration_text(c.seconds / 86400.0), c.text) << c.seconds;
    EXPECT_EQ(report_duration_text(c.seconds / 86400.0).toStdString(), duration_hms(c.seconds / 86400.0))
        << "the text of an opened file's duration";
  }
}

// The start is the wall time the measurement was started at, in summer as in winter and in
// zones whose 1899 local mean time was no whole hour.
TEST(ReportPages, StartTimeIsTheWallTimeInEveryZone) {
  struct Case { const char* tz; QDate date; QTime time; };
  const Case cases[] = {
      {"Europe/Berlin", QDate(2026, 7, 15), QTime(10, 0)},
      {"Europe/Berlin", QDate(2026, 1, 15), QTime(10, 0)},
      {"Europe/Amsterdam", QDate(2026, 1, 15), QTime(10, 0)},
      {"Asia/Kolkata", QDate(2026, 7, 15), QTime(23, 59, 30)},
      {"America/New_York", QDate(2026, 10, 1), QTime(0, 0, 5)},
  };
  // qgetenv returns a null array for an unset variable and an empty one for TZ set to nothing. The
  // restore below needs that difference, because an empty TZ is a setting of its own.
  const QByteArray old_tz = qgetenv("TZ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    qputenv("TZ", c.tz);
    // Makes the C library read TZ again; changing the environment alone need not affect a zone
    // already in use.
    tzset();
    // Days since 30 December 1899, with the time of day as the fraction: 10:00 adds 36000000 /
    // 86400000, about 0.4167. Date and time go in as read off the clock, without any zone
    // conversion.
    const double days = QDate(1899, 12, 30).daysTo(c.date) + c.time.msecsSinceStartOfDay() / 86400000.0;
    EXPECT_EQ(report_start_text(days).toStdString(),
              QLocale::system().toString(QDateTime(c.date, c.time), QLocale::ShortFormat).toStdString());
  }
  if (old_tz.isNull()) qunsetenv("TZ"); else qputenv("TZ", old_tz);
  // The zone belongs to the whole process, so it has to be back in place before other tests run.
  tzset();
  // Values that are no number or lie far outside the calendar are treated as day 0 instead of
  // being converted to an integer out of range.
  for (double nonsense : {1e300, -1e300, std::nan("")})
    EXPECT_EQ(report_start_text(nonsense), report_start_text(0.0)) << "a damaged file's date";
}

TEST(ReportPages, NoDistancesArePrintedWithoutThem) {
  for (const QString& a : {QString(), QString("41,5m")}) {
    ReportData d = example_report();
    d.L_a = a;
    d.L_b = a;
    ImageCanvas canvas(16);
    CreatePages(canvas, d, true, false);
    const QRect r = corr_rect(get_page_rect(canvas));
    int arrows = 0;
    // Counts the texts with an arrow, as each true adds 1. Both distances stand in the row 100
    // units below the frame.
    for (const auto& t : texts_at_y(canvas, r.bottom() + 1 + 100)) arrows += t.text.contains("->") || t.text.contains("<-");
    EXPECT_EQ(arrows, a.isEmpty() ? 0 : 2);
  }
}

// A hidden distance label holds the previous result's text: the report takes nothing of it.
TEST(ReportSource, HiddenLabelsGiveNoText) {
  // The window is never shown, so isVisible() would be false for both labels. The text can depend
  // only on whether the label itself was hidden, which is also why hiding its page must not
  // matter.
  QWidget window;
  auto* page = new QWidget(&window);
  auto* shown = new QLabel("61,4m", page);
  shown->setObjectName("L_a");
  auto* hidden = new QLabel("41,5m", page);
  hidden->setObjectName("L_b");
  hidden->hide();
  page->hide();  // the report may be made while another page is on top
  EXPECT_EQ(shown_label_text(&window, "L_a"), "61,4m");
  EXPECT_EQ(shown_label_text(&window, "L_b"), "");
  // No label of this name exists here; a failed search has to give an empty text too.
  EXPECT_EQ(shown_label_text(&window, "L_delay"), "");
}

// Answers the report window's dialogs from code, so no modal dialog waits for an operator. The
// lambdas hold this, so a Fixture must not be copied or moved and has to outlive the window using
// its dialogs; the tests ensure that by declaring it first.
struct Fixture {
  LanguageTable lang;
  ReportDialogs dialogs;
  QString pdf_answer;
  int printer_asked = 0;
  Fixture() {
    lang.set(14, "Correlation page");
    lang.set(43, "Sketch page");
    // Returns false, as when the operator cancels the printer dialog, and counts the calls, so a
    // test can see that it was asked without anything being printed.
    dialogs.confirm_printer = [this](QPrinter&, QWidget*) { ++printer_asked; return false; };
    // Looks at pdf_answer when called, not when set up, so a test may choose the file name after
    // construction.
    dialogs.pdf_file = [this](QWidget*, const QString&) { return pdf_answer; };
    dialogs.message = [](QWidget*, const QString&) {};
    dialogs.printer_installed = [] { return true; };
  }
};

TEST(ReportWindow, ChoicesRebuildThePagesAndThumbnails) {
  Fixture f;
  TF_printer window(f.lang, example_report, nullptr, f.dialogs);
  auto* corr = window.findChild<QCheckBox*>("CB_corr");
  auto* sketch = window.findChild<QCheckBox*>("CB_sketch");
  auto* thumbs = window.findChild<QListWidget*>("ThumbnailPreview1");
  auto* print = window.findChild<QPushButton*>("bsSkinButtonLabel1");
  ASSERT_TRUE(corr && sketch && thumbs && print);
  EXPECT_EQ(corr->text(), "Correlation page");
  EXPECT_TRUE(corr->isChecked());
  EXPECT_FALSE(sketch->isChecked());
  // Queued before show_report so that the click arrives from within an event loop run by that
  // call; a click placed after it could not come until the call had returned.
  QTimer::singleShot(0, &window, [&] { window.bsSkinButtonLabel2Click(); });
  window.show_report();
  EXPECT_EQ(window.page_count(), 1);
  // Goes through the real check box, so the signal connection is tested along with the rebuild.
  // The pages run from 1 to 2 and, with both boxes cleared, to 0.
  QTest::mouseClick(sketch, Qt::LeftButton);
  EXPECT_EQ(window.page_count(), 2);
  EXPECT_EQ(thumbs->count(), 2);
  QTest::mouseClick(corr, Qt::LeftButton);
  QTest::mouseClick(sketch, Qt::LeftButton);
  EXPECT_EQ(window.page_count(), 0);
  EXPECT_FALSE(print->isEnabled()) << "an empty document cannot be printed";
  QTest::mouseClick(corr, Qt::LeftButton);
  EXPECT_TRUE(print->isEnabled());
  // Shown again so that the visibility check at the end tells something about the cancelled print.
  window.show();
  QTest::mouseClick(print, Qt::LeftButton);
  EXPECT_EQ(f.printer_asked, 1);
  EXPECT_TRUE(window.isVisible()) << "a cancelled printer dialog leaves the window open";
}

// Darkest grey value and reddest pixel within a few pixels of (x, y).
int darkest_near(const QImage& img, int x, int y, int radius = 2) {
  // Begins with white and keeps the smallest value. Radius 2 searches 5 × 5 pixels, so a thin line
  // is still found when rounding moves it by a pixel or two. The point must lie at least radius
  // away from the image's edge, as the coordinates are not checked.
  int best = 255;
  for (int dx = -radius; dx <= radius; ++dx)
    for (int dy = -radius; dy <= radius; ++dy) best = std::min(best, qGray(img.pixel(x + dx, y + dy)));
  return best;
}

TEST(ReportWindow, PdfFramesLieWhereThePageRectanglePutsThem) {
  const fs::path dir = tessaran::testing::fresh_test_dir("report_");
  Fixture f;
  f.pdf_answer = QString::fromStdString((dir / "report.pdf").string());
  TF_printer window(f.lang, example_report, nullptr, f.dialogs);
  QTimer::singleShot(0, &window, [&] { window.bsSkinButtonLabel2Click(); });
  window.show_report();
  // Adds the sketch as the second page, without which page-2.png would not be produced.
  QTest::mouseClick(window.findChild<QCheckBox*>("CB_sketch"), Qt::LeftButton);
  QTest::mouseClick(window.findChild<QPushButton*>("B_pdf"), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(dir / "report.pdf"));
  EXPECT_GT(fs::file_size(dir / "report.pdf"), 1000u);

  // 254 dots per inch: one pixel per 0.1 mm of paper.
  QProcess pdftoppm;
  // The last argument is a prefix: pdftoppm appends the page number, giving page-1.png and
  // page-2.png.
  pdftoppm.start("pdftoppm", {"-r", "254", "-png", f.pdf_answer,
                              QString::fromStdString((dir / "page").string())});
  // Also false when the program could not be started, hence the hint about the package.
  ASSERT_TRUE(pdftoppm.waitForFinished(60000)) << "pdftoppm (poppler-utils) is needed";
  ASSERT_EQ(pdftoppm.exitCode(), 0);
  const QImage page1(QString::fromStdString((dir / "page-1.png").string()));
  const QImage page2(QString::fromStdString((dir / "page-2.png").string()));
  ASSERT_FALSE(page1.isNull());
  ASSERT_FALSE(page2.isNull());
  // 2100 pixels are the 210 mm width of A4 at this resolution; the coordinates below hold only at
  // that scale.
  EXPECT_EQ(page1.width(), 2100);
  // Printable area from 5 mm; page rectangle 10 mm further left and 5 mm further down.
  const int left = 50 + 100, top = 50 + 50;
  struct Spot { int x, y; const char* what; };
  // With left 150 and top 100 the spectrum frame runs from y 300 to 600 and the correlation frame
  // from 900 to 1800. The left edges are probed halfway down, away from the corners.
  for (const Spot& s : {Spot{left, top + 350, "spectrum frame, left edge"},
                        Spot{1000, top + 200, "spectrum frame, top edge"},
                        Spot{1000, top + 500, "spectrum frame, bottom edge"},
                        Spot{left, top + 1200, "correlation frame, left edge"},
                        Spot{1000, top + 800, "correlation frame, top edge"},
                        Spot{1000, top + 1700, "correlation frame, bottom edge"}})
    EXPECT_LT(darkest_near(page1, s.x, s.y), 100) << s.what;
  EXPECT_EQ(qGray(page1.pixel(left - 30, top + 350)), 255) << "left of the frames is paper";
  EXPECT_EQ(qGray(page1.pixel(1000, top + 650)), 255) << "between the frames is paper";
  // The band 200 … 1200 Hz is silver inside the spectrum frame.
  const int w = 2000 - 150;
  // Samples 700 Hz, the middle of the band, on an axis that ends at 3000 Hz: 700 · 1850 · 2 / 6000
  // gives 431, so x is 581. The row is 20 pixels below the frame's top edge.
  const QColor band(page1.pixel(left + 700 * w * 2 / 6000, top + 220));
  EXPECT_EQ(band, QColor(192, 192, 192));
  // The cursor is red.
  const int xc = left + static_cast<int>(static_cast<long long>(w) * (8192 + 410 - 1) / (16383 - 1));
  // The cursor's index scales to 1850 · 8601 / 16382 = 971, so x is 1121. The row lies 100 pixels
  // above the frame's lower edge.
  const QColor cursor(page1.pixel(xc, top + 1600));
  // Limits instead of an exact red leave room for smoothing at the edges of the line.
  EXPECT_GT(cursor.red(), 200);
  EXPECT_LT(cursor.green(), 60);
  // The sketch page shows the sketch's yellow leak mark below the header.
  int yellow = 0;
  // Begins below the header and looks at every fourth pixel both ways, one in sixteen, which is
  // enough for a filled circle and keeps the scan short.
  for (int y = 200; y < page2.height(); y += 4)
    for (int x = 0; x < page2.width(); x += 4)
      if (QColor(page2.pixel(x, y)) == QColor(255, 255, 0)) ++yellow;
  EXPECT_GT(yellow, 10);

  // Runs only when the variable names a directory. That directory must exist already, since
  // copy_file does not create it and throws on failure.
  if (const QByteArray docs = qgetenv("TESSARAN_DOCS_DIR"); !docs.isEmpty()) {
    const fs::path out(docs.toStdString());
    fs::copy_file(dir / "report.pdf", out / "report_example.pdf", fs::copy_options::overwrite_existing);
    // Half the rendered width, so the picture is stored at 127 dots per inch.
    page1.scaledToWidth(1050, Qt::SmoothTransformation)
        .save(QString::fromStdString((out / "report_example.png").string()));
  }
}

}  // namespace
}  // namespace tessaran
