#pragma once
// The hosts of the pages that other parts of the program build (pipe, multi, protocol) and the
// file commands that come with them. pages.cpp is the one place that puts those pages into
// their hosts and routes the commands to them; until a page exists its host stays empty and
// its commands say "not yet available".
namespace tessaran {

class TForm1;

// Creates the content of the hosts TS_pipe, TS_multi and TS_protocol (called once while the
// window is built).
void install_pages(TForm1& form);
// After the start window's OK (material table loaded): pages that need it refresh.
void install_pages_after_start(TForm1& form);

// Any change of the ribbon page (the sketch's next snapshot becomes its start picture).
void pages_page_changed(TForm1& form, int index);

// Load (reset_first: the measurement page's open button resets first), save, print.
void open_correlation_command(TForm1& form, bool reset_first);
void save_correlation_command(TForm1& form);
void print_command(TForm1& form);
// Closing with a result: save it. False when nothing was saved and the window should stay.
bool save_correlation_from_close(TForm1& form);
// The unit system changed on the configuration page.
void units_changed(TForm1& form);

}  // namespace tessaran

#include <QWidget>
namespace tessaran {
// The report window TF_printer, created after the yes/no window; nullptr while there is none.
QWidget* create_report_window(TForm1& form);
}  // namespace tessaran
