// The protocol page as the operator uses it: sketching with the real widgets, saving and opening
// a correlation through the window, and the GPS command with a stand-in viewer.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <cmath>
#include <cstdint>

#include "dsp/correlation.h"
#include "files/map_link.h"
#include "sketch/sketch_widgets.h"
#include "tests/protocol/protocol_fixture.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;
using testing::Answers;
using testing::FakeShell;
using testing::PlainState;

// Gives each test a folder, a state and a shown page with a new sketch. The helpers act through
// real mouse events on widgets found by object name, and measure() supplies a result to save.
class ProtocolPageTest : public ::testing::Test {
 protected:
  fs::path docs = testing::fresh_test_dir("protocol_");
  // Initialised after docs, whose path it needs: members are set up in the order of declaration.
  PlainState st{docs};
  FakeShell shell;
  Answers answers;
  // Declared last and therefore destroyed first, while the state, shell and answers it refers to
  // still exist.
  std::unique_ptr<ProtocolPage> page;

  void SetUp() override {
    page = std::make_unique<ProtocolPage>(shell, st.context(), nullptr, answers.dialogs());
    // Keeps whatever waits for this timer down to 10 ms in the tests.
    page->set_timer2_interval(10);
    // This size yields a drawing surface of 400 × 300, the size the GPS tests expect of an
    // untouched sketch.
    page->format_TS_sketch(QSize(460, 400));
    page->resize(800, 600);
    page->show();
    click("bsSkinButtonLabel22");  // new sketch
  }
  template <class T = QWidget>
  T* child(const char* name) {
    T* w = page->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* name) { QTest::mouseClick(child(name), Qt::LeftButton); }
  // The tool list entry of a tool code ("open" first, no entry for code 7).
  void choose_tool(int code) {
    // Code 8, for example, is found at entry 7.
    const int entry = code <= tool_free ? code : code - 1;
    auto* list = child<QListWidget>("bsSkinCategoryButtons1");
    // An item view receives its mouse events on the viewport, and visualItemRect() is given in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(entry)).center());
  }
  void drag(QPoint from, QPoint to) {
    QWidget* surface = child("PaintBox1");
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    // Built by hand so that the left button counts as held during the move.
    QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
  }
  // A measured correlation: a cross-spectrum whose phase gives a delay of 40 samples.
  void measure() {
    for (int k = 0; k < st.signal.block_len; ++k) {
      const double phase = -2.0 * M_PI * k * 40 / st.signal.block_len;
      // The magnitude peaks at bin 2000 with 1000 and falls to both sides: at bins 1500 and 2500
      // it is 1000 / (1 + 1) = 500.
      const float mag = 1000.0f / (1.0f + std::abs(k - 2000) / 500.0f);
      st.signal.cross_avg[k] = TComplex{static_cast<float>(mag * std::cos(phase)),
                                        static_cast<float>(mag * std::sin(phase))};
      // The small remainders make neighbouring bins differ, and the two channels get different
      // factors, so swapped arrays would not pass for each other.
      st.signal.mag_a[k] = 0.5f * mag + k % 7;
      st.signal.mag_b[k] = 0.25f * mag + k % 5;
    }
    st.corr.filter_li = 200;
    st.corr.filter_re = 1200;
    st.signal.data_valid = true;
    st.signal.no_result = false;
    st.pipe.section_count = 2;
    // One section with a diameter and material and one with a hand velocity, so that both kinds go
    // through the file.
    st.pipe.pipe_sections[0] = Tsection{61.5f, "100", "Cast iron", 1200, false};
    st.pipe.pipe_sections[1] = Tsection{38.25f, " ", " ", 900, true};
    st.start_time = 46007.4;
    st.stop_time = 46007.41;
    // Works out the peak from the spectrum above; tests read peak_index only after this.
    correlation_core(st.signal, st.corr, st.stats, st.display);
  }
  QColor sketch_pixel(QPoint p) { return QColor(page->sketch().composed().pixel(p)); }
};

TEST_F(ProtocolPageTest, TextToolWithoutTextShowsMessage225) {
  choose_tool(tool_text);
  EXPECT_EQ(page->sketch().sketch_tool, tool_text);
  // With the text tool the pen width gives way to the text field.
  EXPECT_FALSE(child("SE_pen_width")->isVisibleTo(page.get()));
  EXPECT_TRUE(child("bsSkinEdit1")->isVisibleTo(page.get()));
  child<QLineEdit>("bsSkinEdit1")->clear();
  // The click on the surface is what checks the field: choosing the tool with no text gives no
  // message yet.
  QTest::mouseClick(child("PaintBox1"), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(answers.messages, QStringList{"Enter a text first."});
}

TEST_F(ProtocolPageTest, StrokesWithTheMouseAndUndoButton) {
  choose_tool(tool_line);
  auto* undo = child("bsSkinButtonLabel24");
  drag({20, 10}, {20, 200});
  // A first stroke offers nothing to undo. As the end of the test shows, it has become part of the
  // start picture.
  EXPECT_FALSE(undo->isEnabled());
  drag({40, 10}, {40, 200});
  drag({60, 10}, {60, 200});
  EXPECT_TRUE(undo->isEnabled());
  const QColor blue(0, 0, 255);
  EXPECT_EQ(sketch_pixel({60, 100}), blue);
  click("bsSkinButtonLabel24");
  EXPECT_NE(sketch_pixel({60, 100}), blue);
  EXPECT_EQ(sketch_pixel({40, 100}), blue);
  // Undo goes back a single step: the third stroke is gone, the second is still there, and the
  // button is disabled again.
  EXPECT_FALSE(undo->isEnabled());
  click("bsSkinButtonLabel23");  // back to the start picture: the first stroke only
  EXPECT_EQ(sketch_pixel({20, 100}), blue);
  EXPECT_NE(sketch_pixel({40, 100}), blue);
}

TEST_F(ProtocolPageTest, SaveThenOpenRestoresTheResult) {
  measure();
  const int peak = st.corr.peak_index;
  // Copies, because st.signal is replaced before the comparison.
  const auto cross = st.signal.cross_avg;
  const auto mag_a = st.signal.mag_a;
  choose_tool(tool_rectangle);  // in the fill colour
  drag({30, 30}, {90, 70});
  page->memo()->setPlainText("Leak near no. 12\nasphalt");
  const QString file = QString::fromStdString((st.folders.data_folder / "street.cor").string());
  answers.files = {file};
  page->save_correlation();
  // The question about the recording is put once and answered with No, the default of the fake
  // dialogs.
  EXPECT_EQ(shell.dialogs.asked, 1);
  EXPECT_TRUE(fs::exists(st.folders.data_folder / "street.cor"));
  EXPECT_TRUE(fs::exists(st.folders.data_folder / "street.txt"));
  EXPECT_TRUE(fs::exists(st.folders.data_folder / "street.bmp"));

  // Another measurement replaces everything; opening the file brings the first one back.
  st.signal = SignalData();
  // Assigned in place, because the page works on these very objects through its context.
  st.corr = CorrelationState();
  st.pipe = PipeModel();
  page->memo()->clear();
  // Removes the rectangle, so the fill colour found later can only come from the file.
  click("bsSkinButtonLabel22");
  answers.files = {file};
  page->ld_corr();
  ASSERT_TRUE(answers.errors.isEmpty()) << answers.errors.join('|').toStdString();
  EXPECT_EQ(st.resets, 1);
  EXPECT_EQ(st.corr.filter_li, 200);
  EXPECT_EQ(st.corr.filter_re, 1200);
  EXPECT_EQ(st.corr.peak_index, peak);
  // Compared exactly: the file has to give back the same float, not merely a near one.
  EXPECT_EQ(st.signal.cross_avg[2000].re, cross[2000].re);
  EXPECT_EQ(st.signal.mag_a[777], mag_a[777]);
  ASSERT_EQ(st.pipe.section_count, 2);
  EXPECT_FLOAT_EQ(st.pipe.pipe_sections[1].length, 38.25f);
  EXPECT_TRUE(st.pipe.pipe_sections[1].man);
  EXPECT_EQ(page->memo()->toPlainText(), "Leak near no. 12\nasphalt");
  // (60, 50) is the middle of the rectangle from (30, 30) to (90, 70), well away from its outline.
  EXPECT_EQ(sketch_pixel({60, 50}), QColor(255, 255, 0)) << "the rectangle's fill";
  EXPECT_EQ(shell.caption, "TessaranPC, 3.33: street.cor");
  EXPECT_FALSE(shell.play->isEnabled()) << "no recording was stored";
  // Tested before the event loop runs again. The next line then runs the loop until the surface
  // accepts input.
  EXPECT_FALSE(child("PaintBox1")->isEnabled()) << "the surface rests after opening";
  QTRY_VERIFY(child("PaintBox1")->isEnabled());
}

TEST_F(ProtocolPageTest, RecordingIsCopiedOnlyWhenTheAnswerIsYes) {
  measure();
  const fs::path recording = docs / "temp.wav";
  testing::write_file(recording, "RIFF....WAVEfmt recorded");
  // Each answer is taken through a save and an open, under a file name of its own, so files of the
  // first round cannot satisfy the second.
  for (int answer : {kModalNo, kModalYes}) {
    // Set in each round, because the opening at the end of the round before works on the same
    // state.
    st.sound_file = recording;
    const std::string base = answer == kModalYes ? "yes" : "no";
    shell.dialogs.answer = answer;
    answers.files = {QString::fromStdString((st.folders.data_folder / (base + ".cor")).string())};
    page->save_correlation();
    const bool copied = answer == kModalYes;
    EXPECT_EQ(fs::exists(st.folders.data_folder / (base + ".wav")), copied) << base;
    EXPECT_EQ(fs::exists(st.folders.data_folder / (base + "_alz.wav")), copied) << base;
    // The name used for saving has been taken from the queue, so opening needs it again.
    answers.files = {QString::fromStdString((st.folders.data_folder / (base + ".cor")).string())};
    page->ld_corr();
    EXPECT_EQ(shell.play->isEnabled(), copied) << "play button follows the recording";
  }
}

// The dialog saw "Hauptstr. 5"; the save writes "Hauptstr. 5.cor" and its companions, and asks
// about those.
TEST_F(ProtocolPageTest, ADottedNameAsksAboutTheFilesReallyWritten) {
  measure();
  const fs::path folder = st.folders.data_folder;
  // The dot belongs to the name: replacing everything after it as an extension would give
  // "Hauptstr.cor".
  for (const char* suffix : {".cor", ".txt", ".bmp"}) testing::write_file(folder / ("Hauptstr. 5" + std::string(suffix)), "old job");
  // The refusal comes first, while the old contents are still there to be kept; the second round
  // then overwrites them.
  for (bool yes : {false, true}) {
    answers.questions.clear();
    answers.confirm_answer = yes;
    answers.files = {QString::fromStdString((folder / "Hauptstr. 5").string())};
    EXPECT_EQ(page->save_correlation(), yes);
    // One question names all three files, not one question for each.
    ASSERT_EQ(answers.questions.size(), 1);
    for (const char* name : {"Hauptstr. 5.cor", "Hauptstr. 5.txt", "Hauptstr. 5.bmp"})
      EXPECT_TRUE(answers.questions[0].contains(name)) << answers.questions[0].toStdString();
    // True in both rounds only if the old contents survive a No and are replaced after a Yes.
    EXPECT_EQ(testing::read_file(folder / "Hauptstr. 5.cor") == "old job", !yes);
  }
  EXPECT_FALSE(fs::exists(folder / "Hauptstr. 5")) << "no file under the name as typed";
  answers.questions.clear();
  answers.files = {QString::fromStdString((folder / "Neu 1.2").string())};
  EXPECT_TRUE(page->save_correlation());
  EXPECT_TRUE(answers.questions.isEmpty()) << "nothing to replace, nothing to ask";
}

// The recorder sets the header sizes of temp.wav only when it closes the file: a save during a
// measurement ends it first, so the stored recording is a whole one.
TEST_F(ProtocolPageTest, SavingDuringAMeasurementStoresTheFinishedRecording) {
  measure();
  const fs::path recording = docs / "temp.wav";
  const std::string samples(4000, '\x11');
  // Builds a header of 16 + 20 + 8 = 44 bytes before the samples. The RIFF size stands at offset 4
  // and the data size at 40, low byte first. For 4000 bytes of samples they are 4036 and 4000;
  // zero stands for a file still being written.
  const auto wave = [&](std::uint32_t data_size) {
    std::string h = "RIFF....WAVEfmt " + std::string(20, '\0') + "data....";
    const auto put = [&h](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(4, data_size == 0 ? 0 : data_size + 36);
    put(40, data_size);
    return h + samples;
  };
  testing::write_file(recording, wave(0));  // being written
  // Plays the recorder closing its file. A copy made before the stop would carry the zero sizes.
  shell.on_stop = [&] { testing::write_file(recording, wave(static_cast<std::uint32_t>(samples.size()))); };
  st.sound_file = recording;
  shell.dialogs.answer = kModalYes;
  answers.files = {QString::fromStdString((st.folders.data_folder / "running.cor").string())};
  ASSERT_TRUE(page->save_correlation());
  // At least one stop: how often the page asks for it does not matter here.
  EXPECT_GE(shell.stops, 1);
  const std::string saved = testing::read_file(st.folders.data_folder / "running.wav");
  ASSERT_EQ(saved.size(), 44 + samples.size());
  const auto u32 = [&saved](std::size_t at) {
    std::uint32_t v = 0;
    // Read from the highest byte down. The cast keeps bytes from 0x80 up positive: 4000 is 0x0FA0,
    // and a signed 0xA0 would fill the upper bits with ones.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(saved[at + i]);
    return v;
  };
  EXPECT_EQ(u32(40), samples.size()) << "data size of the header";
  // The RIFF size leaves out the first 8 bytes: 4044 - 8 = 4036.
  EXPECT_EQ(u32(4), saved.size() - 8) << "RIFF size of the header";
}

// A set without a sketch opens on a blank sheet, not under the previous job's sketch.
TEST_F(ProtocolPageTest, OpeningASetWithoutSketchClearsTheSketch) {
  measure();
  choose_tool(tool_rectangle);
  drag({30, 30}, {90, 70});
  const QString with = QString::fromStdString((st.folders.data_folder / "with.cor").string());
  answers.files = {with};
  ASSERT_TRUE(page->save_correlation());
  const QString without = QString::fromStdString((st.folders.data_folder / "without.cor").string());
  answers.files = {without};
  ASSERT_TRUE(page->save_correlation());
  // Both sets were saved with the rectangle; deleting the picture turns this one into a set
  // without a sketch.
  fs::remove(st.folders.data_folder / "without.bmp");

  answers.files = {with};
  // Opened first to put a sketch on the surface, so that the next opening has something to clear.
  page->ld_corr();
  EXPECT_EQ(sketch_pixel({60, 50}), QColor(255, 255, 0));
  answers.files = {without};
  page->ld_corr();
  EXPECT_EQ(sketch_pixel({60, 50}), QColor(Qt::white)) << "the previous job's sketch is gone";
  EXPECT_FALSE(child("bsSkinButtonLabel24")->isEnabled()) << "nothing to undo into";
  // Called directly, since a disabled button would swallow a mouse click. Even so, the old sketch
  // does not return.
  page->bsSkinButtonLabel24Click();
  EXPECT_EQ(sketch_pixel({60, 50}), QColor(Qt::white));
  EXPECT_FALSE(st.play_enabled);
}

TEST_F(ProtocolPageTest, CancelledDialogsWriteAndChangeNothing) {
  measure();
  // With no name queued both dialogs return an empty one, as after Cancel.
  answers.files = {};
  page->save_correlation();
  // The folder itself exists, made by PlainState, so this shows that no file was written.
  EXPECT_TRUE(fs::is_empty(st.folders.data_folder));
  const int peak = st.corr.peak_index;
  page->ld_corr();
  EXPECT_EQ(st.resets, 0);
  EXPECT_EQ(st.corr.peak_index, peak);
}

TEST_F(ProtocolPageTest, DamagedFileNamesTheLineAndLeavesTheResult) {
  measure();
  const QString file = QString::fromStdString((st.folders.data_folder / "good.cor").string());
  answers.files = {file};
  page->save_correlation();
  std::string bytes = testing::read_file(st.folders.data_folder / "good.cor");
  const size_t data = bytes.find("[data]\r\n");
  ASSERT_NE(data, std::string::npos);
  // Line numbers are 1-based: the count line follows [data], then the values.
  const int data_line = static_cast<int>(std::count(bytes.begin(), bytes.begin() + data, '\n')) + 1;
  // Works from the inside out: the inner search finds the end of the [data] line, the outer one
  // the end of the count line, and each + 2 steps over the line break to the next line's start.
  const size_t first_value = bytes.find("\r\n", bytes.find("\r\n", data) + 2) + 2;
  bytes.insert(first_value, "x");
  testing::write_file(st.folders.data_folder / "bad.cor", bytes);

  // Set after the save, so this text is in no file and can only survive by being left alone.
  page->memo()->setPlainText("kept");
  const int peak = st.corr.peak_index;
  answers.files = {QString::fromStdString((st.folders.data_folder / "bad.cor").string())};
  page->ld_corr();
  ASSERT_EQ(answers.errors.size(), 1);
  // If [data] is line n, the count is on n + 1 and the damaged value on n + 2.
  EXPECT_TRUE(answers.errors[0].contains(QString("Invalid number in line %1.").arg(data_line + 2)))
      << answers.errors[0].toStdString();
  // The error appears after many good lines, yet nothing has been reset or replaced: the new
  // values are not taken over piece by piece.
  EXPECT_EQ(st.resets, 0);
  EXPECT_EQ(st.corr.filter_li, 200);
  EXPECT_EQ(st.corr.peak_index, peak);
  EXPECT_EQ(page->memo()->toPlainText(), "kept");
  EXPECT_TRUE(shell.caption.isEmpty());
}

class GpsTest : public ProtocolPageTest {
 protected:
  // The base class members come first, so docs is already set here.
  fs::path viewer_dir = kartiva_folder(docs);
  void SetUp() override {
    // Creates the page, which set_viewer() below needs.
    ProtocolPageTest::SetUp();
    // The viewer is a process of its own and learns its folder from the inherited environment.
    qputenv("FAKE_KARTIVA_DIR", QByteArray::fromStdString(viewer_dir.string()));
    page->set_viewer(FAKE_KARTIVA);
    st.settings.script_prefix = "osm";
  }
};

TEST_F(GpsTest, ViewerFindsItsSettingsAndLeavesTheMapAsStartPicture) {
  click("bsSkinButtonLabel25");
  ASSERT_TRUE(answers.errors.isEmpty()) << answers.errors.join('|').toStdString();
  const std::string seen = testing::read_file(viewer_dir / "config" / "seen.ini");
  // The copy was made by the viewer at its start, so it proves that the settings were written
  // before the launch.
  EXPECT_NE(seen.find("home_type=1"), std::string::npos) << seen;
  EXPECT_NE(seen.find("script_prefix=osm"), std::string::npos) << seen;
  // main_window has no parent, so isWindow() is true and the check rests on its being visible. No
  // test shows it, so the page did.
  EXPECT_TRUE(shell.main_window.isVisible() || !shell.main_window.isWindow());
  // The sketch takes on the size of the map picture instead of its former 400 × 300.
  EXPECT_EQ(page->sketch().surface_size(), QSize(40, 30));
  // Red, green, blue here; the bitmap stores the same three bytes in the order blue, green, red.
  const QColor map(0x40, 0x80, 0x20);
  EXPECT_EQ(sketch_pixel({5, 5}), map);
  choose_tool(tool_line);
  drag({10, 2}, {10, 28});
  EXPECT_NE(sketch_pixel({10, 15}), map);
  click("bsSkinButtonLabel23");
  EXPECT_EQ(sketch_pixel({10, 15}), map) << "back to the bare map";
  EXPECT_EQ(load_map_ini(docs).home_type, kHomeTypePosition) << "the next save stores it";
}

// A viewer that leaves no new map: the picture it left at an earlier site is not taken.
TEST_F(GpsTest, AStaleMapPictureDoesNotReplaceTheSketch) {
  click("bsSkinButtonLabel25");
  ASSERT_EQ(sketch_pixel({5, 5}), QColor(0x40, 0x80, 0x20));
  // Replaces the map on the surface, but the picture file of the first run stays on the disk.
  click("bsSkinButtonLabel22");  // new sketch at the next site
  choose_tool(tool_line);
  drag({20, 10}, {20, 200});
  qputenv("FAKE_KARTIVA_NO_MAP", "1");
  click("bsSkinButtonLabel25");
  // The variable belongs to the whole test process, so it is taken back before other tests start
  // the viewer.
  qunsetenv("FAKE_KARTIVA_NO_MAP");
  EXPECT_EQ(page->sketch().surface_size(), QSize(400, 300)) << "the sketch stays";
  EXPECT_EQ(sketch_pixel({20, 100}), QColor(0, 0, 255));
}

TEST_F(GpsTest, MissingViewerGivesTheSystemsError) {
  page->set_viewer(docs / "no_such_viewer");
  click("bsSkinButtonLabel25");
  ASSERT_EQ(answers.errors.size(), 1);
  EXPECT_TRUE(answers.errors[0].startsWith("Error: ")) << answers.errors[0].toStdString();
  // "Error: " has 7 characters, so a longer text means that the system's reason follows.
  EXPECT_GT(answers.errors[0].size(), 7);
  EXPECT_EQ(page->sketch().surface_size(), QSize(400, 300)) << "the sketch stays";
}

}  // namespace
}  // namespace tessaran
