// What a screen reader (and a check of the window from outside) learns of the measurement page:
// the roles of the drawn controls, names in the current language for controls that show no
// caption of their own, and the current result as the description of the pictures.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include "app/language.h"
#include "app/main_window.h"
#include "app/measurement_pictures.h"
#include "app/pipe_page/pipe_panel.h"
#include "app/pipe_page/pipe_section_list.h"
#include "state/program_state.h"

namespace tessaran {

namespace {

// Pictures, the pipe strip and the thumbnail panel are graphics; the pipe grid is a table to
// look at (its cells are painted, so it has no children to walk).
QAccessibleInterface* drawn_controls(const QString& key, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (key == "tessaran::PictureWidget" || key == "tessaran::PipePanel" || key == "tessaran::ThumbnailPanel")
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  if (key == "tessaran::PipeGrid") return new QAccessibleWidget(widget, QAccessible::Table);
  return nullptr;
}

// A label that shows a bare value says what the value is: "Distance from A: 41,5m".
void name_value(QLabel* label, const QString& what) {
  label->setAccessibleName(label->text().isEmpty() ? what : what + ": " + label->text());
  label->setAccessibleDescription(what);
}

}  // namespace

void install_accessible_roles() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(drawn_controls);
}

void TForm1::set_accessible_names() {
  const LanguageTable& lang = state_->lang();
  const auto text = [&lang](int id) { return lang_qstr(lang, id); };
  const std::pair<QWidget*, int> names[] = {
      {pictures_->Image1(), 475},           {pictures_->Image4(), 476},
      {pictures_->Image2(), kTextSpectrumPicture}, {pictures_->Image6(), kTextScalePicture},
      {pictures_->Image5(), kTextCorrelationPicture}, {pictures_->Panel13(), kTextThumbnails},
      {ALProgressBar1, kTextLevelA},        {ALProgressBar2, kTextLevelB},
      {I_arrow_left, kTextArrowLeft},       {I_arrow_right, kTextArrowRight},
      {CB_method, 500},                     {PN_Pipes, kTextPipeStrip},
  };
  for (const auto& [widget, id] : names) {
    if (widget != nullptr) widget->setAccessibleName(text(id));
  }
  if (pipe_list != nullptr) pipe_list->StringGrid1()->setAccessibleName(text(kTextPipeGrid));
  LA->setAccessibleName(text(439));  // "Sensor A"
  LB->setAccessibleName(text(440));
  update_accessible_results();
}

// After every result: the values in the labels' names, the result as the pictures' description.
void TForm1::update_accessible_results() {
  const LanguageTable& lang = state_->lang();
  const auto text = [&lang](int id) { return lang_qstr(lang, id); };
  const bool shown = !state_->signal().no_result;
  name_value(L_a, text(kTextFromA));
  name_value(L_b, text(kTextFromB));
  name_value(L_delay, text(kTextDelay));
  L_delay2->setAccessibleName(L_delay2->text());  // "Delay: …ms" already
  L_delay2->setAccessibleDescription(text(457));   // of the history display
  if (QWidget* marker = PN_Pipes != nullptr ? PN_Pipes->findChild<QWidget*>("leak_marker") : nullptr)
    marker->setAccessibleName(text(kTextLeakMarker));
  QString result = text(kTextNoResult);
  if (shown) {
    QStringList parts;
    for (QLabel* l : {L_delay, L_delay2, L_a, L_b}) {
      if (l->isVisibleTo(this) && !l->text().isEmpty()) parts << l->accessibleName();
    }
    result = parts.isEmpty() ? QString() : parts.join("; ");
  }
  pictures_->Image5()->setAccessibleDescription(result);
  const CorrelationState& c = state_->corr();
  pictures_->Image2()->setAccessibleDescription(
      text(471) + ": " + QString::number(c.filter_li) + "Hz - " + QString::number(c.filter_re) + "Hz");
  if (PN_Pipes == nullptr) return;
  PN_Pipes->setAccessibleDescription(shown && L_a->isVisibleTo(this) ? L_a->accessibleName() + "; " + L_b->accessibleName()
                                                                     : (L_no_pipe->isVisibleTo(this) ? L_no_pipe->text() : QString()));
}

}  // namespace tessaran
