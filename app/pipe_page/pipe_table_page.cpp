/*
 * Shows the pipe sections as rows of controls and passes every operator action to the core
 * functions that own the rules. An action normally runs through handle: widget selections go into
 * form_, the core handler works on the pipe and the form, and the form is written back to the
 * widgets. The flag copying_ keeps that last step from starting new actions. Held arrow buttons
 * take a longer path, with timer ticks changing the form alone and the release handing it to the
 * core together with the pipe. enter_page and back_from_table frame a visit to the page, and
 * edited_ records whether handle ran in between.
 */
#include "app/pipe_page/pipe_table_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/pipe_page/material_editor.h"
#include "app/pipe_page/velocity_dialog.h"
#include "shell/shell.h"
#include "base/errors.h"
#include "pipe/leak_position.h"

namespace tessaran {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Number of the section a control belongs to: GroupBox3's CB_m3 → 3.
QString numbered(const char* prefix, int n) { return QString(prefix) + QString::number(n); }

// Rebuilding a list makes QComboBox emit currentIndexChanged several times, so its signals stay
// blocked until the function returns. An index of -1 means no entry is selected, and only then
// does Qt show the placeholder text.
void combo_out(QComboBox* box, const ComboValue& v) {
  const QSignalBlocker quiet(box);
  box->clear();
  for (const std::string& item : v.items) box->addItem(q(item));
  box->setCurrentIndex(v.item_index);
  // A stored text the list does not hold (an opened file's material) stays visible.
  box->setPlaceholderText(v.item_index < 0 ? q(v.text) : QString());
  box->setEnabled(v.enabled);
}

// Directions of the spin arrows as a screen reader names them.
constexpr int kTextUp = 743;
constexpr int kTextDown = 744;

// The object name is more than a label here: speed_button_down reads both the kind of arrow and
// the section number from it.
QToolButton* speed_button(const QString& name, Qt::ArrowType arrow, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setArrowType(arrow);
  b->setFixedSize(20, 11);
  return b;
}

}  // namespace

// The order matters: the unit is read before the dialogs and captions that need it, sections_area_
// exists before build_group uses it as parent, and the editor exists before apply_language, which
// passes the call on to it.
PipeTablePage::PipeTablePage(Shell& shell, PageState state, QWidget* parent)
    : QWidget(parent), shell_(shell), s_(std::move(state)) {
  setObjectName("TS_pipe_table");
  m_unit_ = s_.settings->m_unit;
  units_ = set_units(m_unit_);
  dialogs_ = std::make_unique<PageDialogs>(shell_.pipe_dialogs(), *s_.lang, m_unit_, shell_.window());
  auto* layout = new QVBoxLayout(this);
  heading_ = new QLabel(this);
  heading_->setObjectName("L_pipe_heading");
  QFont bold = heading_->font();
  bold.setBold(true);
  heading_->setFont(bold);
  layout->addWidget(heading_);
  sections_area_ = new QWidget(this);
  auto* grid = new QGridLayout(sections_area_);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int n = 1; n <= kMaxSections; ++n) {
    build_group(n);
    // Two boxes to a row, filled from left to right: section 4 lands in row 1, column 1, and
    // section 5 in row 2, column 0.
    grid->addWidget(groups_[static_cast<std::size_t>(n - 1)].box, (n - 1) / 2, (n - 1) % 2);
    wire_group(n);
  }
  layout->addWidget(sections_area_);
  layout->addStretch(1);
  count_label_ = new QLabel(this);
  count_label_->setObjectName("bsSkinStdLabel2");
  count_label_->hide();
  total_label_ = new QLabel(this);
  total_label_->setObjectName("bsSkinStdLabel3");
  total_label_->hide();
  inc_timer_ = new QTimer(this);
  inc_timer_->setObjectName("inc_timer");
  // A held arrow makes a step every 100 ms, about ten a second.
  inc_timer_->setInterval(100);
  connect(inc_timer_, &QTimer::timeout, this, &PipeTablePage::inc_timerTimer);
  editor_ = new MaterialEditor(s_, *dialogs_, [this] { prepare_table_fields(); }, this);
  editor_->hide();
  apply_language();
  prepare_table_fields();
}

// The header only forward-declares PageDialogs, and unique_ptr needs the complete type to delete
// it, so the destructor has to be defined here.
PipeTablePage::~PipeTablePage() = default;

// Sections count from 1 and groups_ from 0, so GroupBox1 is groups_[0]. The number at the end of
// the field and arrow names is read back by section_of, so renaming a control changes which
// section it acts on.
void PipeTablePage::build_group(int n) {
  Group& g = groups_[static_cast<std::size_t>(n - 1)];
  g.box = new QGroupBox(sections_area_);
  g.box->setObjectName(numbered("GroupBox", n));
  auto* grid = new QGridLayout(g.box);
  grid->setVerticalSpacing(2);
  const char* caption_names[] = {"label15", "Label17", "Label18", "vel"};
  for (int c = 0; c < 4; ++c) {
    g.captions[static_cast<std::size_t>(c)] = new QLabel(g.box);
    // The first box's captions keep their given names; the copies carry the section number.
    g.captions[static_cast<std::size_t>(c)]->setObjectName(n == 1 ? QString(caption_names[c])
                                                                   : QString(caption_names[c]) + "_" + QString::number(n));
  }
  g.E_l = new QLineEdit("100", g.box);
  g.E_l->setObjectName(numbered("E_l", n));
  g.E_l->setReadOnly(true);  // entered through the length box, checked against the limit
  g.E_l->setMaximumWidth(80);
  g.CB_m = new QComboBox(g.box);
  g.CB_m->setObjectName(numbered("CB_m", n));
  g.CB_m->setMinimumWidth(130);
  g.CB_d = new QComboBox(g.box);
  g.CB_d->setObjectName(numbered("CB_d", n));
  g.CB_d->setMinimumWidth(90);
  g.vel = new QLineEdit("100", g.box);
  g.vel->setObjectName(numbered("vel_", n));
  g.vel->setReadOnly(true);
  g.vel->setMaximumWidth(60);
  // The velocity field and its arrows start locked; copy_out later sets them from vel_enabled and
  // PSB_v_enabled in the form.
  g.vel->setEnabled(false);
  g.CB = new QCheckBox(g.box);
  g.CB->setObjectName(numbered("CB_", n));
  g.PSB_ul = speed_button(numbered("PSB_ul", n), Qt::UpArrow, g.box);
  g.PSB_dl = speed_button(numbered("PSB_dl", n), Qt::DownArrow, g.box);
  g.PSB_uv = speed_button(numbered("PSB_uv", n), Qt::UpArrow, g.box);
  g.PSB_dv = speed_button(numbered("PSB_dv", n), Qt::DownArrow, g.box);
  g.PSB_uv->setEnabled(false);
  g.PSB_dv->setEnabled(false);
  auto* len_buttons = new QVBoxLayout;
  len_buttons->setSpacing(0);
  len_buttons->addWidget(g.PSB_ul);
  len_buttons->addWidget(g.PSB_dl);
  auto* vel_buttons = new QVBoxLayout;
  vel_buttons->setSpacing(0);
  vel_buttons->addWidget(g.PSB_uv);
  vel_buttons->addWidget(g.PSB_dv);
  for (int c = 0; c < 4; ++c) grid->addWidget(g.captions[static_cast<std::size_t>(c)], 0, c * 2, 1, 2);
  grid->addWidget(g.E_l, 1, 0);
  grid->addLayout(len_buttons, 1, 1);
  grid->addWidget(g.CB_m, 1, 2, 1, 2);
  grid->addWidget(g.CB_d, 1, 4, 1, 2);
  grid->addWidget(g.vel, 1, 6);
  grid->addLayout(vel_buttons, 1, 7);
  grid->addWidget(g.CB, 1, 8);
  grid->setColumnStretch(9, 1);
  // Boxes start hidden, and copy_out shows those the form marks as visible.
  g.box->setVisible(false);
}

// The lambdas capture n by value, so each box keeps its own section number after the loop in the
// constructor has moved on.
void PipeTablePage::wire_group(int n) {
  Group& g = groups_[static_cast<std::size_t>(n - 1)];
  connect(g.CB_m, &QComboBox::currentIndexChanged, this, [this, n] {
    if (!copying_) CB_m1Change(n);
  });
  // No section number is passed on, because the core's diameter handler takes none.
  connect(g.CB_d, &QComboBox::currentIndexChanged, this, [this] {
    if (!copying_) CB_d1Change();
  });
  // The state, not the click: a box ticked by the keyboard, a screen reader or setChecked
  // unlocks the velocity just the same (copy_out sets it with its signals blocked).
  connect(g.CB, &QCheckBox::toggled, this, [this, n] {
    if (!copying_) CB_1Click(n);
  });
  // Both fields are read-only, so they would never report typing; the filter lets the page catch
  // clicks and keys on them instead.
  g.E_l->installEventFilter(this);
  g.vel->installEventFilter(this);
  for (QToolButton* b : {g.PSB_ul, g.PSB_dl, g.PSB_uv, g.PSB_dv}) {
    // Press and release are handled separately, since the value keeps running for as long as the
    // button is held; a clicked signal would come only at the end.
    connect(b, &QToolButton::pressed, this, [this, b] { speed_button_down(b); });
    connect(b, &QToolButton::released, this, &PipeTablePage::PSB_dl1MouseUp);
  }
}

// Needs units_ to be set, as the captions carry the unit names. The accessible names are put
// together from the titles and captions, so those have to be set first.
void PipeTablePage::apply_language() {
  const LanguageTable& lang = *s_.lang;
  heading_->setText(q(lang.lang_str(428)));
  for (int n = 1; n <= kMaxSections; ++n) {
    Group& g = groups_[static_cast<std::size_t>(n - 1)];
    g.box->setTitle(q(lang.lang_str(34)) + " " + QString::number(n));
    g.captions[0]->setText(q(lang.lang_str(31) + " [" + units_.len_unit + "]"));
    g.captions[1]->setText(q(lang.lang_str(32)));
    g.captions[2]->setText(q(lang.lang_str(33) + " [" + units_.dia_unit + "]"));
    g.captions[3]->setText(q(lang.lang_str(51) + " [" + units_.vel_unit + "]"));
    g.CB->setText(q(lang.lang_str(427)));
    // For a screen reader every field says its section and what it holds; the arrows also
    // their direction.
    const QString section = g.box->title() + ": ";
    const QString length = q(lang.lang_str(31)), velocity = q(lang.lang_str(51));
    const QString up = q(lang.lang_str(kTextUp)), down = q(lang.lang_str(kTextDown));
    g.E_l->setAccessibleName(section + g.captions[0]->text());
    g.CB_m->setAccessibleName(section + g.captions[1]->text());
    g.CB_d->setAccessibleName(section + g.captions[2]->text());
    g.vel->setAccessibleName(section + g.captions[3]->text());
    g.CB->setAccessibleName(section + g.CB->text());
    g.PSB_ul->setAccessibleName(section + length + " " + up);
    g.PSB_dl->setAccessibleName(section + length + " " + down);
    g.PSB_uv->setAccessibleName(section + velocity + " " + up);
    g.PSB_dv->setAccessibleName(section + velocity + " " + down);
  }
  editor_->apply_language();
}

// Reads the unit setting again for every handler step, so a changed setting takes effect with the
// next one. It also renews units_, which speed_button_down and apply_language read.
PipeEnv PipeTablePage::env() {
  m_unit_ = s_.settings->m_unit;
  units_ = set_units(m_unit_);
  return PipeEnv{*s_.materials, m_unit_, units_, *s_.lang, *dialogs_};
}

// A height that was set goes first, then the screen the page is on, then the primary screen; 768
// is used when there is no screen at all.
int PipeTablePage::work_area_height() const {
  if (work_area_height_ > 0) return work_area_height_;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().height() : 768;
}

// The name PSB_ul10 with a prefix length of 6 leaves "10" and gives 10. A name without digits
// after the prefix gives 0, which is no valid section number.
int PipeTablePage::section_of(const QObject* sender, int prefix_length) {
  return sender->objectName().mid(prefix_length).toInt();
}

// Lengths and velocities are not read back, since their fields are read-only and the form already
// holds the values. A box with index -1 is skipped, so a stored material text that is missing from
// the list stays in the form.
void PipeTablePage::copy_in() {
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    const Group& g = groups_[i];
    SectionControls& c = form_.groups[i];
    if (g.CB_m->currentIndex() >= 0) c.CB_m.select(g.CB_m->currentIndex());
    if (g.CB_d->currentIndex() >= 0) c.CB_d.select(g.CB_d->currentIndex());
    c.CB_checked = g.CB->isChecked();
  }
}

void PipeTablePage::copy_out() {
  // While this is set, the change handlers from wire_group do nothing. A nested handle would call
  // copy_in while only some of the boxes are filled and carry old selections back into the form.
  copying_ = true;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    Group& g = groups_[i];
    const SectionControls& c = form_.groups[i];
    g.box->setVisible(c.visible);
    g.E_l->setText(q(c.E_l));
    combo_out(g.CB_m, c.CB_m);
    combo_out(g.CB_d, c.CB_d);
    g.vel->setText(q(c.vel));
    g.vel->setEnabled(c.vel_enabled);
    // The blocker lives until the end of this loop pass, so ticking the box from the form does not
    // count as a click by the operator.
    const QSignalBlocker quiet(g.CB);
    g.CB->setChecked(c.CB_checked);
    g.PSB_uv->setEnabled(c.PSB_v_enabled);
    g.PSB_dv->setEnabled(c.PSB_v_enabled);
  }
  count_label_->setText(q(form_.bsSkinStdLabel2));
  total_label_->setText(q(form_.bsSkinStdLabel3));
  copying_ = false;
}

void PipeTablePage::after_change() { copy_out(); }

// The core must see the current selections, so copy_in comes before it, and copy_out then shows
// whatever it decided. Page setup passes through here as well and sets edited_, which is why
// enter_page clears the flag afterwards.
void PipeTablePage::handle(const std::function<void(const PipeEnv&)>& core_handler) {
  edited_ = true;
  copy_in();
  core_handler(env());
  after_change();
}

void PipeTablePage::setup_pipe_table() {
  // The tessaran:: prefix selects the core's free function; the bare name would find this member
  // instead. The same holds for the handlers below.
  handle([&](const PipeEnv& e) { tessaran::setup_pipe_table(*s_.pipe, form_, e); });
}

void PipeTablePage::setup_pipe_table_from_open() {
  handle([&](const PipeEnv& e) { tessaran::setup_pipe_table_from_open(*s_.pipe, form_, e); });
}

// Goes around handle on purpose of the data flow: the lists are rebuilt from the material table,
// so old selections are not read first and edited_ keeps its value.
void PipeTablePage::prepare_table_fields() {
  tessaran::prepare_table_fields(form_, *s_.materials);
  copy_out();
}

void PipeTablePage::load_material_table() {
  try {
    // A number that cannot be converted ends the load with a message, and the page carries on with
    // what the material table then holds. Other exceptions pass on to the caller.
    load_pipetable_ini(*s_.materials, s_.material_files());
  } catch (const EConvertError& e) {
    dialogs_->show_message(s_.lang->lang_str(493) + " " + e.what());
  }
  prepare_table_fields();
  // Refilling the lists selects the first material everywhere; the sections keep what the
  // operator chose (a pair the table no longer holds stays as text and finds no velocity).
  if (s_.pipe->section_count > 0) {
    // Called directly and not through handle, so reloading materials does not mark the table as
    // edited by the operator.
    tessaran::update_pipe_sections_from_open(*s_.pipe, form_, env());
    copy_out();
  }
}

void PipeTablePage::CB_m1Change(int n) {
  handle([&](const PipeEnv& e) { tessaran::CB_m1Change(*s_.pipe, form_, n, e); });
}

void PipeTablePage::CB_d1Change() {
  handle([&](const PipeEnv& e) { tessaran::CB_d1Change(*s_.pipe, form_, e); });
}

void PipeTablePage::CB_1Click(int n) {
  handle([&](const PipeEnv& e) { tessaran::CB_1Click(*s_.pipe, form_, n, e); });
}

void PipeTablePage::check_l(int n) {
  handle([&](const PipeEnv& e) { tessaran::check_l(*s_.pipe, form_, n, e); });
}

void PipeTablePage::check_v(int n) {
  handle([&](const PipeEnv& e) { tessaran::check_v(*s_.pipe, form_, n, e); });
}

void PipeTablePage::bsSkinButtonLabel17Click() {
  // The available height goes along because the core limits the number of sections by it.
  handle([&](const PipeEnv& e) { tessaran::bsSkinButtonLabel17Click(*s_.pipe, form_, work_area_height(), e); });
}

void PipeTablePage::bsSkinButtonLabel19Click() {
  handle([&](const PipeEnv& e) { tessaran::bsSkinButtonLabel19Click(*s_.pipe, form_, e); });
}

void PipeTablePage::Button3Click() {
  handle([&](const PipeEnv& e) { tessaran::Button3Click(*s_.pipe, form_, e); });
}

// The four prefixes are each six characters long, so one cut finds the section for all of them,
// and at most one of the tests matches. The velocity arrows also get the form and the units.
void PipeTablePage::speed_button_down(QToolButton* button) {
  const QString name = button->objectName();
  const int n = section_of(button, 6);
  copy_in();
  if (name.startsWith("PSB_ul")) PSB_ul1MouseDown(inc_, n);
  if (name.startsWith("PSB_dl")) PSB_dl1MouseDown(inc_, n);
  if (name.startsWith("PSB_uv")) PSB_uv1MouseDown(inc_, form_, n, units_);
  if (name.startsWith("PSB_dv")) PSB_dv1MouseDown(inc_, form_, n, units_);
  // The first change comes with the first tick, not at the press.
  if (inc_.timer_enabled) inc_timer_->start();
}

// A tick is given the form but not the pipe: the operator sees the value run while the pipe
// records wait for the release.
void PipeTablePage::inc_timerTimer() {
  tessaran::inc_timerTimer(inc_, form_, s_.settings->m_unit);
  copy_out();
}

void PipeTablePage::PSB_dl1MouseUp() {
  // The timer stops first, so no further tick can change the form while the handler works, even if
  // the handler opens a dialog with its own event loop.
  inc_timer_->stop();
  handle([&](const PipeEnv& e) { tessaran::PSB_dl1MouseUp(inc_, *s_.pipe, form_, e); });
}

void PipeTablePage::tools_toggle() {
  MaterialTable& t = *s_.materials;
  if (!t.editor_open) {
    // The editor lies over the page outside its layout, so it is placed by hand and raised. It
    // takes half the page height but at least 300: a page 500 high gives 300, one 800 high gives
    // 400.
    editor_->setGeometry(1, 1, width() - 5, std::max(300, height() / 2));
    t.selected_mat = 1;
    t.selected_dia = 1;
    t.editor_open = true;
    editor_->update_user_table_fields();
    editor_->show();
    editor_->raise();
  } else {
    editor_->hide();
    t.editor_open = false;
    // Closing by this route reads the material files again and refills the lists in the section
    // boxes.
    load_material_table();
  }
}

void PipeTablePage::enter_page() {
  PipeModel& pipe = *s_.pipe;
  if (pipe.section_count == 0) pipe.section_count = 1;
  if (pipe.table_from_file) {
    setup_pipe_table_from_open();
  } else {
    setup_pipe_table();
  }
  // The setup just above went through handle and set the flag; clearing it here makes it stand for
  // changes made during this visit only.
  edited_ = false;
  pipeseclist_layout(pipe, *s_.signal);
}

void PipeTablePage::back_from_table() {
  PipeModel& pipe = *s_.pipe;
  pipe.pipe_valid = true;
  if (pipe.section_count == 0) pipe.section_count = 1;
  // An opened file's sections stay as stored until the operator changes the table: the table
  // shows lengths to 0.1 and would look the velocities up again in today's material table.
  if (!pipe.table_from_file || edited_) setup_pipe_table();
  pipeseclist_layout(pipe, *s_.signal);
  *s_.pipe_zoom = true;
  // The tolerance is a percentage of the pipe's span, added at both ends. With a start of 200, a
  // span of 500 and a tolerance of 10 the margin is 50 and the view runs from 150 to 750.
  const int m = s_.settings->tolerance * pipe.pipe_span / 100;
  *s_.main_view = {pipe.pipe_start - m, pipe.pipe_start + pipe.pipe_span + m};
  editor_->hide();
  s_.materials->editor_open = false;
  // Comes last, so the strip is refreshed with the new layout and view already in place.
  shell_.refresh_pipe_strip();
}

// Returning true uses up the event, so the read-only field does not act on it as well. A click or
// key on a locked velocity field falls through to the base class and opens nothing.
bool PipeTablePage::eventFilter(QObject* watched, QEvent* event) {
  const bool click = event->type() == QEvent::MouseButtonPress;
  const bool key = event->type() == QEvent::KeyPress;
  if (!click && !key) return QWidget::eventFilter(watched, event);
  // Tab moves on; every other key, like a click, opens the entry box.
  if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) return false;
  const QString name = watched->objectName();
  if (name.startsWith("E_l")) {
    check_l(section_of(watched, 3));
    return true;
  }
  if (name.startsWith("vel_") && static_cast<QWidget*>(watched)->isEnabled()) {
    check_v(section_of(watched, 4));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PipeTablePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout does not manage the editor, so its width is adjusted here; its height stays as it
  // was when opened.
  if (editor_->isVisible()) editor_->setGeometry(1, 1, width() - 5, editor_->height());
}

}  // namespace tessaran
