#include "app/qt_pipe_dialogs.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/Uinput.h"
#include "app/dialogs/Uyesnoform.h"

namespace tessaran {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QtPipeDialogs::QtPipeDialogs(QWidget* parent, std::function<TYesNoForm*()> yes_no,
                             std::function<TF_input*()> input, const MessageTexts& texts)
    : parent_(parent), yes_no_(std::move(yes_no)), input_(std::move(input)), texts_(texts) {}

std::string QtPipeDialogs::input_box(const std::string& caption, const std::string& prompt,
                                     const std::string& default_text) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, q(caption), q(prompt), QLineEdit::Normal, q(default_text), &ok);
  return ok ? text.toStdString() : default_text;
}

std::optional<std::string> QtPipeDialogs::get_input(const std::string& label, const std::string& value,
                                                    const std::string& format) {
  TF_input* form = input_();
  if (form == nullptr) return std::nullopt;
  if (!tessaran::get_input(*form, q(label), q(value), q(format))) return std::nullopt;
  return form->input_text.toStdString();
}

YesNoAnswer QtPipeDialogs::ask_yes_no(const YesNoQuestion& question) {
  TYesNoForm* form = yes_no_();
  if (form == nullptr) return {};
  form->Label1->setText(q(question.label));
  form->Edit1->setVisible(question.edit_visible);
  form->Edit1->setText(q(question.edit_text));
  // A caption stays until the next caller sets one.
  if (!question.button1.empty()) form->Button1->setText(q(question.button1));
  if (!question.button2.empty()) form->Button2->setText(q(question.button2));
  YesNoAnswer answer;
  answer.modal_result = form->exec();
  answer.edit_text = form->Edit1->text().toStdString();
  return answer;
}

void QtPipeDialogs::show_message(const std::string& text) { show_notice(parent_, texts_, q(text)); }

}  // namespace tessaran
