#pragma once
// The velocity calculator as a group box: wall material with its Young's modulus (from a short
// list, editable), inner diameter and wall thickness or outer diameter and SDR, and the
// resulting leak-noise velocity in the velocity unit, offered to be taken over.
#include <QGroupBox>
#include <optional>

#include "lang/Usprache.h"
#include "pipe/velocity_calculator.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessaran {

class VelocityCalculatorPanel : public QGroupBox {
  Q_OBJECT
 public:
  VelocityCalculatorPanel(const LanguageTable& lang, int m_unit, QWidget* parent = nullptr);

  // The velocity in m/s or ft/s (whole), or nothing while an input is missing or invalid.
  std::optional<int> velocity() const { return velocity_; }
  // A diameter text for the material table: "150" or "110 SDR11".
  QString diameter_text() const;
  void set_unit_system(int m_unit);

 signals:
  void take_over(int velocity);

 private:
  void material_chosen(int index);
  void recompute();
  void show_mode();

  const LanguageTable& lang_;
  int m_unit_ = 0;
  std::vector<WallMaterial> walls_;
  QComboBox* wall_ = nullptr;
  QLineEdit* modulus_ = nullptr;
  QRadioButton* by_inner_ = nullptr;
  QRadioButton* by_outer_ = nullptr;
  QLabel* first_caption_ = nullptr;
  QLabel* second_caption_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  QLabel* result_ = nullptr;
  QPushButton* take_over_ = nullptr;
  std::optional<int> velocity_;
};

}  // namespace tessaran
