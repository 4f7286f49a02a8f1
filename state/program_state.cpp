#include "state/program_state.h"

#include <utility>

namespace tessaran {

ProgramState::ProgramState(ProgramSetup setup)
    : engine_(MeasurementSetup{setup.platform, setup.main_thread, setup.display, setup.timer, lang_,
                               setup.temp_folder, std::move(setup.now)}) {
  folders_.temp_folder = std::move(setup.temp_folder);
}

ProgramState::~ProgramState() = default;

CorrelationTargets ProgramState::correlation_targets() {
  MeasurementState& m = engine_.state();
  return CorrelationTargets{signal(), corr(), stats(), pipe(), gps_, m.start_time, m.stop_time};
}

OpenResult ProgramState::open_correlation(OpenRequest request) {
  if (!request.reset_all) request.reset_all = [this] { engine_.reset_all(); };
  OpenResult out = tessaran::open_correlation(request, correlation_targets(), file_, engine_.display());
  if (out.read.data) {
    engine_.state().sound_file = out.sound_file;
    engine_.set_play_enabled(out.play_enabled);
    engine_.act_main_buttons();
  }
  return out;
}

SaveResult ProgramState::save_correlation(const SaveRequest& request) {
  return tessaran::save_correlation(request, correlation_targets(), file_);
}

}  // namespace tessaran
