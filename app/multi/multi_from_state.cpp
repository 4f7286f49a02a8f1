// The multi page over the one state owner (see app/pipe_page/from_program_state.cpp).
#include "app/multi/multi_page.h"
#include "shell/shell.h"

#include "state/program_state.h"

namespace tessaran {

MultiPage::MultiPage(Shell& shell, QWidget* parent) : MultiPage(shell, page_state_of(shell.state()), parent) {}

}  // namespace tessaran
