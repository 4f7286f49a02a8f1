// The window's frame: the ribbon with its five pages and the application menu, and the page
// control below it. Handlers of the measurement page's buttons are in measurement_commands.cpp.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/pages.h"
#include "app/radio_group.h"
#include "app/ribbon.h"
#include "engine/measurement.h"
#include "state/program_state.h"

namespace tessaran {

namespace {

QIcon std_icon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

struct PageSpec {
  const char* ribbon_name;
  const char* host_name;
  int tag;
  const char* caption;
};
constexpr PageSpec kPages[] = {
    {"bsRibbonPage1", "TS_main", 401, "Measurement"}, {"bsRibbonPage2", "TS_pipe", 402, "Pipe"},
    {"bsRibbonPage3", "TS_multi", 403, "Compare"},    {"bsRibbonPage4", "TS_protocol", 404, "Protocol"},
    {"bsRibbonPage5", "TS_config", 405, "Settings"}};

}  // namespace

void TForm1::build_window() {
  auto* central = new QWidget(this);
  central->setObjectName("central");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bsRibbon1 = new Ribbon(central);
  bsSkinPageControl1 = new QStackedWidget(central);
  bsSkinPageControl1->setObjectName("bsSkinPageControl1");
  layout->addWidget(bsRibbon1);
  layout->addWidget(bsSkinPageControl1, 1);
  setCentralWidget(central);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    bsRibbon1->add_page(kPages[i].ribbon_name, kPages[i].tag, kPages[i].caption);
    pages[i] = new QWidget(bsSkinPageControl1);
    pages[i]->setObjectName(kPages[i].host_name);
    bsSkinPageControl1->addWidget(pages[i]);
  }
  bsRibbon1->set_tab_visible(2, false);  // the multi page's tab is hidden in this version
  build_ribbon();
  build_measurement_page();
  build_config_page();
  install_pages(*this);
  connect(bsRibbon1, &Ribbon::page_changed, this, &TForm1::bsRibbon1ChangePage);
}

void TForm1::build_ribbon() {
  QMenu* menu = bsRibbon1->application_menu();
  const auto item = [menu](const char* name, int tag, const char* caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setProperty("tag", tag);
    QObject::connect(a, &QAction::triggered, handler);
    return a;
  };
  item("bsAppMenu1Items0", 417, "Open", [this] { open_correlation_command(*this, false); });
  item("bsAppMenu1Items1", 418, "Save", [this] { save_correlation_command(*this); });
  menu->addSeparator();
  item("bsAppMenu1Items3", 421, "Help", [this] { show_help(); });
  menu->addSeparator();
  item("bsAppMenu1Items5", 422, "Exit", [this] { close_queued(); });
  build_measurement_ribbon();

  RibbonPage* pipe = bsRibbon1->page(1);
  pipe->add_button("bsSkinButtonLabel17", 425, "Add section", std_icon(QStyle::SP_ArrowUp));
  pipe->add_button("bsSkinButtonLabel19", 426, "Remove section", std_icon(QStyle::SP_ArrowDown));
  pipe->add_button("bsSkinButtonLabel18", 429, "Material table", std_icon(QStyle::SP_FileDialogListView));
  pipe->finish();
  bsRibbon1->page(2)->finish();
  // The protocol page's row (sketch commands, GPS, comment template) is put in by install_pages.
  RibbonPage* config = bsRibbon1->page(4);
  config->add_button("bsSkinButtonLabel15", 421, "Help", std_icon(QStyle::SP_DialogHelpButton));
  config->finish();
  connect(bsRibbon1->findChild<QToolButton*>("bsSkinButtonLabel15"), &QToolButton::clicked, this,
          &TForm1::show_help);
}

// Exit asks whether to save: the question comes from the event loop, so the button's action
// (a click, a key or a screen reader's "press") returns at once and the question can be
// answered by the same means.
void TForm1::close_queued() {
  QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TForm1::build_measurement_ribbon() {
  RibbonPage* p = bsRibbon1->page(0);
  const auto button = [this, p](const char* name, int tag, const char* caption, QStyle::StandardPixmap icon,
                                auto handler) {
    QToolButton* b = p->add_button(name, tag, caption, std_icon(icon));
    connect(b, &QToolButton::clicked, this, handler);
    return b;
  };
  button("bsSkinButtonLabel3", 410, "Correlation", QStyle::SP_MediaPlay, [this] { correlation_clicked(false); });
  button("bsSkinButtonLabel2", 411, "3D correlation", QStyle::SP_MediaSeekForward,
         [this] { correlation_clicked(true); });
  button("bsSkinButtonLabel6", 412, "Stop", QStyle::SP_MediaStop, [this] { engine().stop_corr(); });
  button("bsSkinButtonLabel5", 413, "Reset", QStyle::SP_BrowserReload, [this] { engine().reset_all(); });
  button("bsSkinButtonLabel7", 414, "Play", QStyle::SP_MediaVolume, [this] { engine().play_audio_button(); });
  p->add_separator();
  button("bsSkinButtonLabel8", 415, "Filter analysis", QStyle::SP_FileDialogContentsView,
         [this] { analysis_clicked(); });
  button("bsSkinButtonLabel11", 416, "Statistics", QStyle::SP_FileDialogInfoView, [this] { statistics_clicked(); });
  button("bsSkinButtonLabel10", 339, "Measure velocity", QStyle::SP_ArrowForward, [this] { velocity_clicked(); });
  button("bsSkinButtonLabel9", 340, "Zoom", QStyle::SP_FileDialogDetailedView, [this] { zoom_clicked(); });
  button("bsSkinButtonLabel12", 341, "Zoom pipe", QStyle::SP_TitleBarMaxButton, [this] { zoom_pipe_clicked(); });
  p->add_separator();
  button("bsSkinButtonLabel14", 417, "Open", QStyle::SP_DialogOpenButton,
         [this] { open_correlation_command(*this, true); });
  button("bsSkinButtonLabel13", 418, "Save", QStyle::SP_DialogSaveButton, [this] { save_correlation_command(*this); });
  button("bsSkinButtonLabel16", 419, "Report", QStyle::SP_FileDialogStart, [this] { print_command(*this); });
  p->add_separator();
  bsSkinRadioGroup2 = new RadioGroup("bsSkinRadioGroup2", 457, Qt::Vertical, p);
  bsSkinRadioGroup2->set_items({"3D", "2D"});
  connect(bsSkinRadioGroup2, &RadioGroup::clicked, this, [this](int item) { state_->corr().history_view = item; });
  p->add_widget(bsSkinRadioGroup2);
  p->add_separator();
  button("bsSkinButtonLabel4", 422, "Exit", QStyle::SP_DialogCloseButton, [this] { close_queued(); });
  p->finish();
}

}  // namespace tessaran
