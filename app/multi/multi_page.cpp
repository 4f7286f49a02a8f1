#include "app/multi/multi_page.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "app/pipe_page/pipe_panel.h"
#include "shell/shell.h"
#include "dsp/correlation.h"
#include "pipe/leak_position.h"
#include "views/gui/picture_widget.h"
#include "views/gui/snapshots.h"
#include "views/gui/views.h"
#include "views/zoom.h"

namespace tessaran {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// What open_correlation and the correlation step report while a file is opened into a slot:
// the slot's pictures are drawn here, failures go to the window's status bar.
class SlotDisplay final : public NullDisplay {
 public:
  SlotDisplay(MultiPage& page, Shell& shell) : page_(page), shell_(shell) {}
  void draw_spectrum(int slot) override {
    if (slot != 0) page_.draw_slot(slot, false);
  }
  void draw_correlation(int slot) override {
    if (slot != 0) page_.draw_slot(slot, true);
  }
  void show_status_message(const std::string& text) override { shell_.show_status(q(text), true); }

 private:
  MultiPage& page_;
  Shell& shell_;
};

}  // namespace

MultiPage::MultiPage(Shell& shell, PageState state, QWidget* parent)
    : QWidget(parent), shell_(shell), s_(std::move(state)) {
  setObjectName("TS_multi_page");
  build_slot(1);
  build_slot(2);
  QGroupBox* gb1 = slots_[0].GB;
  QGroupBox* gb2 = slots_[1].GB;
  Label58 = new QLabel(gb1);
  Label58->setObjectName("Label58");
  Label58->hide();
  Label59 = new QLabel(gb1);
  Label59->setObjectName("Label59");
  Label62 = new QLabel(gb2);
  Label62->setObjectName("Label62");
  RB_amulti1 = new QRadioButton("|<", gb2);
  RB_amulti1->setObjectName("RB_amulti1");
  RB_amulti1->setChecked(true);
  RB_bmulti1 = new QRadioButton(">|", gb2);
  RB_bmulti1->setObjectName("RB_bmulti1");
  choose_file = [this]() -> std::optional<std::filesystem::path> {
    const QString dir = s_.settings ? q(s_.settings->data_dir) : QString();
    const QString name = QFileDialog::getOpenFileName(shell_.window(), QString(), dir, "*.cor");
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toStdString());
  };
  apply_language();
  format_TS_multi();
}

MultiPage::~MultiPage() = default;

void MultiPage::build_slot(int slot) {
  Slot& s = slots_[static_cast<std::size_t>(slot - 1)];
  const QString n = QString::number(slot);
  s.GB = new QGroupBox(this);
  s.GB->setObjectName("GB_multi" + n);
  s.SB = new QToolButton(s.GB);
  s.SB->setObjectName("SB_multi" + n);
  s.SB->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  s.SB->setIconSize(QSize(32, 32));
  s.IM_f = new PictureWidget(s.GB);
  s.IM_f->setObjectName("IM_f_multi" + n);
  s.IM_k = new PictureWidget(s.GB);
  s.IM_k->setObjectName("IM_k_multi" + n);
  s.PN = new PipePanel("PN_multi" + n, s.GB);
  s.delay = new QLabel(s.GB);
  s.delay->setObjectName("L_delay_multi" + n);
  connect(s.SB, &QToolButton::clicked, this, slot == 1 ? &MultiPage::SB_multi1Click : &MultiPage::SB_multi2Click);
  if (slot == 1) {
    connect(s.IM_k, &PictureWidget::mouse_down, this,
            [this](QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers) { IM_k_multi1MouseDown(pos.x(), button); });
  }
}

void MultiPage::apply_language() {
  Label62->setText(q(s_.lang->lang_str(98)));
  for (Slot& s : slots_) s.SB->setToolTip(q(s_.lang->lang_str(435)));
}

void MultiPage::format_TS_multi(QSize work_area) {
  if (work_area.isEmpty()) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    work_area = screen ? screen->availableGeometry().size() : QSize(1366, 728);
  }
  const int hg = (work_area.height() - 20) / 2 - 60;
  const int width = work_area.width() - 10;
  for (int i = 0; i < 2; ++i) {
    Slot& s = slots_[static_cast<std::size_t>(i)];
    s.GB->setGeometry(1, i == 0 ? 1 : hg + 2, width, hg);
    s.SB->setGeometry(5, 20, 48, 48);
    const int picture_width = std::max(1, width - 95);
    s.IM_f->move(75, 18);
    s.IM_f->resize_picture(QSize(picture_width, 60));
    s.IM_k->move(75, 93);
    s.IM_k->resize_picture(QSize(picture_width, std::max(1, hg - 93 - 60)));
    s.PN->setGeometry(75, hg - 55, picture_width, 50);
    if (s_.corr->multi_slot == i + 1) {
      s.IM_f->image().fill(to_qcolor(s_.colours->correlation_back));
      s.IM_k->image().fill(to_qcolor(s_.colours->correlation_back));
    }
    s.IM_f->update_picture();
    s.IM_k->update_picture();
    drawn_cursor_[static_cast<std::size_t>(i)] = -1;
  }
  Label62->setGeometry(5, 75, 65, 20);
  RB_amulti1->setGeometry(5, Label62->y() + 25, 60, 20);
  RB_bmulti1->setGeometry(5, RB_amulti1->y() + 20, 60, 20);
  Label58->setGeometry(1, RB_bmulti1->y() + 20, 73, 20);
  Label59->setGeometry(1, Label58->y() + 40, 73, 20);
  slots_[0].delay->setGeometry(1, 75, 73, 20);
  slots_[1].delay->setGeometry(1, Label58->y(), 73, 20);
}

IndexWindow MultiPage::window_of(int slot) const { return slot == 1 ? *s_.multi1_view : *s_.multi2_view; }

int MultiPage::cursor_column(int slot, int index) const {
  const PictureWidget* im = slots_[static_cast<std::size_t>(slot - 1)].IM_k;
  return get_abs_pos(index, im->image().width(), s_.signal->block_len, window_of(slot));
}

bool MultiPage::open_into(int slot) {
  s_.corr->multi_slot = slot;
  s_.files->file_opened = false;
  const auto chosen = choose_file ? choose_file() : std::nullopt;
  if (!chosen) return false;
  OpenRequest request;
  request.chosen = *chosen;
  request.docs_dir = s_.docs_dir ? *s_.docs_dir : std::filesystem::path();
  request.script_prefix = s_.settings->script_prefix;
  request.m_unit = s_.settings->m_unit;
  request.len_unit = set_units(s_.settings->m_unit).len_unit;
  request.reset_all = s_.reset_all;
  TDateTime start = 0.0, stop = 0.0;
  CorrelationTargets targets{*s_.signal, *s_.corr, *s_.stats, *s_.pipe, *s_.gps,
                             s_.start_time ? *s_.start_time : start, s_.stop_time ? *s_.stop_time : stop};
  // The reset of a file open lays the page out anew; the slot being opened is cleared.
  s_.corr->multi_slot = slot;
  SlotDisplay display(*this, shell_);
  const OpenResult result = open_correlation(request, targets, *s_.files, display);
  if (result.read.error != CorReadError::none) {
    shell_.show_status(q(s_.lang->lang_str(491) + " " + chosen->string()), true);
    return false;
  }
  return s_.files->file_opened;
}

void MultiPage::SB_multi1Click() {
  if (!open_into(1)) return;
  slots_[0].GB->setTitle(q(s_.files->opened_name));
  s_.corr->multi_peak1 = s_.corr->peak_index;
  *s_.pipe_zoom = false;
  const PipeModel& p = *s_.pipe;
  zoom_rohr({*s_.main_view, *s_.multi1_view, *s_.multi2_view, *s_.pipe_zoom}, 1,
            {p.pipe_valid, p.pipe_start, p.pipe_span, s_.settings->tolerance}, s_.signal->block_len);
  draw_slot(1, false);
  draw_slot(1, true);
}

void MultiPage::SB_multi2Click() {
  const IndexWindow w1 = *s_.multi1_view;
  if (w1.lo >= w1.hi) {
    shell_.pipe_dialogs().show_message(s_.lang->lang_str(70));
    return;
  }
  if (!open_into(2)) return;
  *s_.pipe_zoom = true;
  const int width = w1.hi - w1.lo;
  const PipeModel& p = *s_.pipe;
  if (RB_amulti1->isChecked()) {
    *s_.multi2_view = {p.pipe_start, p.pipe_start + width};
  } else {
    const int hi = p.pipe_start + p.pipe_span;
    *s_.multi2_view = {hi - width, hi};
  }
  s_.corr->multi_peak2 = s_.corr->peak_index;
  draw_slot(2, true);
  slots_[1].GB->setTitle(q(s_.files->opened_name));
}

void MultiPage::draw_pipe_strip(int slot) {
  PipePanel* panel = slots_[static_cast<std::size_t>(slot - 1)].PN;
  const Units units = set_units(s_.settings->m_unit);
  panel->set_drawing(layout_pipe_drawing({*s_.pipe, *s_.materials, *s_.colours, window_of(slot),
                                          s_.signal->block_len, panel->width(), slot, s_.settings->m_unit,
                                          units}));
}

void MultiPage::draw_slot(int slot, bool correlation) {
  if (slot != 1 && slot != 2) return;
  Slot& s = slots_[static_cast<std::size_t>(slot - 1)];
  if (!correlation) {
    QImage& image = s.IM_f->image();
    const SpectrumData d = spectrum_snapshot(*s_.signal, *s_.corr, *s_.colours, s_.corr->spectrum_view, image.height());
    QPainter p(&image);
    spektrum_zeichnen(p, image.rect(), d);
    p.end();
    s.IM_f->update_picture();
    return;
  }
  QImage& image = s.IM_k->image();
  CorrelationData d = correlation_snapshot(*s_.signal, *s_.corr, *s_.colours, window_of(slot));
  d.draw_cursor = false;  // the slot's cursor is an xor line that a click moves
  QPainter p(&image);
  korrelation_zeichnen(p, image.rect(), d);
  p.end();
  drawn_cursor_[static_cast<std::size_t>(slot - 1)] = -1;
  draw_cursor(slot, slot == 1 ? s_.corr->multi_peak1 : s_.corr->multi_peak2);
  const double delay = 1000.0 / s_.signal->sample_rate * (s_.corr->peak_index - s_.signal->centre_index);
  s.delay->setText(q(decimal_correct(delay, s_.settings->m_unit) + "ms"));
  draw_pipe_strip(slot);
}

// Erases the slot's cursor line (drawn twice in xor it vanishes) and draws it at index.
void MultiPage::draw_cursor(int slot, int index) {
  PictureWidget* im = slots_[static_cast<std::size_t>(slot - 1)].IM_k;
  QImage& image = im->image();
  QPainter p(&image);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(QColor(255, 0, 0), 2));
  int& drawn = drawn_cursor_[static_cast<std::size_t>(slot - 1)];
  if (drawn >= 0) p.drawLine(drawn, 0, drawn, image.height());
  drawn = cursor_column(slot, index);
  p.drawLine(drawn, 0, drawn, image.height());
  p.end();
  im->update_picture();
}

void MultiPage::IM_k_multi1MouseDown(int x, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  CorrelationState& c = *s_.corr;
  c.multi_slot = 1;
  c.multi_peak1 = get_rel_pos(x, slots_[0].IM_k->image().width(), *s_.multi1_view);
  draw_cursor(1, c.multi_peak1);
  c.multi_slot = 2;
  c.multi_peak2 = c.multi_peak1 + s_.multi2_view->lo - s_.multi1_view->lo;
  draw_cursor(2, c.multi_peak2);
  const SignalData& sig = *s_.signal;
  const double delay = 1000.0 / sig.sample_rate * (c.multi_peak1 - sig.centre_index);
  Label58->setText(q(decimal_correct(delay, s_.settings->m_unit) + "ms"));
  Label58->show();
  const Units units = set_units(s_.settings->m_unit);
  DistanceEnv env{*s_.signal, c, 0.0f, s_.settings->m_unit, units, *s_.lang};
  Label59->setText(q(calc_distance_multi(*s_.pipe, c.multi_peak1, env)));
}

}  // namespace tessaran
