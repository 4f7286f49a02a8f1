// The GPS command: the map viewer Kartiva runs while the main window is hidden; its map picture
// becomes the sketch's start picture.
#include <QEventLoop>
#include <QProcess>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "app/protocol/protocol_page.h"
#include "shell/shell.h"
#include "files/map_link.h"
#include "sketch/sketch_widgets.h"

namespace tessaran {

namespace {

// What tells a map picture the viewer has just written from one it left at an earlier site.
std::optional<std::pair<std::filesystem::file_time_type, std::uintmax_t>> file_stamp(
    const std::filesystem::path& file) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  return std::make_pair(time, size);
}

}  // namespace

void ProtocolPage::bsSkinButtonLabel25Click() {
  const auto& docs = ctx_.folders.docs_dir;
  const std::filesystem::path map_file = kartiva_map_picture(docs);
  const auto map_before = file_stamp(map_file);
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

  // A map picture the viewer did not write this time belongs to another site: the sketch stays.
  const auto map_after = file_stamp(map_file);
  const bool new_map = map_after && map_after != map_before;
  const Sketch::MapResult map = sketch_->take_over_map(new_map ? map_file : std::filesystem::path());
  if (map == Sketch::MapResult::unreadable) dialogs_.message(this, lang_text(ctx_.lang, 223));
  ScrollBox1->fit_to_sketch();
}

}  // namespace tessaran
