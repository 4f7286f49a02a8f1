/*
 * Shows the material table in two linked grids and turns the buttons, the Enter key and the
 * calculator's result into edits of that table. An edit runs a pipe/material_table function
 * through guarded, which reports a failure and then rebuilds both grids, so the grids are a view
 * and the table holds the data. The table's selected_mat, counted from 1, ties the two grids
 * together and is set here by a click in the material grid. Deletions, the factory table and
 * committed names also notify the owner through table_changed_.
 */
#include "app/pipe_page/material_editor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/pipe_page/velocity_calculator_panel.h"
#include "base/errors.h"
#include "pipe/material_table.h"
#include "pipe/units.h"

namespace tessaran {

namespace {

QTableWidget* grid(const char* name, int columns, QWidget* parent) {
  auto* g = new QTableWidget(0, columns, parent);
  g->setObjectName(name);
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(16);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  return g;
}

}  // namespace

// The state and the dialogs are kept as references and must outlive the editor. lang and settings
// are already dereferenced in here, so both must be set beforehand.
MaterialEditor::MaterialEditor(const PageState& state, PipeDialogs& dialogs,
                               std::function<void()> table_changed, QWidget* parent)
    : QGroupBox(parent), s_(state), dialogs_(dialogs), table_changed_(std::move(table_changed)) {
  setObjectName("GB_tools");
  setAutoFillBackground(true);
  sg_mat_ = grid("SG_mat", 1, this);
  // Wider than the classic 110 px so that names such as "Asbestos cement" stay readable.
  sg_mat_->setFixedWidth(170);
  sg_mat_->setColumnWidth(0, 150);
  sg_diavel_ = grid("SG_diavel", 2, this);
  sg_diavel_->setFixedWidth(305 + 20);
  sg_diavel_->setColumnWidth(0, 150);
  sg_diavel_->setColumnWidth(1, 150);
  sg_diavel_->setEnabled(false);  // display only
  // Mouse presses arrive at the viewport and key presses at the grid itself, so the filter has to
  // be installed on both.
  sg_mat_->viewport()->installEventFilter(this);
  sg_mat_->installEventFilter(this);

  // The order follows the indices of buttons_, not the numbers in the names: buttons_[2], the
  // diameter "+", is bsSkinButton4 and buttons_[3] is bsSkinButton3. The connects, the layout and
  // apply_language rely on these indices.
  const std::pair<const char*, const char*> specs[] = {{"bsSkinButton1", "+"}, {"bsSkinButton2", "-"},
                                                       {"bsSkinButton4", "+"}, {"bsSkinButton3", "-"},
                                                       {"bsSkinButton5", "Factory table"}};
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new QToolButton(this);
    buttons_[i]->setObjectName(specs[i].first);
    buttons_[i]->setText(specs[i].second);
    buttons_[i]->setMinimumWidth(28);
  }
  connect(buttons_[0], &QToolButton::clicked, this, &MaterialEditor::mat_insert);
  connect(buttons_[1], &QToolButton::clicked, this, &MaterialEditor::mat_delete);
  connect(buttons_[2], &QToolButton::clicked, this, &MaterialEditor::diavel_insert);
  connect(buttons_[3], &QToolButton::clicked, this, &MaterialEditor::diavel_delete);
  connect(buttons_[4], &QToolButton::clicked, this, &MaterialEditor::set_standard_mat);

  calculator_ = new VelocityCalculatorPanel(*s_.lang, s_.settings->m_unit, this);
  connect(calculator_, &VelocityCalculatorPanel::take_over, this, &MaterialEditor::insert_calculated);

  auto* row = new QHBoxLayout(this);
  auto* mat_col = new QVBoxLayout;
  auto* mat_buttons = new QHBoxLayout;
  mat_buttons->addWidget(buttons_[0]);
  mat_buttons->addWidget(buttons_[1]);
  mat_buttons->addStretch();
  mat_col->addLayout(mat_buttons);
  mat_col->addWidget(sg_mat_, 1);
  auto* dia_col = new QVBoxLayout;
  auto* dia_buttons = new QHBoxLayout;
  dia_buttons->addWidget(buttons_[2]);
  dia_buttons->addWidget(buttons_[3]);
  dia_buttons->addStretch();
  dia_buttons->addWidget(buttons_[4]);
  dia_col->addLayout(dia_buttons);
  dia_col->addWidget(sg_diavel_, 1);
  auto* calc_col = new QVBoxLayout;
  calc_col->addWidget(calculator_);
  calc_col->addStretch();
  row->addLayout(mat_col);
  row->addLayout(dia_col);
  row->addLayout(calc_col, 1);
  // ok separates a cancelled question from an empty answer: accepting an empty field returns an
  // empty string, cancelling returns nullopt.
  ask_text = [this](const std::string& prompt, const std::string& initial) -> std::optional<std::string> {
    bool ok = false;
    const QString t = QInputDialog::getText(this, QString(), QString::fromStdString(prompt), QLineEdit::Normal,
                                            QString::fromStdString(initial), &ok);
    return ok ? std::optional<std::string>(t.toStdString()) : std::nullopt;
  };
  // Has to follow the creation of the buttons, since it writes their tool tips.
  apply_language();
}

QString MaterialEditor::text(int id) const { return QString::fromStdString(s_.lang->lang_str(id)); }

void MaterialEditor::apply_language() {
  setTitle(text(429));
  buttons_[0]->setToolTip(text(430));
  buttons_[1]->setToolTip(text(431));
  buttons_[2]->setToolTip(text(432));
  buttons_[3]->setToolTip(text(433));
  // Without a text 68 the button keeps its present label, at first "Factory table".
  if (!text(68).isEmpty()) buttons_[4]->setText(text(68));
}

// Rebuilds both grids from the table. With selected_mat 3, row 2 of the material grid is selected
// and mat_table[2] fills the diameter grid. Names typed but not yet committed are replaced by the
// table's names.
void MaterialEditor::update_user_table_fields() {
  const MaterialTable& t = *s_.materials;
  const Units units = set_units(s_.settings->m_unit);
  // clear also drops the header labels, so they are set again on each rebuild, in the current
  // language and units.
  sg_mat_->clear();
  sg_mat_->setHorizontalHeaderLabels({text(32)});
  sg_mat_->setRowCount(t.mat_count);
  for (int i = 0; i < t.mat_count; ++i)
    sg_mat_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(t.mat_table[static_cast<std::size_t>(i)].mat_name)));
  if (t.selected_mat >= 1 && t.selected_mat <= t.mat_count) sg_mat_->selectRow(t.selected_mat - 1);
  sg_diavel_->clear();
  sg_diavel_->setHorizontalHeaderLabels({text(33) + " [" + QString::fromStdString(units.dia_unit) + "]",
                                         text(51) + " [" + QString::fromStdString(units.len_unit) + "/s]"});
  // Emptied before the range check, so that without a valid selection no diameters of an earlier
  // material stay visible.
  sg_diavel_->setRowCount(0);
  if (t.selected_mat < 1 || t.selected_mat > t.mat_count) return;
  const Tsingle_mat& m = t.mat_table[static_cast<std::size_t>(t.selected_mat - 1)];
  sg_diavel_->setRowCount(m.dm);
  for (int j = 0; j < m.dm; ++j) {
    sg_diavel_->setItem(j, 0, new QTableWidgetItem(QString::fromStdString(m.n[static_cast<std::size_t>(j)])));
    sg_diavel_->setItem(j, 1, new QTableWidgetItem(QString::number(m.v[static_cast<std::size_t>(j)])));
  }
}

// The rebuild stands after the handlers, so it also runs after a caught failure and the grids show
// what the table then holds. The caller gets no sign of whether the edit succeeded.
void MaterialEditor::guarded(const std::function<void()>& edit) {
  // The first matching handler wins, so the one for bad numbers stands before the general one,
  // which names the path of the user table.
  try {
    edit();
  } catch (const EConvertError& e) {
    dialogs_.show_message(s_.lang->lang_str(493) + " " + e.what());
  } catch (const std::exception&) {
    dialogs_.show_message(s_.lang->lang_str(490) + " " + s_.material_files().user_file().string());
  }
  update_user_table_fields();
}

// Grid rows count from 0, selected_mat from 1. The edit functions are handed no index, only the
// table that carries this selection.
void MaterialEditor::select_material(int row) {
  s_.materials->selected_mat = row + 1;
  update_user_table_fields();
}

void MaterialEditor::mat_insert() {
  const auto name = ask_text(s_.lang->lang_str(32), "xxx");
  if (!name) return;
  // The qualified name reaches the free function; unqualified, the member of the same name would
  // be found.
  guarded([&] { tessaran::mat_insert(*s_.materials, s_.material_files(), *name); });
}

// guarded swallows a failed write, so the owner's lists are refilled after a failure as well.
void MaterialEditor::mat_delete() {
  guarded([&] { tessaran::mat_delete(*s_.materials, s_.material_files()); });
  if (table_changed_) table_changed_();
}

// Both questions come before the edit, so cancelling either one leaves the table unchanged. The
// answers are passed on as typed, in the units shown in the prompts.
void MaterialEditor::diavel_insert() {
  const Units units = set_units(s_.settings->m_unit);
  const auto dia = ask_text(s_.lang->lang_str(33) + " [" + units.dia_unit + "]", "100");
  if (!dia) return;
  const auto vel = ask_text(s_.lang->lang_str(51) + " [" + units.vel_unit + "]", "500");
  if (!vel) return;
  guarded([&] { tessaran::diavel_insert(*s_.materials, s_.material_files(), *dia, *vel); });
}

// Only the diameter is asked, with the calculator's own as the suggestion. The velocity is turned
// into text so that it takes the same path as a typed one.
void MaterialEditor::insert_calculated(int velocity) {
  const Units units = set_units(s_.settings->m_unit);
  const auto dia = ask_text(s_.lang->lang_str(33) + " [" + units.dia_unit + "]",
                            calculator_->diameter_text().toStdString());
  if (!dia) return;
  guarded([&] { tessaran::diavel_insert(*s_.materials, s_.material_files(), *dia, std::to_string(velocity)); });
}

void MaterialEditor::diavel_delete() {
  guarded([&] { tessaran::diavel_delete(*s_.materials, s_.material_files()); });
  if (table_changed_) table_changed_();
}

void MaterialEditor::set_standard_mat() {
  guarded([&] { tessaran::set_standard_mat(*s_.materials, s_.material_files()); });
  if (table_changed_) table_changed_();
}

void MaterialEditor::SG_matEnter() {
  std::vector<std::string> names;
  for (int r = 0; r < sg_mat_->rowCount(); ++r) {
    const QTableWidgetItem* item = sg_mat_->item(r, 0);
    // A row without an item still adds an empty name: names are told apart by their position, and
    // leaving one out would move the later names to the wrong materials.
    names.push_back(item ? item->text().toStdString() : std::string());
  }
  guarded([&] { mat_names_commit(*s_.materials, s_.material_files(), names); });
  if (table_changed_) table_changed_();
}

bool MaterialEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sg_mat_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // rowAt expects viewport coordinates, which a press on the viewport carries. Below the last
    // row it gives -1 and selected_mat stays as it is.
    const int row = sg_mat_->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
    if (row >= 0) select_material(row);
    // Not consumed, so the table still does its own handling of the press, now on the rebuilt
    // grid.
    return false;
  }
  if (watched == sg_mat_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
      SG_matEnter();
      // Consumed, so the table does not act on the same Enter again.
      return true;
    }
  }
  return QGroupBox::eventFilter(watched, event);
}

}  // namespace tessaran
