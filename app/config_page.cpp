// The configuration page: the label for the report, the logo, the unit system, the skin, the
// continuous recording and the reset of the configuration and picture folders.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "app/dialogs/Uyesnoform.h"
#include "app/main_window.h"
#include "app/pages.h"
#include "app/radio_group.h"
#include "app/skins.h"
#include "files/settings.h"
#include "pipe/units.h"
#include "state/program_state.h"

namespace tessaran {

namespace {
// Text number that the check box carries in its "tag" property; the literal caption given at
// creation is its starting text.
constexpr int kTextContinuousRecording = 650;

// The parent owns the label, so no caller deletes it. The object name lets findChild reach it, and
// the text passed in shows until another is set.
QLabel* caption(QWidget* parent, const char* name, int tag, const char* text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setProperty("tag", tag);
  return l;
}
}  // namespace

// Creates the widgets, connects them, then loads the stored settings, in that order. It must run
// before fill_logo_list and load_logo, which use the widgets without a null check. The label text,
// the current skin and the logo picture are not filled in here.
void TForm1::build_config_page() {
  QWidget* page = pages[4];
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setHorizontalSpacing(16);
  grid->addWidget(caption(page, "L_label", 450, "Label"), 0, 0);
  bsSkinEdit2 = new QLineEdit(page);
  bsSkinEdit2->setObjectName("bsSkinEdit2");
  grid->addWidget(bsSkinEdit2, 0, 1);
  grid->addWidget(caption(page, "L_logo", 451, "Logo"), 1, 0, Qt::AlignTop);
  bsSkinFileListBox1 = new QListWidget(page);
  bsSkinFileListBox1->setObjectName("bsSkinFileListBox1");
  bsSkinFileListBox1->setMaximumHeight(160);
  grid->addWidget(bsSkinFileListBox1, 1, 1);
  Image19 = new QLabel(page);
  Image19->setObjectName("Image19");
  Image19->setFixedSize(200, 120);
  Image19->setAlignment(Qt::AlignCenter);
  grid->addWidget(Image19, 1, 2);
  bsSkinRadioGroup1 = new RadioGroup("bsSkinRadioGroup1", 452, Qt::Horizontal, page);
  bsSkinRadioGroup1->set_items({"Metric", "Imperial"});
  grid->addWidget(bsSkinRadioGroup1, 2, 0, 1, 2);
  grid->addWidget(caption(page, "L_skin", 455, "Skin"), 3, 0);
  bsSkinComboBox7 = new QComboBox(page);
  bsSkinComboBox7->setObjectName("bsSkinComboBox7");
  bsSkinComboBox7->addItems(skin_names());
  grid->addWidget(bsSkinComboBox7, 3, 1);
  bsSkinButton7 = new QToolButton(page);
  bsSkinButton7->setObjectName("bsSkinButton7");
  bsSkinButton7->setProperty("tag", 456);
  bsSkinButton7->setText("Reset folders");
  grid->addWidget(bsSkinButton7, 4, 0, 1, 2, Qt::AlignLeft);
  auto* continuous = new QCheckBox("Continuous recording", page);
  continuous->setObjectName("CB_continuous");
  continuous->setProperty("tag", kTextContinuousRecording);
  grid->addWidget(continuous, 5, 0, 1, 2);
  grid->addWidget(caption(page, "L_velocity_uncertainty", kTextVelocityUncertainty, "Velocity uncertainty (%)"), 6, 0);
  auto* uncertainty = new QSpinBox(page);
  uncertainty->setObjectName("SE_velocity_uncertainty");
  uncertainty->setRange(0, 50);
  grid->addWidget(uncertainty, 6, 1, Qt::AlignLeft);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(7, 1);

  // textEdited comes from typing only, so filling the field with setText does not write back to
  // the settings.
  connect(bsSkinEdit2, &QLineEdit::textEdited, this, &TForm1::bsSkinEdit2Change);
  // Both signals lead to one handler. A double click runs it more than once, which merely stores
  // the same name and loads the same picture again.
  connect(bsSkinFileListBox1, &QListWidget::itemClicked, this, [this] { bsSkinFileListBox1Click(); });
  connect(bsSkinFileListBox1, &QListWidget::itemDoubleClicked, this, [this] { bsSkinFileListBox1Click(); });
  connect(bsSkinRadioGroup1, &RadioGroup::clicked, this, &TForm1::bsSkinRadioGroup1Click);
  connect(bsSkinComboBox7, &QComboBox::activated, this, &TForm1::bsSkinComboBox7Change);
  connect(bsSkinButton7, &QToolButton::clicked, this, &TForm1::bsSkinButton7Click);
  // Taken over by the next start of a measurement.
  connect(continuous, &QCheckBox::toggled, this, [this](bool on) {
    state_->settings().continuous_recording = on;
    engine().set_continuous_recording(on);
  });
  // The distances and the end zone follow at once.
  connect(uncertainty, &QSpinBox::valueChanged, this, [this](int percent) {
    // The settings keep whole percent while the engine takes a fraction: 5 becomes 0.05. The
    // engine must have the new value before the redraw.
    state_->settings().velocity_uncertainty = percent;
    engine().set_velocity_uncertainty(percent / 100.0);
    redraw_measurement();
  });
  bsSkinRadioGroup1->set_item_index(state_->settings().m_unit);
  // A new check box is off, so a stored false changes nothing and emits no toggled. The explicit
  // engine call below covers that case.
  continuous->setChecked(state_->settings().continuous_recording);
  engine().set_continuous_recording(state_->settings().continuous_recording);
  // A stored value above 0 fires the handler above, so redraw_measurement already runs during the
  // build. The spin box also limits the value: a stored 60 becomes 50, the handler writes 50 back
  // to the settings, and the next line passes 0.5. A stored 0 emits nothing, so only the next line
  // hands it over.
  uncertainty->setValue(state_->settings().velocity_uncertainty);
  engine().set_velocity_uncertainty(state_->settings().velocity_uncertainty / 100.0);
  fill_logo_list();
}

// The logos offered are the pictures of the pictures folder: a Linux program's working folder
// is wherever it was started from, so the folder the program keeps its pictures in is used.
void TForm1::fill_logo_list() {
  // Clearing first keeps a refill, as after a folder reset, from listing names twice. It also
  // drops the selection, while the logo in the settings stays.
  bsSkinFileListBox1->clear();
  const QDir dir(QString::fromStdString(state_->folders().pics_folder.string()));
  // Bare file names, sorted; load_logo puts the folder in front again. A folder that does not
  // exist gives an empty list.
  bsSkinFileListBox1->addItems(
      dir.entryList({"*.bmp", "*.gif", "*.jpg", "*.png", "*.BMP", "*.GIF", "*.JPG", "*.PNG"}, QDir::Files, QDir::Name));
}

void TForm1::load_logo() {
  const std::string& logo = state_->settings().logo;
  // Cleared before the checks, so an empty name, an absent file or an unreadable picture leaves
  // the field blank instead of showing the previous logo.
  Image19->clear();
  if (logo.empty()) return;
  const std::filesystem::path file = state_->folders().pics_folder / logo;
  QPixmap pm;
  if (!std::filesystem::exists(file) || !pm.load(QString::fromStdString(file.string()))) return;
  // Fits the picture into the fixed 200 x 120 field without distorting it: 400 x 300 becomes 160 x
  // 120, and a small 50 x 30 is enlarged to 200 x 120.
  Image19->setPixmap(pm.scaled(Image19->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TForm1::bsSkinEdit2Change(const QString& text) { state_->settings().label = text.toStdString(); }

void TForm1::bsSkinFileListBox1Click() {
  const QListWidgetItem* item = bsSkinFileListBox1->currentItem();
  // Without a current row the stored logo stays as it is.
  if (item == nullptr) return;
  state_->settings().logo = item->text().toStdString();
  load_logo();
}

void TForm1::bsSkinRadioGroup1Click(int item) {
  // The button's index is itself the stored unit, 0 for Metric and 1 for Imperial, so the order
  // given to set_items must not change. It is stored first because show_distances reads it from
  // the settings.
  state_->settings().m_unit = item;
  units_changed(*this);
  show_distances();
}

void TForm1::bsSkinButton7Click() {
  if (yes_no_ == nullptr) return;
  const LanguageTable& lang = state_->lang();
  // The question window is reused, so the text field and both captions are set anew for each
  // question.
  yes_no_->Edit1->hide();
  yes_no_->Label1->setText(lang_qstr(lang, 93) + "\n" + lang_qstr(lang, 94));
  yes_no_->Button1->setText(lang_qstr(lang, 49));
  yes_no_->Button2->setText(lang_qstr(lang, 50));
  // Only Button1 ends with 6. Button2 (7) and any other way of closing (2) leave the folders
  // untouched.
  if (yes_no_->exec() != 6) return;
  reset_folders(state_->folders(), state_->settings(), state_->signal().sample_rate);
  // The reset concerns the picture folder too, so the list is read again.
  fill_logo_list();
}

}  // namespace tessaran
