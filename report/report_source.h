#pragma once
// The report's data from the running program: its state, the main window's labels and
// pictures and the protocol page's comment and sketch.
#include "report/report_data.h"

class QWidget;

namespace tessaran {

class Shell;
ReportData collect_report_data(Shell& shell);
// The text of the window's label of that name while it is shown; empty when it is hidden (its
// text is then an earlier result's) or missing.
QString shown_label_text(QWidget* window, const char* name);

}  // namespace tessaran
