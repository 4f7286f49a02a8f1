// The pages of the main window that are built elsewhere, and their commands. Edit this file to
// put a page into its host: construct it as Page(Shell&, QWidget* host) and add it to the
// host's layout.
#include "app/pages.h"

#include <QVBoxLayout>

#include "app/language.h"
#include "app/main_window.h"
#include "state/program_state.h"

namespace tessaran {

namespace {

QVBoxLayout* host_layout(QWidget* host) {
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

void not_yet_available(TForm1& form) {
  show_notice(&form, form.message_texts(), lang_qstr(form.state().lang(), 510));
}

}  // namespace

void install_pages(TForm1& form) {
  host_layout(form.pages[1]);  // pipe sections and material table
  host_layout(form.pages[2]);  // multi-correlation
  host_layout(form.pages[3]);  // protocol, sketch and map
}

void install_pages_after_start(TForm1&) {}

void open_correlation_command(TForm1& form, bool) { not_yet_available(form); }

void save_correlation_command(TForm1& form) { not_yet_available(form); }

void print_command(TForm1& form) { not_yet_available(form); }

bool save_correlation_from_close(TForm1& form) {
  not_yet_available(form);
  return false;
}

void units_changed(TForm1&) {}

}  // namespace tessaran

namespace tessaran {
QWidget* create_report_window(TForm1&) { return nullptr; }
}  // namespace tessaran
