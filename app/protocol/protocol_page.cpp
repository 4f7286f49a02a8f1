/*
 * Builds the protocol page, with its ribbon, tool list, sketch area and memo, and connects the
 * controls to the Sketch object that holds the drawing state. Most handlers follow one path: ask
 * through dialogs_, change sketch_, then refresh ScrollBox1 and the controls that depend on it.
 * Captions are not set where the controls are built; each captioned control carries a language id
 * in its "tag" property, which apply_language turns into text. Timer2 gives the drawing surface
 * back after a file dialog has disabled it. The memo can be stored as a template and loaded again
 * from the same file.
 */
#include "app/protocol/protocol_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "shell/shell.h"
#include "sketch/sketch_widgets.h"

namespace tessaran {

namespace {

// Tool list entries in their order: language id of the caption and the code they set
// (-1: "open" loads a symbol and keeps the tool).
struct ToolEntry {
  // Read by apply_language for the row with the same index.
  int lang_id;
  int code;
};
// The position in this table is also the row in the tool list. build_body, apply_language and the
// click handler all rely on that, so entries may be moved only here and the list must not be
// sorted.
constexpr ToolEntry kTools[] = {
    {601, -1},           {602, tool_sensor_a}, {603, tool_sensor_b}, {604, tool_hydrant},
    {605, tool_valve},   {606, tool_leak},     {607, tool_free},     {608, tool_line},
    {609, tool_rectangle}, {610, tool_ellipse}, {611, tool_text}};

// The tag is the language id of the caption. The button stays without text until apply_language
// runs.
QPushButton* ribbon_button(QWidget* parent, const char* name, int tag) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setProperty("tag", tag);
  return b;
}

QLabel* ribbon_label(QWidget* parent, const char* name, int tag) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setProperty("tag", tag);
  return l;
}

QWidget* colour_panel(QWidget* parent, const char* name, const QColor& colour) {
  auto* p = new QWidget(parent);
  p->setObjectName(name);
  p->setFixedWidth(10);
  // Without this a plain QWidget does not paint the palette colour set below.
  p->setAutoFillBackground(true);
  QPalette pal = p->palette();
  pal.setColor(QPalette::Window, colour);
  p->setPalette(pal);
  return p;
}

// Changes a copy of the palette and sets it back, because palette() gives read-only access.
void set_panel_colour(QWidget* panel, const QColor& colour) {
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, colour);
  panel->setPalette(pal);
}

// A column of a label over its inputs, as the ribbon groups them.
QWidget* stacked(QWidget* parent, QWidget* top, std::initializer_list<QWidget*> below) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(2, 0, 2, 0);
  v->addWidget(top);
  auto* h = new QHBoxLayout;
  for (QWidget* w : below) h->addWidget(w);
  v->addLayout(h);
  return box;
}

}  // namespace

// The real dialogs behind the page's questions. The page calls them only through this set of
// functions, so a caller can pass its own set to the constructor and run the page without modal
// windows.
ProtocolDialogs standard_protocol_dialogs() {
  ProtocolDialogs d;
  d.open_file = [](QWidget* parent, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
  };
  d.save_file = [](QWidget* parent, const QString& folder, const QString& filter,
                   const QString& suffix) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only to a name without a suffix. A dot within the typed name counts as the start of
    // one, so the result need not end in .cor.
    dialog.setDefaultSuffix(suffix);
    // The page asks itself, about the files of the set that a save really writes.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog gives an empty string, which callers treat as "do nothing".
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  d.colour = [](QWidget* parent, const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, parent);
    // A cancelled colour dialog returns an invalid colour; it becomes nullopt so that callers keep
    // the old one.
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  d.message = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, kCaption, text, QMessageBox::Ok);
  };
  d.error = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, kCaption, text, QMessageBox::Ok);
  };
  d.confirm = [](QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  return d;
}

// The order of the calls matters: the ribbon takes its starting values from sketch_,
// connect_controls needs the finished controls, and apply_language fills in captions by walking
// through them. ActiveOptions and update_undo_button then match the controls to the sketch's
// initial state.
ProtocolPage::ProtocolPage(Shell& shell, ProtocolContext context, QWidget* parent,
                           ProtocolDialogs dialogs)
    : QWidget(parent), shell_(shell), ctx_(std::move(context)), dialogs_(std::move(dialogs)),
      sketch_(std::make_unique<Sketch>(ctx_.folders.temp_folder)) {
  setObjectName("TS_protocol");
  // The map viewer is expected in the folder of the running program.
  viewer_ = fspath(QCoreApplication::applicationDirPath()) / "kartiva";
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  // Each start gives the surface back once; starting again while it runs begins the interval anew.
  Timer2->setSingleShot(true);
  Timer2->setInterval(kTimer2Ms);
  build_ribbon();
  build_body();
  connect_controls();
  apply_language();
  ActiveOptions();
  update_undo_button();
}

ProtocolPage::~ProtocolPage() = default;

// Creates the ribbon's controls with their object names, which other code can use for lookup, and
// then lays them out. No signals are connected yet, so setting the starting values does not write
// back into the sketch.
void ProtocolPage::build_ribbon() {
  RP_protocoll_ = new QWidget(this);
  RP_protocoll_->setObjectName("RP_protocoll");
  auto* row = new QHBoxLayout(RP_protocoll_);
  row->setContentsMargins(4, 2, 4, 2);
  bsSkinButtonLabel26 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel26", 2);
  bsSkinButtonLabel25 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel25", 436);
  bsSkinButtonLabel24 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel24", 318);
  bsSkinButtonLabel23 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel23", 202);
  bsSkinButtonLabel22 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel22", 316);
  bsSkinButtonLabel21 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel21", 314);
  Panel6 = colour_panel(RP_protocoll_, "Panel6", sketch_->fill_colour);
  bsSkinButtonLabel20 = ribbon_button(RP_protocoll_, "bsSkinButtonLabel20", 315);
  Panel5 = colour_panel(RP_protocoll_, "Panel5", sketch_->pen_colour);
  bsSkinStdLabel4 = ribbon_label(RP_protocoll_, "bsSkinStdLabel4", 76);
  SE_pen_width = new QSpinBox(RP_protocoll_);
  SE_pen_width->setObjectName("SE_pen_width");
  // The range is set before the value, because a spin box limits a value to the range in force at
  // that moment; the default range would let a width of 0 through.
  SE_pen_width->setRange(1, 10);
  SE_pen_width->setValue(sketch_->pen_width);
  bsSkinStdLabel5 = ribbon_label(RP_protocoll_, "bsSkinStdLabel5", 74);
  bsSkinEdit1 = new QLineEdit(RP_protocoll_);
  bsSkinEdit1->setObjectName("bsSkinEdit1");
  SE_font_size = new QSpinBox(RP_protocoll_);
  SE_font_size->setObjectName("SE_font_size");
  // Font sizes outside 8 to 24 are pulled to the nearest limit by setValue.
  SE_font_size->setRange(8, 24);
  SE_font_size->setValue(sketch_->font_size);
  CheckBox5 = new QCheckBox(RP_protocoll_);
  CheckBox5->setObjectName("CheckBox5");
  CheckBox5->setProperty("tag", 73);
  bsSkinStdLabel6 = ribbon_label(RP_protocoll_, "bsSkinStdLabel6", 72);
  bsSkinButton6 = ribbon_button(RP_protocoll_, "bsSkinButton6", 215);
  // The casts give the list one element type, as the buttons and the colour panels have different
  // pointer types.
  for (QWidget* w : {static_cast<QWidget*>(bsSkinButtonLabel26), static_cast<QWidget*>(bsSkinButtonLabel25),
                     static_cast<QWidget*>(bsSkinButtonLabel24), static_cast<QWidget*>(bsSkinButtonLabel23),
                     static_cast<QWidget*>(bsSkinButtonLabel22), static_cast<QWidget*>(bsSkinButtonLabel21),
                     Panel6, static_cast<QWidget*>(bsSkinButtonLabel20), Panel5})
    row->addWidget(w);
  row->addWidget(stacked(RP_protocoll_, bsSkinStdLabel4, {SE_pen_width}));
  row->addWidget(stacked(RP_protocoll_, bsSkinStdLabel5, {bsSkinEdit1, SE_font_size}));
  row->addWidget(CheckBox5);
  row->addWidget(stacked(RP_protocoll_, bsSkinStdLabel6, {bsSkinButton6}));
  row->addStretch();
}

void ProtocolPage::build_body() {
  bsSkinCategoryButtons1 = new QListWidget(this);
  bsSkinCategoryButtons1->setObjectName("bsSkinCategoryButtons1");
  bsSkinCategoryButtons1->setFixedWidth(90);
  // Adds one row per table entry in table order; the texts follow in apply_language.
  for (const ToolEntry& t : kTools) {
    auto* item = new QListWidgetItem(bsSkinCategoryButtons1);
    item->setData(Qt::UserRole, t.code);
    item->setSizeHint(QSize(80, 30));
  }
  ScrollBox1 = new SketchBox(*sketch_, this);
  Memo1_ = new QPlainTextEdit(this);
  Memo1_->setObjectName("Memo1");
  Memo1_->setFont(QFont("Arial", 10));
  Memo1_->setStyleSheet("color: black;");
  Memo1_->setMaximumHeight(140);

  auto* sketch_row = new QHBoxLayout;
  sketch_row->addWidget(bsSkinCategoryButtons1);
  // The stretch factor gives the sketch the spare width, while the tool list keeps its fixed 90
  // pixels.
  sketch_row->addWidget(ScrollBox1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(RP_protocoll_);
  layout->addLayout(sketch_row, 1);
  layout->addWidget(Memo1_);
}

void ProtocolPage::connect_controls() {
  // Passes on the row, which the handler uses as an index into kTools.
  connect(bsSkinCategoryButtons1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    bsSkinCategoryButtons1Click(bsSkinCategoryButtons1->row(item));
  });
  connect(bsSkinButtonLabel20, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel20Click);
  connect(bsSkinButtonLabel21, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel21Click);
  connect(bsSkinButtonLabel22, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel22Click);
  connect(bsSkinButtonLabel23, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel23Click);
  connect(bsSkinButtonLabel24, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel24Click);
  connect(bsSkinButtonLabel25, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel25Click);
  connect(bsSkinButtonLabel26, &QPushButton::clicked, this, &ProtocolPage::bsSkinButtonLabel26Click);
  connect(bsSkinButton6, &QPushButton::clicked, this, &ProtocolPage::bsSkinButton6Click);
  // seChange: the pen width of the drawing surface follows the input.
  connect(SE_pen_width, &QSpinBox::valueChanged, this, [this](int v) { sketch_->pen_width = v; });
  // Like the pen width, the font size, the text and the check box write straight into the sketch,
  // also when code changes them. ActiveOptions depends on this for the check box.
  connect(SE_font_size, &QSpinBox::valueChanged, this, [this](int v) { sketch_->font_size = v; });
  connect(bsSkinEdit1, &QLineEdit::textChanged, this, [this](const QString& t) { sketch_->text = t; });
  connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) { sketch_->text_in_symbol = on; });
  connect(ScrollBox1->surface(), &SketchSurface::refused, this, &ProtocolPage::refused);
  // Follows each released signal of the surface, since a finished stroke can change whether there
  // is something to undo.
  connect(ScrollBox1->surface(), &SketchSurface::released, this, &ProtocolPage::update_undo_button);
  connect(Timer2, &QTimer::timeout, this, [this] { ScrollBox1->surface()->setEnabled(true); });
}

// Sets all captions from the language table. It only reads ids and overwrites texts, so it can be
// called again after a change of language.
void ProtocolPage::apply_language() {
  for (QWidget* w : findChildren<QWidget*>()) {
    // A widget without the property gives 0 and is skipped; this covers the inputs, the panels and
    // the inner widgets that Qt creates itself.
    const int id = w->property("tag").toInt();
    if (id <= 0) continue;
    // Also covers CheckBox5, since a check box is a QAbstractButton.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(lang_text(ctx_.lang, id));
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(lang_text(ctx_.lang, id));
  }
  // List items are not widgets, so the search above does not find them; their ids come from kTools
  // by row.
  for (int i = 0; i < bsSkinCategoryButtons1->count(); ++i)
    bsSkinCategoryButtons1->item(i)->setText(lang_text(ctx_.lang, kTools[i].lang_id));
}

void ProtocolPage::set_timer2_interval(int ms) { Timer2->setInterval(ms); }

void ProtocolPage::format_TS_sketch(QSize work_area) {
  // Leaves room for the controls around the sketch: a work area of 1920 by 1040 gives 1860 by 940.
  // The lower limit of 1 keeps the size valid on a tiny work area. An existing sketch is not
  // resized; the size applies from the next clearing.
  sketch_size_ = QSize(std::max(1, work_area.width() - 60), std::max(1, work_area.height() - 100));
}

void ProtocolPage::load_template() {
  // Binary mode hands the bytes over unchanged, so line ends are left to comment_lines_from_bytes.
  std::ifstream in(ctx_.folders.config_folder / "template.txt", std::ios::binary);
  if (!in) return;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  QStringList lines;
  for (const std::string& line : comment_lines_from_bytes(bytes.str()))
    lines << QString::fromStdString(line);
  Memo1_->setPlainText(lines.join('\n'));
}

// Only sets a flag on the sketch; the picture is not touched here.
void ProtocolPage::page_changed() { sketch_->start_state_pending = true; }

void ProtocolPage::refused(int lang_id) { dialogs_.message(this, lang_text(ctx_.lang, lang_id)); }

// Must be called after a change to the undo history, as the button does not follow the sketch by
// itself.
void ProtocolPage::update_undo_button() { bsSkinButtonLabel24->setEnabled(sketch_->undo_enabled()); }

// Chooses the tool of the clicked row, or loads a symbol from a file for the entry with code -1. A
// row outside the table is ignored.
void ProtocolPage::bsSkinCategoryButtons1Click(int entry) {
  if (entry < 0 || entry >= static_cast<int>(std::size(kTools))) return;
  const int code = kTools[entry].code;
  if (code < 0) {
    const QString file = dialogs_.open_file(this, qpath(ctx_.folders.pics_folder), "Bitmaps (*.bmp)");
    // A cancelled dialog is no error; only a chosen file that cannot be loaded is reported.
    if (!file.isEmpty() && !sketch_->load_symbol(fspath(file)))
      dialogs_.error(this, lang_text(ctx_.lang, 491) + "\n" + file);
  } else if (!sketch_->choose_tool(code, ctx_.folders.pics_folder)) {
    // Names the symbol file belonging to the tool, so the user can see which picture is missing
    // from the folder.
    dialogs_.error(this, lang_text(ctx_.lang, 491) + "\n" +
                             qpath(ctx_.folders.pics_folder / symbol_file(code)));
  }
  ScrollBox1->refresh();
  // Runs after a failure too, so the options match whatever tool the sketch now holds.
  ActiveOptions();
}

// Shows the inputs that fit the current tool. For tool_text these are the text field and the font
// size, while the pen width is hidden; the check box appears for symbol tools only.
void ProtocolPage::ActiveOptions() {
  const int tool = sketch_->sketch_tool;
  // With no tool chosen the inputs stay as the last tool left them.
  if (tool == tool_none) return;
  const bool writes = is_symbol_tool(tool) || tool == tool_text;
  bsSkinEdit1->setVisible(writes);
  SE_font_size->setVisible(writes);
  SE_pen_width->setVisible(!writes);
  CheckBox5->setVisible(is_symbol_tool(tool));
  // Choosing a symbol tool switches the option on again even if the user had cleared it; the
  // toggled signal carries the change into the sketch.
  if (is_symbol_tool(tool)) CheckBox5->setChecked(true);
}

void ProtocolPage::bsSkinButtonLabel20Click() {
  // A cancelled dialog leaves both the pen and the panel unchanged. The two are set together,
  // because the panel has no other link to the sketch colour.
  if (const auto c = dialogs_.colour(this, sketch_->pen_colour)) {
    sketch_->pen_colour = *c;
    set_panel_colour(Panel5, *c);
  }
}

void ProtocolPage::bsSkinButtonLabel21Click() {
  if (const auto c = dialogs_.colour(this, sketch_->fill_colour)) {
    sketch_->fill_colour = *c;
    set_panel_colour(Panel6, *c);
  }
}

void ProtocolPage::bsSkinButtonLabel22Click() {
  sketch_->clear_sketch(sketch_size_);
  // The cleared sketch can have a new size, so the box is fitted again and not just refreshed.
  ScrollBox1->fit_to_sketch();
  shell_.show_status(QString());
}

void ProtocolPage::bsSkinButtonLabel23Click() {
  sketch_->back_to_start();
  ScrollBox1->refresh();
}

void ProtocolPage::bsSkinButtonLabel24Click() {
  sketch_->undo();
  ScrollBox1->refresh();
  // Undoing may have used up the last step, in which case the button has to go grey.
  update_undo_button();
}

// Disables the surface and lets Timer2 enable it again after its interval. A call while the timer
// is running extends the rest.
void ProtocolPage::rest_surface() {
  ScrollBox1->surface()->setEnabled(false);
  Timer2->start();
}

void ProtocolPage::bsSkinButtonLabel26Click() {
  // Drops the tool before the dialog opens. It is not restored after a cancel, so the user has to
  // choose one again.
  sketch_->sketch_tool = tool_none;
  ScrollBox1->surface()->setEnabled(false);
  const QString file = dialogs_.open_file(this, QString::fromStdString(ctx_.settings.data_dir),
                                          "Pictures (*.bmp *.gif *.jpg *.png)");
  if (file.isEmpty()) {
    // Nothing was chosen, so the surface comes back at once without waiting for Timer2.
    ScrollBox1->surface()->setEnabled(true);
    return;
  }
  open_sketch(fspath(file));
  // Also started when the picture could not be opened; otherwise the surface would stay disabled.
  Timer2->start();
}

// Loads a picture as the sketch and reports a failure itself, so callers need no check of their
// own. It serves both the open button and the sketch that belongs to an opened correlation.
void ProtocolPage::open_sketch(const std::filesystem::path& file) {
  if (!sketch_->open_sketch(file)) {
    dialogs_.error(this, lang_text(ctx_.lang, 491) + "\n" + qpath(file));
    return;
  }
  ScrollBox1->fit_to_sketch();
}

// Stores the memo as the template that load_template reads back.
void ProtocolPage::bsSkinButton6Click() {
  std::vector<std::string> lines;
  // An empty memo gives one empty line here, unlike memo_lines, which gives none.
  for (const QString& line : Memo1_->toPlainText().split('\n')) lines.push_back(line.toStdString());
  const auto file = ctx_.folders.config_folder / "template.txt";
  if (!write_file_replacing(file, comment_file_bytes(lines))) {
    dialogs_.error(this, lang_text(ctx_.lang, 490) + "\n" + qpath(file));
    // Leaves early so that the message of success appears only after the file was written.
    return;
  }
  dialogs_.message(this, lang_text(ctx_.lang, 334));
}

}  // namespace tessaran
