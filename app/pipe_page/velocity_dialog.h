#pragma once
// The hand-velocity dialog of the pipe page: the number input in "integer" mode with the
// velocity calculator below it, whose result can be taken over into the field. The page's
// dialogs hand every other question to the program's own windows.
#include <QDialog>
#include <optional>
#include <string>

#include "lang/Usprache.h"
#include "pipe/sections.h"

class QLineEdit;
class QLabel;

namespace tessaran {

class VelocityCalculatorPanel;

class VelocityDialog : public QDialog {
  Q_OBJECT
 public:
  VelocityDialog(const LanguageTable& lang, int m_unit, QWidget* parent = nullptr);
  void set_question(const QString& label, const QString& value);
  QString value() const;
  VelocityCalculatorPanel* calculator() const { return calculator_; }

 private:
  QLabel* label_ = nullptr;
  QLineEdit* edit_ = nullptr;
  VelocityCalculatorPanel* calculator_ = nullptr;
};

// PipeDialogs of the pipe page: get_input in "integer" mode (the velocity of a section) shows
// the VelocityDialog, everything else goes to the program's dialogs.
class PageDialogs : public PipeDialogs {
 public:
  PageDialogs(PipeDialogs& inner, const LanguageTable& lang, const int& m_unit, QWidget* parent)
      : inner_(inner), lang_(lang), m_unit_(m_unit), parent_(parent) {}

  std::string input_box(const std::string& caption, const std::string& prompt,
                        const std::string& default_text) override {
    return inner_.input_box(caption, prompt, default_text);
  }
  std::optional<std::string> get_input(const std::string& label, const std::string& value,
                                       const std::string& format) override;
  YesNoAnswer ask_yes_no(const YesNoQuestion& question) override { return inner_.ask_yes_no(question); }
  void show_message(const std::string& text) override { inner_.show_message(text); }

 private:
  PipeDialogs& inner_;
  const LanguageTable& lang_;
  const int& m_unit_;
  QWidget* parent_;
};

}  // namespace tessaran
