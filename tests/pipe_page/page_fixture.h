/*
 * Supplies the surroundings a page needs in a test: PageWorld owns the data, state() hands out
 * pointers to it, and FakeShell takes the place of the window and counts redraw requests. A test
 * creates the world and the shell first, then the page, and destroys them in the opposite order.
 * Dialogs that really open are answered by a timer queued beforehand.
 */
#pragma once
// A fake main window for the pages: the state they work on as plain structs, dialogs answered
// from a script, and a record of what the pages asked of the window.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>

#include "app/pipe_page/page_state.h"
#include "shell/shell.h"
#include "tests/pipe/scripted_dialogs.h"

namespace tessaran::testing {

struct PageWorld {
  PipeModel pipe;
  MaterialTable materials;
  AppSettings settings;
  std::filesystem::path config_folder = std::filesystem::temp_directory_path();
  std::filesystem::path docs_dir = std::filesystem::temp_directory_path();
  LanguageTable lang;
  ColourTable colours;
  SignalData signal;
  CorrelationState corr;
  Statistics stats;
  IndexWindow main_view, multi1_view, multi2_view;
  bool pipe_zoom = false;
  CorrelationFiles files;
  GpsPosition gps;

  PageWorld() {
    const std::pair<int, const char*> texts[] = {
        {31, "Length"}, {32, "Material"}, {33, "Diameter"}, {34, "Section"}, {51, "Velocity"},
        {60, "Too long"}, {62, "Velocity out of range"}, {67, "Total length"}, {335, "No velocity"}};
    for (const auto& [id, t] : texts) lang.set(id, t);
    // The order fixes the numbers used elsewhere: Steel is material 1, PE 2 and Empty 3, the last
    // one without diameters.
    add_material("Steel", {{"100", 1000}, {"150", 1150}});
    add_material("PE", {{"110", 450}, {"160", 400}});
    add_material("Empty", {});
    colours.mat_center = rgb(10, 20, 30);
    // Colours count materials from 1, while mat_table counts from 0: entry 1 is Steel's, in row 0.
    colours.mat_color[1] = rgb(200, 0, 0);
    colours.mat_color[2] = rgb(0, 0, 200);
  }

  void add_material(const std::string& name, std::initializer_list<std::pair<const char*, int>> diameters) {
    // mat_count is the next free row and the number of materials at once, as dm is for diameters;
    // a repeated name gets a second row.
    Tsingle_mat& m = materials.mat_table[static_cast<std::size_t>(materials.mat_count++)];
    m.mat_name = name;
    for (const auto& [n, v] : diameters) {
      m.n[static_cast<std::size_t>(m.dm)] = n;
      m.v[static_cast<std::size_t>(m.dm++)] = v;
    }
  }

  MaterialFiles material_files_for_screenshots() const { return {config_folder, "english", 0}; }

  PageState state() {
    // The pointers lead into this object, so it must outlive the page, and later changes by a test
    // are seen there. Members not set here, such as reset_all, are left to the test.
    PageState s;
    s.pipe = &pipe;
    s.materials = &materials;
    s.settings = &settings;
    s.config_folder = &config_folder;
    s.docs_dir = &docs_dir;
    s.lang = &lang;
    s.colours = &colours;
    s.signal = &signal;
    s.corr = &corr;
    s.stats = &stats;
    s.main_view = &main_view;
    s.multi1_view = &multi1_view;
    s.multi2_view = &multi2_view;
    s.pipe_zoom = &pipe_zoom;
    s.files = &files;
    s.gps = &gps;
    return s;
  }
};

class FakeShell : public Shell {
 public:
  ScriptedDialogs dialogs;
  int redraws = 0;
  int strip_refreshes = 0;
  QWidget parent_window;

  // A page that asks for the whole program state ends the run at once.
  ProgramState& state() override { std::abort(); }  // the pages under test get a PageState
  QWidget* window() override { return &parent_window; }
  PipeDialogs& pipe_dialogs() override { return dialogs; }
  void stop_measurement() override {}
  void redraw_measurement() override { ++redraws; }
  void refresh_pipe_strip() override { ++strip_refreshes; }
  void show_status(const QString&, bool) override {}
  void set_caption(const QString&) override {}
  void show_page(int) override {}
};

// Answers the next modal dialog that opens: types text into its field named field, then
// confirms (or cancels).
inline void answer_next_dialog(const QString& field, const QString& text, bool confirm = true) {
  // Call this before the action that opens the dialog: the timer fires inside the dialog's own
  // event loop. The lambda copies its arguments because it runs after this function has returned.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // An unknown field is skipped, but the dialog still closes, so the test does not hang.
    if (auto* edit = dialog->findChild<QLineEdit*>(field)) edit->setText(text);
    confirm ? dialog->accept() : dialog->reject();
  });
}

}  // namespace tessaran::testing
