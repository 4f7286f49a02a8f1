#pragma once
// The start window: language choice and the sound-card check. Its OK hands over to the main
// window (material table, layout, texts, skin), which connects to `confirmed`.
#include <QDialog>
#include <stdexcept>
#include <string>

#include "lang/Usprache.h"
#include "audio/platform/audio_platform.h"
#include "files/settings.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tessaran {

// Opening mixer device 0 failed: "Mixer Error %d" with the result code.
class MixerError : public std::runtime_error {
 public:
  explicit MixerError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// Throws MixerError for a result other than 0.
void CheckMMResult(int value);

// What the check found: the indicator and the line "<mixer count>, <product name>".
struct SoundcardInfo {
  bool usb = false;
  std::string line;
};
// Opens mixer device 0 (MixerError when that fails), then reads its capabilities; errors there
// leave the info empty (nullopt-like: line empty).
SoundcardInfo probe_soundcard(AudioPlatform& platform);

class Tstartbild : public QDialog {
  Q_OBJECT
 public:
  // Builds the window and fills the language list; the check runs in check_soundcard.
  Tstartbild(AudioPlatform& platform, LanguageTable& lang, AppSettings& settings,
             std::filesystem::path config_folder, QWidget* parent = nullptr);

  // MixerError when mixer device 0 cannot be opened; the window must then not be shown.
  void check_soundcard();

  QLabel* bsSkinStdLabel1;
  QComboBox* ComboBox1;
  QLabel* IM_ok;
  QLabel* IM_nok;
  QLabel* Label1;
  QPushButton* bsSkinButtonLabel1;

 signals:
  // The window has closed (OK, Escape or the close box); the main window runs its part of the
  // start.
  void confirmed();

 private:
  void sprachfiles();
  void ComboBox1Change(int index);

  AudioPlatform& platform_;
  LanguageTable& lang_;
  AppSettings& settings_;
  std::filesystem::path config_folder_;
};

}  // namespace tessaran
