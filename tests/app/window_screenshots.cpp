// Screenshots of the measurement page for the documentation: a 2D result with the pipe strip
// and the distances, and a 3D history, over the stepped simulated sensors.
//   window_screenshots <folder> [width height] [light|dark]
// Run it on a display (or under xvfb-run); it writes screenshot_2d, screenshot_3d,
// screenshot_compare (the 2D result saved and opened into both slots of the compare page) and
// screenshot_config (the configuration page) with the size in the name.
#include <QStackedWidget>
#include <QApplication>
#include <QComboBox>
#include <cstdio>

#include "app/multi/multi_page.h"
#include "app/ribbon.h"
#include "window_fixture.h"

using namespace tessaran;
using namespace tessaran::testing;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_screenshots <folder> [width height] [light|dark]\n");
    return 2;
  }
  const QString folder = argv[1];
  const int width = argc >= 4 ? std::atoi(argv[2]) : 1366;
  const int height = argc >= 4 ? std::atoi(argv[3]) : 768;
  const bool dark = argc >= 5 && QString(argv[4]) == "dark";
  const QString suffix = argc >= 4 ? QString("_%1x%2%3").arg(width).arg(height).arg(dark ? "_dark" : "") : "";

  WindowFixture w({}, QRect(0, 0, width, height));
  w.confirm_start();
  auto* skins = w.find<QComboBox>("bsSkinComboBox7");
  skins->setCurrentIndex(dark ? 1 : 0);
  emit skins->activated(skins->currentIndex());
  w.form().resize(width, height);
  w.form().show();
  QApplication::processEvents();
  w.form().format_TS_main();
  w.enter_pipe();
  w.click("bsSkinButtonLabel3");
  for (int i = 0; i < 3; ++i) w.cycle();
  w.click("bsSkinButtonLabel6");
  w.click("bsSkinButtonLabel12");  // zoom to the pipe: the leak between the sensors
  QApplication::processEvents();
  const bool ok2 = w.form().grab().save(folder + "/screenshot_2d" + suffix + ".png");
  SaveRequest save;
  save.chosen = std::filesystem::temp_directory_path() / "screenshot_compare.cor";
  const bool saved = w.state().save_correlation(save).ok;
  w.form().bsRibbon1->set_current(2);  // the compare page
  w.form().bsSkinPageControl1->setCurrentIndex(2);
  auto* compare = w.form().findChild<MultiPage*>();
  compare->choose_file = [&save] { return std::optional<std::filesystem::path>(save.chosen); };
  compare->SB_multi1Click();
  compare->SB_multi2Click();
  QApplication::processEvents();
  const bool ok_compare = saved && w.form().grab().save(folder + "/screenshot_compare" + suffix + ".png");
  w.form().bsRibbon1->set_current(0);
  w.form().bsSkinPageControl1->setCurrentIndex(0);
  w.click("bsSkinButtonLabel2");
  for (int i = 0; i < 12; ++i) w.cycle();
  QApplication::processEvents();
  const bool ok3 = w.form().grab().save(folder + "/screenshot_3d" + suffix + ".png");
  w.click("bsSkinButtonLabel6");
  w.form().bsRibbon1->set_current(4);  // the configuration page
  w.form().bsSkinPageControl1->setCurrentIndex(4);
  QApplication::processEvents();
  const bool ok_config = w.form().grab().save(folder + "/screenshot_config" + suffix + ".png");
  return ok2 && ok3 && ok_compare && ok_config ? 0 : 1;
}
