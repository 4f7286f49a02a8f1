/*
 * Builds the engine over the setup's parts and the language table; temp_folder is moved out only
 * after the engine received it.
 */
#include "state/program_state.h"

#include <utility>

namespace tessaran {

ProgramState::ProgramState(ProgramSetup setup)
    : engine_(MeasurementSetup{setup.platform, setup.main_thread, setup.display, setup.timer, lang_,
                               setup.temp_folder, std::move(setup.now)}) {
  folders_.temp_folder = std::move(setup.temp_folder);
}

ProgramState::~ProgramState() = default;

}  // namespace tessaran
