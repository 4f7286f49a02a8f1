// The pages of the main window that are built elsewhere, and their commands. Edit this file to
// put a page into its host: construct it as Page(Shell&, QWidget* host) and add it to the
// host's layout.
#include "app/pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/language.h"
#include "app/main_window.h"
#include "app/multi/multi_page.h"
#include "app/pipe_page/page_state.h"
#include "app/pipe_page/pipe_panel.h"
#include "app/pipe_page/pipe_section_list.h"
#include "app/pipe_page/pipe_table_page.h"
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
PipeTablePage* pipe_page(TForm1& form) { return form.pages[1]->findChild<PipeTablePage*>(); }
MultiPage* multi_page(TForm1& form) { return form.pages[2]->findChild<MultiPage*>(); }

// The RP_material ribbon page: add, remove, the editor, and the count and total labels.
void wire_pipe_ribbon(TForm1& form, PipeTablePage* page) {
  const auto button = [&form](const char* name) { return form.bsRibbon1->findChild<QToolButton*>(name); };
  QObject::connect(button("bsSkinButtonLabel17"), &QToolButton::clicked, page, [&form, page] {
    page->set_work_area_height(form.work_area().height());
    page->bsSkinButtonLabel17Click();
  });
  QObject::connect(button("bsSkinButtonLabel19"), &QToolButton::clicked, page, &PipeTablePage::bsSkinButtonLabel19Click);
  QObject::connect(button("bsSkinButtonLabel18"), &QToolButton::clicked, page, &PipeTablePage::tools_toggle);
  auto* labels = new QWidget;
  labels->setObjectName("RP_material_labels");
  auto* row = new QHBoxLayout(labels);
  for (QLabel* label : {page->bsSkinStdLabel2(), page->bsSkinStdLabel3()}) {
    label->setParent(labels);
    label->setMinimumWidth(60);
    label->show();
    row->addWidget(label);
  }
  form.bsRibbon1->page(1)->add_widget(labels);
}

// Entering the pipe page prepares the table; leaving it applies the pipe and zooms to it,
// whichever page comes next. Runs before the window's own page change handler.
void wire_page_changes(TForm1& form, PipeTablePage* page) {
  auto last = std::make_shared<int>(0);
  QObject::connect(form.bsSkinPageControl1, &QStackedWidget::currentChanged, page, [page, last](int index) {
    if (index == 1) page->enter_page();
    if (*last == 1 && index != 1) page->back_from_table();
    *last = index;
  });
}

}  // namespace

void install_pages(TForm1& form) {
  auto* pipe = new PipeTablePage(form, form.pages[1]);
  host_layout(form.pages[1])->addWidget(pipe);  // pipe sections and material table
  wire_pipe_ribbon(form, pipe);
  wire_page_changes(form, pipe);
  // The pipe under the correlation picture takes the pipe page's records and drawing.
  form.pipe_list = new PipeSectionList(form, page_state_of(form.state()), *pipe, form.Panel14, form.L_total);
  form.PN_Pipes = form.pipe_list->PN_Pipes();
  form.layout_pipe_panel();
  auto* multi = new MultiPage(form, form.pages[2]);
  host_layout(form.pages[2])->addWidget(multi);  // multi-correlation
  multi->format_TS_multi(form.work_area().size());
  form.multi_drawer = [multi](int slot, bool correlation) { multi->draw_slot(slot, correlation); };
  form.bsRibbon1->set_tab_visible(2, true);  // the comparison of two saved correlations is offered
  auto* protocol = new ProtocolPage(form, form.pages[3]);
  host_layout(form.pages[3])->addWidget(protocol);  // protocol, sketch and map
  RibbonPage* row = form.bsRibbon1->page(3);
  row->add_widget(protocol->ribbon());
  row->finish();
}

void install_pages_after_start(TForm1& form) {
  if (auto* page = pipe_page(form)) {
    page->apply_language();  // the language chosen on the start window
    page->prepare_table_fields();
  }
  if (auto* page = multi_page(form)) page->apply_language();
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

void units_changed(TForm1& form) {
  if (auto* page = pipe_page(form)) {
    page->apply_language();
    page->load_material_table();
  }
}

QWidget* create_report_window(TForm1& form) {
  return new TF_printer(form.state().lang(), [&form] { return collect_report_data(form); }, &form);
}

}  // namespace tessaran
