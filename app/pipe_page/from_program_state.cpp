// The pages' view of the one state owner. Kept apart so that the pages and their tests build
// over plain structs without the whole program state.
#include "app/pipe_page/page_state.h"
#include "app/pipe_page/pipe_table_page.h"
#include "shell/shell.h"

#include "engine/measurement.h"
#include "state/program_state.h"

namespace tessaran {

PageState page_state_of(ProgramState& state) {
  PageState s;
  s.pipe = &state.pipe();
  s.materials = &state.materials();
  s.settings = &state.settings();
  s.config_folder = &state.folders().config_folder;
  s.docs_dir = &state.folders().docs_dir;
  s.lang = &state.lang();
  s.colours = &state.colours();
  s.signal = &state.signal();
  s.corr = &state.corr();
  s.stats = &state.stats();
  ViewWindows& v = state.views();
  s.main_view = &v.main_view;
  s.multi1_view = &v.multi1_view;
  s.multi2_view = &v.multi2_view;
  s.pipe_zoom = &v.pipe_zoom;
  s.files = &state.file();
  s.gps = &state.gps();
  s.start_time = &state.engine().state().start_time;
  s.stop_time = &state.engine().state().stop_time;
  s.reset_all = [&state] { state.engine().reset_all(); };
  return s;
}

PipeTablePage::PipeTablePage(Shell& shell, QWidget* parent)
    : PipeTablePage(shell, page_state_of(shell.state()), parent) {}

}  // namespace tessaran
