/*
 * Turns a wall material and two pipe measurements into a velocity and offers it through the
 * take_over signal. Choosing a material only writes its modulus into an editable field; each text
 * change then leads to recompute, which sets the stored velocity, the result line and the button
 * together. The radio buttons decide what the two number fields mean.
 */
#include "app/pipe_page/velocity_calculator_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "pipe/units.h"

namespace tessaran {

namespace {

// The built-in English text stands in when the language table has an empty entry.
QString text(const LanguageTable& lang, int id, const char* fallback) {
  const std::string& s = lang.lang_str(id);
  return s.empty() ? QString(fallback) : QString::fromStdString(s);
}

// Numbers are typed with either decimal separator: the field is a calculator, not a file.
std::optional<double> number(const QLineEdit* edit) {
  QString t = edit->text().trimmed();
  // "12,5" is read as 12.5. A thousands separator is not understood: "1,234.5" becomes "1.234.5",
  // fails to convert and counts as no number.
  t.replace(',', '.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

QLineEdit* number_edit(const char* name, const QString& initial, QWidget* parent) {
  auto* e = new QLineEdit(initial, parent);
  e->setObjectName(name);
  e->setMaximumWidth(90);
  return e;
}

}  // namespace

VelocityCalculatorPanel::VelocityCalculatorPanel(const LanguageTable& lang, int m_unit, QWidget* parent)
    : QGroupBox(parent), lang_(lang), m_unit_(m_unit), walls_(standard_wall_materials()) {
  setObjectName("GB_velcalc");
  setTitle(text(lang, 571, "Velocity from the pipe wall"));
  auto* grid = new QGridLayout(this);
  wall_ = new QComboBox(this);
  wall_->setObjectName("CB_wall");
  // The entries follow the order of walls_, so the index of the box can be used directly as an
  // index into walls_.
  for (const WallMaterial& w : walls_) wall_->addItem(text(lang, w.lang_id, w.name.c_str()));
  modulus_ = number_edit("E_modulus", {}, this);
  by_inner_ = new QRadioButton(text(lang, 574, "Inner diameter and wall"), this);
  by_inner_->setObjectName("RB_inner");
  by_outer_ = new QRadioButton(text(lang, 575, "Outer diameter and SDR"), this);
  by_outer_->setObjectName("RB_outer");
  by_inner_->setChecked(true);
  first_caption_ = new QLabel(this);
  second_caption_ = new QLabel(this);
  first_ = number_edit("E_calc_diameter", "150", this);
  second_ = number_edit("E_calc_wall", "6", this);
  result_ = new QLabel(this);
  result_->setObjectName("L_velcalc");
  QFont bold = result_->font();
  bold.setBold(true);
  result_->setFont(bold);
  take_over_ = new QPushButton(text(lang, 581, "Take over"), this);
  take_over_->setObjectName("B_velcalc");

  grid->addWidget(new QLabel(text(lang, 572, "Wall material"), this), 0, 0);
  grid->addWidget(wall_, 0, 1);
  grid->addWidget(new QLabel(text(lang, 573, "Young's modulus [GPa]"), this), 0, 2);
  grid->addWidget(modulus_, 0, 3);
  grid->addWidget(by_inner_, 1, 0, 1, 2);
  grid->addWidget(by_outer_, 1, 2, 1, 2);
  grid->addWidget(first_caption_, 2, 0);
  grid->addWidget(first_, 2, 1);
  grid->addWidget(second_caption_, 2, 2);
  grid->addWidget(second_, 2, 3);
  grid->addWidget(result_, 3, 0, 1, 3);
  grid->addWidget(take_over_, 3, 3);

  // Connected only after the list is filled, because adding the first entry already changes the
  // index. The constructor therefore calls material_chosen(0) itself at the end, which fills the
  // modulus and so triggers the first calculation.
  connect(wall_, &QComboBox::currentIndexChanged, this, &VelocityCalculatorPanel::material_chosen);
  for (QLineEdit* e : {modulus_, first_, second_})
    connect(e, &QLineEdit::textChanged, this, &VelocityCalculatorPanel::recompute);
  // The two radio buttons share a parent and exclude each other, so choosing either one toggles
  // this one, and a single connection covers both directions.
  connect(by_inner_, &QRadioButton::toggled, this, [this] {
    show_mode();
    recompute();
  });
  connect(take_over_, &QPushButton::clicked, this, [this] {
    if (velocity_) emit take_over(*velocity_);
  });
  show_mode();
  material_chosen(0);
}

// Typed numbers are kept, not converted; only the captions and the result follow the new unit.
void VelocityCalculatorPanel::set_unit_system(int m_unit) {
  m_unit_ = m_unit;
  show_mode();
  recompute();
}

void VelocityCalculatorPanel::material_chosen(int index) {
  // The box reports -1 when nothing is selected.
  if (index < 0 || index >= static_cast<int>(walls_.size())) return;
  modulus_->setText(QString::number(walls_[static_cast<std::size_t>(index)].youngs_modulus_gpa));
}

void VelocityCalculatorPanel::show_mode() {
  const QString dia = m_unit_ == 1 ? " [inch]" : " [mm]";
  if (by_inner_->isChecked()) {
    first_caption_->setText(text(lang_, 576, "Inner diameter") + dia);
    second_caption_->setText(text(lang_, 577, "Wall thickness") + dia);
  } else {
    first_caption_->setText(text(lang_, 578, "Outer diameter") + dia);
    // SDR has no unit, being the outer diameter divided by the wall thickness: 110 mm with SDR 11
    // means a 10 mm wall.
    second_caption_->setText(text(lang_, 579, "SDR"));
  }
}

void VelocityCalculatorPanel::recompute() {
  PipeWall wall;
  // A missing or unreadable number is passed on as 0.
  wall.youngs_modulus_gpa = number(modulus_).value_or(0.0);
  wall.from_outer = by_outer_->isChecked();
  const double a = number(first_).value_or(0.0);
  const double b = number(second_).value_or(0.0);
  if (wall.from_outer) {
    wall.outer_diameter = a;
    wall.sdr = b;
  } else {
    wall.inner_diameter = a;
    wall.wall_thickness = b;
  }
  // No length unit is passed: in Korteweg's formula diameter and wall count only through their
  // ratio, and 150 to 6 is 25 in mm as in inches.
  const auto c = korteweg_velocity(wall);
  velocity_ = c ? std::optional<int>(velocity_in_unit(*c, m_unit_)) : std::nullopt;
  const QString unit = QString::fromStdString(set_units(m_unit_).vel_unit);
  result_->setText(velocity_ ? text(lang_, 580, "Velocity") + ": " + QString::number(*velocity_) + " " + unit
                             : text(lang_, 582, "Enter positive numbers"));
  // The button can be pressed only while there is a velocity to hand over.
  take_over_->setEnabled(velocity_.has_value());
}

QString VelocityCalculatorPanel::diameter_text() const {
  // Uses the text as typed, trimmed but not converted, so a decimal comma stays a comma.
  if (by_outer_->isChecked()) return first_->text().trimmed() + " SDR" + second_->text().trimmed();
  return first_->text().trimmed();
}

}  // namespace tessaran
