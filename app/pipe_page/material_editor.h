#pragma once
// GB_tools, the material table editor of the pipe page: the material grid SG_mat, the diameter
// grid SG_diavel of the selected material, the five buttons and the velocity calculator. Every
// edit is written to the user table at once (pipe/material_table).
#include <QGroupBox>
#include <functional>
#include <optional>
#include <string>

#include "app/pipe_page/page_state.h"
#include "pipe/sections.h"

class QTableWidget;
class QToolButton;

namespace tessaran {

class VelocityCalculatorPanel;

class MaterialEditor : public QGroupBox {
  Q_OBJECT
 public:
  // table_changed: the pipe table's lists must be refilled (prepare_table_fields).
  MaterialEditor(const PageState& state, PipeDialogs& dialogs, std::function<void()> table_changed,
                 QWidget* parent = nullptr);

  void update_user_table_fields();
  void mat_insert();
  void mat_delete();
  void diavel_insert();
  void diavel_delete();
  void set_standard_mat();
  // Enter in SG_mat: the grid's names become the material names and the table is saved.
  void SG_matEnter();
  // The calculator's velocity as the new first diameter of the selected material.
  void insert_calculated(int velocity);
  void apply_language();

  // The text input query of the editor: the typed text, or nothing when cancelled (a
  // cancelled question inserts nothing). Tests answer it from a script.
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& initial)> ask_text;

  QTableWidget* SG_mat() const { return sg_mat_; }
  QTableWidget* SG_diavel() const { return sg_diavel_; }
  VelocityCalculatorPanel* calculator() const { return calculator_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void select_material(int row);
  // Runs an edit; a failed write or a bad number is reported with the program's texts.
  void guarded(const std::function<void()>& edit);
  QString text(int id) const;

  const PageState& s_;
  PipeDialogs& dialogs_;
  std::function<void()> table_changed_;
  QTableWidget* sg_mat_ = nullptr;
  QTableWidget* sg_diavel_ = nullptr;
  std::array<QToolButton*, 5> buttons_{};
  VelocityCalculatorPanel* calculator_ = nullptr;
};

}  // namespace tessaran
