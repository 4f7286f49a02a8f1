// The pages of the main window that are built elsewhere, and their commands. Edit this file to
// put a page into its host: construct it as Page(Shell&, QWidget* host) and add it to the
// host's layout.
#include "app/pages.h"

#include <QVBoxLayout>

#include "app/language.h"
#include "app/main_window.h"
#include "app/protocol/protocol_page.h"
#include "app/ribbon.h"
#include "report/Uprinter.h"
#include "report/report_source.h"
#include "state/program_state.h"

namespace tessaran {

namespace {

QVBoxLayout* host_layout(QWidget* host) {
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

ProtocolPage* protocol_page(TForm1& form) { return form.findChild<ProtocolPage*>(); }

}  // namespace

void install_pages(TForm1& form) {
  host_layout(form.pages[1]);  // pipe sections and material table
  host_layout(form.pages[2]);  // multi-correlation
  auto* protocol = new ProtocolPage(form, form.pages[3]);
  host_layout(form.pages[3])->addWidget(protocol);
  RibbonPage* row = form.bsRibbon1->page(3);
  row->add_widget(protocol->ribbon());
  row->finish();
}

void install_pages_after_start(TForm1& form) {
  if (ProtocolPage* page = protocol_page(form)) {
    page->format_TS_sketch(form.work_area().size());
    page->load_template();
  }
}

void pages_page_changed(TForm1& form, int) {
  if (ProtocolPage* page = protocol_page(form)) page->page_changed();
}

// Both the ribbon's Load and the menu's Open read the file before anything is reset, so a
// cancelled dialog or an unreadable file keeps the current result.
void open_correlation_command(TForm1& form, bool) {
  if (ProtocolPage* page = protocol_page(form)) page->ld_corr();
}

void save_correlation_command(TForm1& form) {
  if (ProtocolPage* page = protocol_page(form)) page->save_correlation();
}

void print_command(TForm1& form) {
  form.stop_measurement();
  if (auto* report = form.findChild<TF_printer*>()) report->show_report();
}

bool save_correlation_from_close(TForm1& form) {
  ProtocolPage* page = protocol_page(form);
  return page && page->save_correlation();
}

void units_changed(TForm1&) {}

QWidget* create_report_window(TForm1& form) {
  return new TF_printer(form.state().lang(), [&form] { return collect_report_data(form); }, &form);
}

}  // namespace tessaran
