/*
 * Asks for one value in a modal window and filters what is typed into it. get_input prepares the
 * form and runs it; meanwhile each key press in Edit1 passes through eventFilter, which has
 * filter_key judge the character. Enter clicks Button1, whose result 6 makes get_input keep the
 * text. The filter judges single characters, not the whole text, so an empty field or "1,,2" can
 * be confirmed too.
 */
#include "app/dialogs/Uinput.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaran {

namespace {
constexpr char16_t kEnter = 13;
constexpr char16_t kBackspace = 8;
}  // namespace

// With "integer", '7' is accepted and ',' discarded; "float" takes both ',' and '.'. A minus sign
// is discarded in both, so negative numbers cannot be typed.
KeyVerdict filter_key(QChar typed, const QString& input_format) {
  const char16_t c = typed.unicode();
  const bool digit = c >= u'0' && c <= u'9';
  if (input_format == "float") {
    if (c == kEnter) return KeyVerdict::confirm;
    return digit || c == kBackspace || c == u',' || c == u'.' ? KeyVerdict::accept : KeyVerdict::discard;
  }
  if (input_format == "integer") {
    if (c == kEnter) return KeyVerdict::confirm;
    return digit || c == kBackspace ? KeyVerdict::accept : KeyVerdict::discard;
  }
  // Unfiltered: Enter still confirms, and reaches the field like any other character.
  return c == kEnter ? KeyVerdict::confirm : KeyVerdict::accept;
}

TF_input::TF_input(QWidget* parent) : QDialog(parent) {
  setObjectName("F_input");
  setWindowTitle("TessaranPC");
  setModal(true);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setMinimumWidth(260);
  Label1->setWordWrap(true);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->installEventFilter(this);
  Label1->setBuddy(Edit1);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setProperty("tag", 45);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setProperty("tag", 57);
  // Enter is handled by the key filter only, so that it confirms exactly once.
  Button1->setAutoDefault(false);
  Button2->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
  // The window follows its contents, so a longer prompt makes it grow, and the user cannot resize
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Escape or closing the window gives QDialog's own result 0, which get_input treats like the 7
  // of Button2.
  connect(Button1, &QPushButton::clicked, this, [this] { done(6); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(7); });
}

bool TF_input::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Edit1 || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Only typed characters are filtered; cursor keys and Delete carry no character to judge, and
  // Escape, Tab and shortcuts (Ctrl+A, Ctrl+V …) are no input: they close, move or edit.
  if (key->text().isEmpty() || key->key() == Qt::Key_Delete) return false;
  // These keys can carry a character of their own, so the test for empty text does not catch them.
  // Backspace does reach filter_key, which is why that lists it.
  if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  // Both Enter keys are mapped to the one character that filter_key knows.
  const QChar typed = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? QChar(kEnter) : key->text().at(0);
  switch (filter_key(typed, input_format)) {
    case KeyVerdict::confirm:
      Button1->click();
      // Returning true swallows the key; otherwise the field and the dialog would handle Enter as
      // well.
      return true;
    case KeyVerdict::discard:
      return true;
    case KeyVerdict::accept:
      return false;
  }
  return false;
}

void TF_input::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The form is shown repeatedly, so the focus returns to the field each time, unless the field
  // was hidden.
  if (!Edit1->isHidden()) Edit1->setFocus();
}

bool get_input(TF_input& form, const QString& i_label, const QString& val, const QString& format) {
  form.Edit1->setVisible(true);
  form.Edit1->setText(val);
  form.Label1->setText(i_label);
  // A screen reader names the field by the prompt.
  form.Edit1->setAccessibleName(i_label);
  form.setAccessibleDescription(i_label);
  form.input_ok = false;
  // Must be set before exec, because the key filter reads it at every key press.
  form.input_format = format;
  if (form.exec() != 6) return false;
  form.input_ok = true;
  form.input_text = form.Edit1->text();
  return true;
}

}  // namespace tessaran
