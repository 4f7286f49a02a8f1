#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QSplitter>
#include <QComboBox>
#include <QLineEdit>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "base/Utools.h"
#include "app/dialogs/Uinput.h"
#include "app/dialogs/Uyesnoform.h"
#include "app/language.h"
#include "app/measurement_pictures.h"
#include "app/pages.h"
#include "app/qt_pipe_dialogs.h"
#include "app/qt_runtime.h"
#include "app/ribbon.h"
#include "app/skins.h"
#include "audio/sound_card.h"
#include "files/folders.h"
#include "files/settings.h"
#include "pipe/material_table.h"
#include "state/program_state.h"

namespace tessaran {

TForm1::TForm1(const WindowSetup& setup, QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form1");
  fixed_work_area_ = setup.work_area;
  simulated_ = setup.simulated;
  install_accessible_roles();
  FormCreate(setup);
}

TForm1::~TForm1() {
  // The engine stops its audio components before the window's widgets go.
  if (state_) engine().stop_corr();
  state_.reset();
}

MeasurementEngine& TForm1::engine() { return state_->engine(); }

PipeDialogs& TForm1::pipe_dialogs() { return *pipe_dialogs_; }

QRect TForm1::work_area() const {
  if (!fixed_work_area_.isEmpty()) return fixed_work_area_;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

void TForm1::FormCreate(const WindowSetup& setup) {
  setWindowTitle("TessaranPC");
  AppFolders folders;
  if (setup.docs_dir.empty()) {
    folders = setup_folders(setup.program_folder);
  } else {
    folders = folder_names(setup.docs_dir, setup.program_folder);
    setup_folders(folders);
  }
  log_step("setup_folders");
  if (setup.main_thread != nullptr) {
    main_thread_ = setup.main_thread;
  } else {
    own_main_thread_ = std::make_unique<QtMainThread>();
    main_thread_ = own_main_thread_.get();
  }
  timer1_ = new QtCycleTimer(setup.timer_interval, this);
  state_ = std::make_unique<ProgramState>(
      ProgramSetup{setup.platform, *main_thread_, *this, *timer1_, folders.temp_folder, setup.now});
  timer1_->set_tick([this] { engine().Timer1Timer(); });
  state_->folders() = folders;
  first_layout_ = true;
  had_settings_ = std::filesystem::exists(settings_file(state_->folders()));
  const IniGlobals globals = load_ini(state_->folders(), state_->settings());
  state_->signal().sample_rate = globals.sample_rate;
  state_->views().show_time = globals.show_time;
  log_step("load_ini");
  state_->lang().load_language(state_->folders().config_folder, state_->settings().language);
  load_colortable_ini(state_->colours(), state_->folders().config_folder);
  pipe_dialogs_ = std::make_unique<QtPipeDialogs>(
      this, [this] { return yes_no_.data(); }, [this] { return input_.data(); }, message_texts_);
  build_window();
  windows_.prepend(this);
  apply_language();
  log_step("load_language");
  show_page(0);
  check_updates();
  bsSkinEdit2->setText(QString::fromStdString(state_->settings().label));
  load_logo();
  delete_temp_pictures(state_->folders());
  format_TS_main();
  log_step("format_TS_main");
  choose_sound_card();
  offer_recovered_recording();
  bsSkinComboBox7->setCurrentIndex(state_->settings().skin_index);
}

// The card the settings name, found by its name so that plugging cards in another order keeps
// the sensors on their card; the default device when the name is empty or gone.
void TForm1::choose_sound_card() {
  const int device = capture_device_by_name(engine().Audio1().platform(), state_->settings().sound_card);
  engine().Audio1().SetAudioDeviceID(device);
  engine().StockAudioRecorder1().SetAudioDeviceID(device);
}

// A recording that a crash or a power cut left behind is repaired and offered for playing and
// saving, with a note in the status bar.
void TForm1::offer_recovered_recording() {
  const std::optional<RecoveredRecording> rec = engine().recover_recording();
  if (!rec) return;
  update_main_buttons();
  show_status(lang_qstr(state_->lang(), 642) + QString(" %1 s").arg(rec->seconds, 0, 'f', 1));
}

// Every control of the measurement page must fit: the row above the spectrum sets the width,
// the ribbon, the smallest bands and the pipe panel the height.
QSize TForm1::minimum_window_size() const {
  const int row = CB_interval->geometry().right() + 20;
  const int ribbon = bsRibbon1->sizeHint().height();
  return QSize(std::max({row, bsRibbon1->minimumSizeHint().width(), 800}),
               ribbon + 50 + 110 + 110 + Panel14->height() + 2 * splitter->handleWidth());
}

// The window opens where it was closed; the first time over the screen's whole work area,
// maximized where a window manager takes that wish (and sized to the work area where none does).
void TForm1::show_placed() {
  const QRect area = work_area();
  setMinimumSize(minimum_window_size().boundedTo(area.size()));
  int left = 0, top = 0, width = 0, height = 0, maximized = 1;
  const QStringList parts = QString::fromStdString(state_->settings().window).split(',');
  const bool stored = parts.size() == 5;
  if (stored) {
    left = parts[0].toInt();
    top = parts[1].toInt();
    width = parts[2].toInt();
    height = parts[3].toInt();
    maximized = parts[4].toInt();
  }
  const QRect place(left, top, width, height);
  if (stored && width > 0 && height > 0 && area.intersects(place)) {
    setGeometry(place);
  } else {
    setGeometry(area);
    maximized = 1;
  }
  if (maximized != 0) {
    showMaximized();
  } else {
    show();
  }
}

std::string TForm1::placement() const {
  const QRect r = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  return QString("%1,%2,%3,%4,%5")
      .arg(r.left())
      .arg(r.top())
      .arg(r.width())
      .arg(r.height())
      .arg(isMaximized() ? 1 : 0)
      .toStdString();
}

void TForm1::set_dialogs(TYesNoForm* yes_no, TF_input* input) {
  yes_no_ = yes_no;
  input_ = input;
}

void TForm1::startbild_confirmed() {
  log_step("startbild_ok");
  MaterialFiles files{state_->folders().config_folder, state_->settings().language, state_->settings().m_unit};
  try {
    load_pipetable_ini(state_->materials(), files);
  } catch (const std::exception& e) {
    show_status(QString::fromStdString(e.what()), true);
  }
  format_TS_main();
  apply_language();
  bsSkinComboBox7Change(state_->settings().skin_index);
  install_pages_after_start(*this);
  // The simulated sensors come with their pipe: the Pipe page shows it from the start, so a
  // visit there keeps it instead of putting the page's default pipe in its place.
  if (simulated_ && !state_->pipe().pipe_valid) use_simulation_pipe();
}

void TForm1::apply_language() {
  message_texts_ = tessaran::apply_language(windows_, state_->lang());
  if (pictures_) set_accessible_names();
}

void TForm1::set_status_bar(QColor back, QColor front, const QString& text) {
  QFont f = StaticText1->font();
  f.setPointSize(back == QColor(255, 0, 0) ? 10 : 8);
  StaticText1->setFont(f);
  StaticText1->setFixedHeight(21);
  StaticText1->setStyleSheet(QString("background-color: %1; color: %2; padding-left: 4px;").arg(back.name(), front.name()));
  StaticText1->setText(text);
  StaticText1->setAccessibleName(lang_qstr(state_->lang(), kTextStatus) + ": " + text);
  StaticText1->show();
  StaticText1->raise();
}

void TForm1::reset_status_bar() {
  StaticText1->hide();
  StaticText1->clear();
}

void TForm1::show_status(const QString& text, bool error) {
  if (error) {
    set_status_bar(QColor(255, 0, 0), Qt::white, text);
    return;
  }
  const ColourTable& c = state_->colours();
  set_status_bar(QColor(red_of(c.panels_back), green_of(c.panels_back), blue_of(c.panels_back)),
                 QColor(red_of(c.text), green_of(c.text), blue_of(c.text)), text);
}

void TForm1::set_caption(const QString& text) { setWindowTitle(text); }

void TForm1::show_page(int index) {
  if (index < 0 || index >= bsRibbon1->count()) return;
  if (bsRibbon1->current() == index) {
    bsRibbon1ChangePage(index);
  } else {
    bsRibbon1->set_current(index);  // runs bsRibbon1ChangePage
  }
}

void TForm1::bsRibbon1ChangePage(int index) {
  bsSkinPageControl1->setCurrentIndex(index);
  engine().stop_corr();  // any page change stops a running measurement
  pages_page_changed(*this, index);
  if (index == 0) {
    state_->corr().multi_slot = 0;
    back_from_table();
  }
  last_page_ = index;
}

void TForm1::back_from_table() {
  // Coming back from the pipe page applies the pipe and zooms to it: the pipe page does that
  // through the Shell (its page-leave hook), so here only the redraw of the result remains.
  state_->signal().status_message.clear();
  if (state_->signal().data_valid) redraw_measurement();
}

void TForm1::stop_measurement() { engine().stop_corr(); }

void TForm1::show_help() {
  const std::filesystem::path folder = state_->folders().program_folder / "manuals";
  std::filesystem::path manual = folder / (state_->settings().language + ".pdf");
  if (!std::filesystem::exists(manual)) manual = folder / "english.pdf";
  if (!std::filesystem::exists(manual)) {
    show_notice(this, message_texts_,
                lang_qstr(state_->lang(), 502).arg(QString::fromStdString(folder.string())));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual.string()))))
    show_notice(this, message_texts_, lang_qstr(state_->lang(), 503).arg(QString::fromStdString(manual.string())));
}

void TForm1::check_updates() {
  // A first start has nothing to update: the settings are of this version from now on.
  if (!had_settings_) {
    state_->settings().version = std::string(kProgramVersion);
    return;
  }
  tessaran::check_updates(
      state_->folders(), state_->settings(), state_->signal().sample_rate,
      [this](std::string_view) {
        return show_message_box(this, message_texts_, QMessageBox::Information,
                                lang_qstr(state_->lang(), kTextUpdate), QMessageBox::Ok) == QMessageBox::Ok;
      },
      [](bool busy) {
        if (busy) {
          QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
          QApplication::restoreOverrideCursor();
        }
      });
}

bool TForm1::FormClose() {
  if (state_->signal().data_valid) {
    const QString question = lang_qstr(state_->lang(), 310) + "?";
    if (ask_yes_no_box(this, message_texts_, question) && !save_correlation_from_close(*this)) return false;
  }
  engine().stop_corr();
  if (isVisible()) state_->settings().window = placement();
  form_close_files(state_->folders(), state_->settings(), state_->signal().sample_rate);
  return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Alt+F3 brings back the first ribbon tab; no other key is the window's.
  if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::AltModifier) {
    bsRibbon1->set_tab_visible(0, true);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm1::bsSkinComboBox7Change(int index) {
  if (index < 0) return;
  if (index != skin_in_use_) {
    apply_skin(index);
    skin_in_use_ = index;
  }
  state_->settings().skin_index = index;
}

}  // namespace tessaran
