// Draws a site sketch on the protocol page with the shipped symbols and saves the page as
// protocol_page.png into the folder given as the first argument (for the README).
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "sketch/sketch_widgets.h"
#include "tests/protocol/protocol_fixture.h"

using namespace tessaran;

namespace {

// The move event names no changed button but reports the left one as held, which makes it a drag.
// With equal points it amounts to a click, the way symbols and texts are placed below.
void press_release(QWidget* surface, QPoint from, QPoint to) {
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the arguments are counted, because QApplication takes its own options out of
  // argv.
  QApplication app(argc, argv);
  if (argc < 3) return 2;  // <output folder> <program_folder>
  const std::filesystem::path out(argv[1]), program(argv[2]);
  const auto docs = std::filesystem::temp_directory_path() / "protocol_screenshot";
  // Clears what an earlier run left. It has to come before PlainState, which creates the folders
  // anew.
  std::filesystem::remove_all(docs);
  tessaran::testing::PlainState st(docs);
  std::string language = "english";
  st.lang.load_language(program / "config", language);
  // The symbols are copied before the page is built, so they are in place whenever it looks for
  // them.
  std::filesystem::copy(program / "pics", st.folders.pics_folder,
                        std::filesystem::copy_options::overwrite_existing |
                            std::filesystem::copy_options::recursive);
  tessaran::testing::FakeShell shell;
  tessaran::testing::Answers answers;
  ProtocolPage page(shell, st.context(), nullptr, answers.dialogs());
  page.format_TS_sketch(QSize(1060, 560));
  page.resize(1180, 720);
  page.show();
  page.bsSkinButtonLabel22Click();
  auto* surface = page.findChild<QWidget*>("PaintBox1");
  Sketch& s = page.sketch();
  // The tool list has one entry fewer than there are codes: beyond tool_free the entry is the code
  // minus 1.
  auto tool = [&](int code) { page.bsSkinCategoryButtons1Click(code <= tool_free ? code : code - 1); };
  // Street and pipe.
  s.pen_colour = QColor(110, 110, 110);
  tool(tool_rectangle);
  s.fill_colour = QColor(225, 225, 225);
  press_release(surface, {20, 170}, {980, 290});
  s.pen_colour = QColor(0, 0, 255);
  s.pen_width = 4;
  tool(tool_line);
  press_release(surface, {60, 230}, {940, 230});
  // Houses.
  s.pen_width = 2;
  s.pen_colour = QColor(120, 60, 0);
  s.fill_colour = QColor(250, 220, 180);
  tool(tool_rectangle);
  // Houses 140 wide at steps of 210 leave gaps of 70: the first spans 120 to 260, the next starts
  // at 330. They end at 140, above the street's edge at 170.
  for (int x : {120, 330, 540, 750}) press_release(surface, {x, 40}, {x + 140, 140});
  s.pen_colour = QColor(200, 0, 0);
  s.fill_colour = QColor(255, 255, 0);
  tool(tool_ellipse);
  press_release(surface, {540, 180}, {640, 280});
  // Symbols with their texts.
  page.findChild<QLineEdit*>("bsSkinEdit1")->setText("A");
  tool(tool_sensor_a);
  press_release(surface, {90, 230}, {90, 230});
  page.findChild<QLineEdit*>("bsSkinEdit1")->setText("B");
  tool(tool_sensor_b);
  press_release(surface, {900, 230}, {900, 230});
  page.findChild<QLineEdit*>("bsSkinEdit1")->setText("leak 61.4 m");
  tool(tool_leak);
  press_release(surface, {590, 230}, {590, 230});
  page.findChild<QLineEdit*>("bsSkinEdit1")->setText("H3");
  tool(tool_hydrant);
  // Below the street, which ends at 290.
  press_release(surface, {330, 330}, {330, 330});
  s.pen_colour = Qt::black;
  page.findChild<QLineEdit*>("bsSkinEdit1")->setText("Hauptstraße 12-20");
  tool(tool_text);
  press_release(surface, {420, 400}, {420, 400});
  page.memo()->setPlainText("Leak suspected in front of no. 16, sensors on hydrants H3 and H4.\n"
                            "Road surface: asphalt. Ground water low.");
  // Handles pending layout and paint events, so that the picture shows the finished page.
  QApplication::processEvents();
  page.grab().save(QString::fromStdString((out / "protocol_page.png").string()));
  return 0;
}
