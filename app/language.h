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

// Texts of the window for what the program's description leaves unnumbered.
inline constexpr int kTextSimulatedNoCard = 720;  // start window: no sound card, simulation used
inline constexpr int kTextNoPipe = 721;           // distance area without a pipe
inline constexpr int kTextUpdate = 722;           // the update box: what it does
inline constexpr int kTextSimulationPipe = 723;   // the simulation's pipe is used
inline constexpr int kTextSpectrumPicture = 724;  // accessible names of the pictures …
inline constexpr int kTextCorrelationPicture = 725;
inline constexpr int kTextScalePicture = 726;
inline constexpr int kTextLevelA = 727;  // … the level meters
inline constexpr int kTextLevelB = 728;
inline constexpr int kTextSoundCardCheck = 730;  // the start window's indicator …
inline constexpr int kTextPassed = 738;          // … and its two states
inline constexpr int kTextFailed = 739;
inline constexpr int kTextArrowLeft = 731;  // the arrows of a peak outside the window
inline constexpr int kTextArrowRight = 732;
inline constexpr int kTextLeakMarker = 734;
inline constexpr int kTextNoResult = 735;
inline constexpr int kTextStatus = 737;
inline constexpr int kTextThumbnails = 741;
inline constexpr int kTextFromA = 478;  // "Distance from A"
inline constexpr int kTextFromB = 479;
inline constexpr int kTextPipeStrip = 477;
inline constexpr int kTextPipeGrid = 428;
inline constexpr int kTextDelay = 91;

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
