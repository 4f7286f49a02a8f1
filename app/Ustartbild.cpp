#include "app/Ustartbild.h"

#include "app/language.h"
#include "audio/sim/sim_platform.h"
#include "audio/sound_card.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace tessaran {

MixerError::MixerError(int code)
    : std::runtime_error("Mixer Error " + std::to_string(code)), code_(code) {}

void CheckMMResult(int value) {
  if (value != 0) throw MixerError(value);
}

SoundcardInfo probe_soundcard(AudioPlatform& platform) {
  std::unique_ptr<MixerDevice> mixer;
  CheckMMResult(static_cast<int>(platform.mixer_open(0, {}, mixer)));
  SoundcardInfo info;
  MIXERCAPS caps;
  if (platform.mixer_caps(0, caps) != 0) return info;  // errors here are ignored
  const std::string name = caps.szPname.substr(0, 32);
  info.usb = name.find("USB") != std::string::npos;
  info.line = std::to_string(platform.mixer_count()) + ", " + name;
  return info;
}

namespace {

// The OK / not-OK indicator: a filled lamp with a tick or a cross.
QPixmap indicator(bool ok) {
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(ok ? QColor(30, 150, 60) : QColor(200, 40, 40));
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 36, 36);
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  if (ok) {
    p.drawPolyline(QPolygon({QPoint(11, 21), QPoint(18, 28), QPoint(30, 13)}));
  } else {
    p.drawLine(13, 13, 27, 27);
    p.drawLine(27, 13, 13, 27);
  }
  return pm;
}

}  // namespace

Tstartbild::Tstartbild(AudioPlatform& platform, LanguageTable& lang, AppSettings& settings,
                       std::filesystem::path config_folder, QWidget* parent)
    : QDialog(parent), platform_(platform), lang_(lang), settings_(settings),
      config_folder_(std::move(config_folder)) {
  setObjectName("startbild");
  setWindowTitle("TessaranPC");
  move(30, 30);
  bsSkinStdLabel1 = new QLabel("TessaranPC, V 3.33", this);
  bsSkinStdLabel1->setObjectName("bsSkinStdLabel1");
  QFont title = bsSkinStdLabel1->font();
  title.setPointSize(title.pointSize() + 6);
  title.setBold(true);
  bsSkinStdLabel1->setFont(title);
  auto* language = new QLabel("Language", this);
  language->setObjectName("L_language");
  language->setProperty("tag", 460);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  auto* sound = new QLabel("Sound card", this);
  sound->setObjectName("L_soundcard");
  sound->setProperty("tag", 461);
  IM_ok = new QLabel(this);
  IM_ok->setObjectName("IM_ok");
  IM_ok->setPixmap(indicator(true));
  IM_nok = new QLabel(this);
  IM_nok->setObjectName("IM_nok");
  IM_nok->setPixmap(indicator(false));
  IM_ok->hide();
  IM_nok->hide();
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  bsSkinButtonLabel1 = new QPushButton("OK", this);
  bsSkinButtonLabel1->setObjectName("bsSkinButtonLabel1");
  bsSkinButtonLabel1->setProperty("tag", 45);
  bsSkinButtonLabel1->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(bsSkinStdLabel1, 0, 0, 1, 3);
  grid->addWidget(language, 1, 0);
  grid->addWidget(ComboBox1, 1, 1, 1, 2);
  grid->addWidget(sound, 2, 0);
  grid->addWidget(IM_ok, 2, 1);
  grid->addWidget(IM_nok, 2, 1);
  grid->addWidget(Label1, 2, 2);
  grid->addWidget(bsSkinButtonLabel1, 3, 2, Qt::AlignRight);
  grid->setColumnStretch(2, 1);
  setMinimumWidth(420);

  sprachfiles();
  connect(ComboBox1, &QComboBox::activated, this, &Tstartbild::ComboBox1Change);
  connect(bsSkinButtonLabel1, &QPushButton::clicked, this, &QDialog::accept);
  // Escape and the close box answer the window as OK does: the main window needs the chosen
  // language's material table, texts and skin whichever way the window was left.
  connect(this, &QDialog::finished, this, [this] { emit confirmed(); });
}

void Tstartbild::check_soundcard() {
  const SoundcardInfo info = probe_soundcard(platform_);
  if (info.line.empty()) return;  // capabilities unreadable: the design state stays
  // The picture and the line speak of the card the settings choose (by its name), where it is
  // present; otherwise of the mixer's own product.
  const SoundCardCheck card =
      tessaran::check_soundcard(platform_, capture_device_by_name(platform_, settings_.sound_card));
  const bool chosen = card.result == MMSYSERR_NOERROR && !card.label.empty();
  const std::string line = chosen ? card.label : info.line;
  // The simulated sensors work wherever the program runs: they pass the check, and when they
  // are the only device the window says that no sound card is there.
  const bool simulated = (chosen ? card.product : line).find(kSimDeviceName) != std::string::npos;
  const bool ok = simulated || (chosen ? card.usb : info.usb);
  IM_ok->setVisible(ok);
  IM_nok->setVisible(!ok);
  QString text = QString::fromStdString(line);
  if (simulated && platform_.mixer_count() <= 1)
    text += "\n" + QString::fromStdString(lang_.lang_str(kTextSimulatedNoCard));
  Label1->setText(text);
  const QString check = QString::fromStdString(lang_.lang_str(kTextSoundCardCheck)) + ": " +
                        QString::fromStdString(lang_.lang_str(ok ? kTextPassed : kTextFailed));
  for (QLabel* lamp : {IM_ok, IM_nok}) {
    lamp->setAccessibleName(check);
    lamp->setAccessibleDescription(text);
  }
}

void Tstartbild::sprachfiles() {
  ComboBox1->clear();
  for (const std::string& item : tessaran::sprachfiles(config_folder_, settings_.language))
    ComboBox1->addItem(QString::fromStdString(item));
  ComboBox1->setCurrentIndex(0);
}

void Tstartbild::ComboBox1Change(int index) {
  if (index < 0) return;
  settings_.language = ComboBox1->itemText(index).toStdString();
  lang_.load_language(config_folder_, settings_.language);
}

}  // namespace tessaran
