// The GPS command: the map viewer Kartiva runs while the main window is hidden; its map picture
// becomes the sketch's start picture.
#include <QEventLoop>
#include <QProcess>

#include "app/protocol/protocol_page.h"
#include "shell/shell.h"
#include "files/map_link.h"
#include "sketch/sketch_widgets.h"

namespace tessaran {

void ProtocolPage::bsSkinButtonLabel25Click() {
  const auto& docs = ctx_.folders.docs_dir;
  // The viewer finds its folders, the current position and the current script prefix.
  ctx_.targets.gps = load_map_ini(docs);
  save_map_ini(docs, ctx_.targets.gps, ctx_.settings.script_prefix);

  QWidget* main_window = shell_.window();
  if (main_window) main_window->hide();
  // The viewer is started as a program with an empty argument list: no shell reads its name.
  QProcess viewer;
  viewer.setProgram(qpath(viewer_));
  viewer.setWorkingDirectory(qpath(viewer_.parent_path()));
  viewer.start();
  if (!viewer.waitForStarted()) {
    if (main_window) main_window->show();
    dialogs_.error(this, "Error: " + viewer.errorString());
    return;
  }
  // The window's events go on while the viewer runs.
  QEventLoop wait;
  connect(&viewer, &QProcess::finished, &wait, &QEventLoop::quit);
  if (viewer.state() != QProcess::NotRunning) wait.exec();
  if (main_window) main_window->show();

  const Sketch::MapResult map = sketch_->take_over_map(kartiva_map_picture(docs));
  if (map == Sketch::MapResult::unreadable) dialogs_.message(this, lang_text(ctx_.lang, 223));
  ScrollBox1->fit_to_sketch();
}

}  // namespace tessaran
