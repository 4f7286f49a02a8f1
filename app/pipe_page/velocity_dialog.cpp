/*
 * Asks for a whole-number velocity, typed directly or worked out by the built-in calculator.
 * PageDialogs::get_input opens the dialog for "integer" questions and passes other formats to the
 * wrapped dialogs, so callers use one interface for both.
 */
#include "app/pipe_page/velocity_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/pipe_page/velocity_calculator_panel.h"

namespace tessaran {

VelocityDialog::VelocityDialog(const LanguageTable& lang, int m_unit, QWidget* parent) : QDialog(parent) {
  setObjectName("F_velocity");
  setWindowTitle(QString::fromStdString(lang.lang_str(485)));
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setObjectName("L_velocity_input");
  edit_ = new QLineEdit(this);
  edit_->setObjectName("E_velocity_input");
  // "integer" mode: digits only, as the number input window accepts them.
  edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), edit_));
  calculator_ = new VelocityCalculatorPanel(lang, m_unit, this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("BB_velocity");
  // An empty language entry leaves the button with Qt's own standard text.
  if (!lang.lang_str(45).empty()) buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(lang.lang_str(45)));
  if (!lang.lang_str(57).empty())
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(lang.lang_str(57)));
  layout->addWidget(label_);
  layout->addWidget(edit_);
  layout->addWidget(calculator_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Taking over only fills the field; the operator can still change the number, and it counts only
  // after OK.
  connect(calculator_, &VelocityCalculatorPanel::take_over, this,
          [this](int v) { edit_->setText(QString::number(v)); });
}

// The proposed value is selected and focused, so the first digit typed replaces it.
void VelocityDialog::set_question(const QString& label, const QString& value) {
  label_->setText(label);
  edit_->setText(value);
  edit_->selectAll();
  edit_->setFocus();
}

QString VelocityDialog::value() const { return edit_->text(); }

std::optional<std::string> PageDialogs::get_input(const std::string& label, const std::string& value,
                                                  const std::string& format) {
  if (format != "integer") return inner_.get_input(label, value, format);
  // Built anew for each question, so the calculator starts from its default inputs every time.
  VelocityDialog dialog(lang_, m_unit_, parent_);
  dialog.set_question(QString::fromStdString(label), QString::fromStdString(value));
  // Cancelling gives nullopt, which differs from OK on an empty field: the validator's pattern
  // accepts zero digits, so that returns an empty string.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.value().toStdString();
}

}  // namespace tessaran
