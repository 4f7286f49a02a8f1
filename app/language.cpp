#include "app/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/ribbon.h"

namespace tessaran {

QString lang_qstr(const LanguageTable& lang, int id) { return QString::fromStdString(lang.lang_str(id)); }

int tag_of(const QObject& object) { return object.property("tag").toInt(); }

namespace {

// A picture: a widget that only shows an image; its language text is its hint.
bool is_picture(const QObject& object) { return object.inherits("tessaran::PictureWidget"); }

void apply_text(QObject& object, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(&object)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(&object)) {
    group->setTitle(text);
  } else if (auto* page = qobject_cast<RibbonPage*>(&object)) {
    page->set_caption(text);
  } else if (auto* action = qobject_cast<QAction*>(&object)) {
    action->setText(text);
  } else if (auto* widget = qobject_cast<QWidget*>(&object); widget && is_picture(object)) {
    widget->setToolTip(text);
  }
  // Edit fields, combo boxes and other classes keep their contents whatever their tag.
}

void apply_to(QObject& object, const LanguageTable& lang) {
  const int tag = tag_of(object);
  if (tag != 0) apply_text(object, lang_qstr(lang, tag));
}

}  // namespace

MessageTexts apply_language(const QList<QWidget*>& windows, const LanguageTable& lang) {
  MessageTexts texts{lang_qstr(lang, 49), lang_qstr(lang, 50), lang_qstr(lang, 45), lang_qstr(lang, 57)};
  for (QWidget* window : windows) {
    if (window == nullptr) continue;
    apply_to(*window, lang);
    for (QObject* child : window->findChildren<QObject*>()) apply_to(*child, lang);
  }
  return texts;
}

QMessageBox::StandardButton show_message_box(QWidget* parent, const MessageTexts& texts,
                                             QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, "TessaranPC", text, buttons, parent);
  box.setObjectName("MessageBox");
  const std::pair<QMessageBox::StandardButton, const QString*> captions[] = {
      {QMessageBox::Yes, &texts.yes}, {QMessageBox::No, &texts.no},
      {QMessageBox::Ok, &texts.ok}, {QMessageBox::Cancel, &texts.cancel}};
  for (const auto& [which, caption] : captions) {
    if (QAbstractButton* b = box.button(which); b != nullptr && !caption->isEmpty()) b->setText(*caption);
  }
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool ask_yes_no_box(QWidget* parent, const MessageTexts& texts, const QString& text) {
  return show_message_box(parent, texts, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void show_notice(QWidget* parent, const MessageTexts& texts, const QString& text) {
  show_message_box(parent, texts, QMessageBox::Information, text, QMessageBox::Ok);
}

}  // namespace tessaran
