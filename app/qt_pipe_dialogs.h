#pragma once
// The core's pipe dialogs shown with the program's own windows: TYesNoForm for questions,
// TF_input for numbers, the toolkit's text box for free texts, a message box for notices.
#include <functional>

#include "app/language.h"
#include "pipe/sections.h"

class QWidget;

namespace tessaran {

class TF_input;
class TYesNoForm;

class QtPipeDialogs final : public PipeDialogs {
 public:
  QtPipeDialogs(QWidget* parent, std::function<TYesNoForm*()> yes_no, std::function<TF_input*()> input,
                const MessageTexts& texts);
  std::string input_box(const std::string& caption, const std::string& prompt,
                        const std::string& default_text) override;
  std::optional<std::string> get_input(const std::string& label, const std::string& value,
                                       const std::string& format) override;
  YesNoAnswer ask_yes_no(const YesNoQuestion& question) override;
  void show_message(const std::string& text) override;

 private:
  QWidget* parent_;
  std::function<TYesNoForm*()> yes_no_;
  std::function<TF_input*()> input_;
  const MessageTexts& texts_;
};

}  // namespace tessaran
