#pragma once
// The report's data from the running program: its state, the main window's labels and
// pictures and the protocol page's comment and sketch.
#include "report/report_data.h"

namespace tessaran {

class Shell;
ReportData collect_report_data(Shell& shell);

}  // namespace tessaran
