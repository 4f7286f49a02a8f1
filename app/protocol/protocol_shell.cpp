// The protocol page's view of the program's state owner.
#include "app/protocol/protocol_context.h"
#include "app/protocol/protocol_page.h"
#include "shell/shell.h"
#include "state/program_state.h"

namespace tessaran {

ProtocolContext protocol_context(Shell& shell) {
  ProgramState& s = shell.state();
  MeasurementEngine& engine = s.engine();
  MeasurementState& m = engine.state();
  return ProtocolContext{
      CorrelationTargets{s.signal(), s.corr(), s.stats(), s.pipe(), s.gps(), m.start_time, m.stop_time},
      m.sound_file,
      s.file(),
      s.settings(),
      s.folders(),
      s.lang(),
      engine.display(),
      [&engine] { engine.reset_all(); },
      [&s] { return set_units(s.settings().m_unit).len_unit; },
      [&engine](bool on) {
        engine.set_play_enabled(on);
        engine.act_main_buttons();
      },
  };
}

ProtocolPage::ProtocolPage(Shell& shell, QWidget* parent)
    : ProtocolPage(shell, protocol_context(shell), parent) {}

}  // namespace tessaran
