#pragma once
// Language texts on the windows: every control whose "tag" property holds a language id gets
// that text as its caption (labels, buttons, check and radio boxes, group boxes, ribbon pages,
// menu items) or as its tool tip (pictures). A tag of 0, or no tag, keeps the design caption.
#include <QList>
#include <QMessageBox>
#include <QString>

#include "lang/Usprache.h"

class QObject;
class QWidget;

namespace tessaran {

// Button texts of the program's message boxes (ids 49, 50, 45, 57).
struct MessageTexts {
  QString yes = "Yes";
  QString no = "No";
  QString ok = "OK";
  QString cancel = "Cancel";
};

QString lang_qstr(const LanguageTable& lang, int id);

// Language id of a control, 0 without one.
int tag_of(const QObject& object);

// Sets the texts of the windows and their children, in that order, and returns the message-box
// button texts.
MessageTexts apply_language(const QList<QWidget*>& windows, const LanguageTable& lang);

// Message boxes with the program's button texts. The result is the pressed standard button.
QMessageBox::StandardButton show_message_box(QWidget* parent, const MessageTexts& texts,
                                             QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons);
bool ask_yes_no_box(QWidget* parent, const MessageTexts& texts, const QString& text);
void show_notice(QWidget* parent, const MessageTexts& texts, const QString& text);

}  // namespace tessaran
