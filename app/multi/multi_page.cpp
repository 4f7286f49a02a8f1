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
// the slot is drawn once the file was taken, failures go to the window's status bar.
class SlotDisplay final : public NullDisplay {
 public:
  explicit SlotDisplay(Shell& shell) : shell_(shell) {}
  void show_status_message(const std::string& text) override { shell_.show_status(q(text), true); }

 private:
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
    s.IM_f->image().fill(to_qcolor(s_.colours->correlation_back));
    s.IM_k->image().fill(to_qcolor(s_.colours->correlation_back));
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
  // The pictures were made anew: the slots that hold a file are drawn again.
  for (int slot = 1; slot <= 2; ++slot) {
    if (!data_[static_cast<std::size_t>(slot - 1)]) continue;
    draw_slot(slot, false);
    draw_slot(slot, true);
  }
}

const MultiPage::SlotData* MultiPage::slot_data(int slot) const {
  if (slot != 1 && slot != 2) return nullptr;
  return data_[static_cast<std::size_t>(slot - 1)].get();
}

IndexWindow MultiPage::window_of(int slot) const { return view(slot); }

int MultiPage::cursor_column(int slot, int index) const {
  const PictureWidget* im = slots_[static_cast<std::size_t>(slot - 1)].IM_k;
  const SlotData* d = slot_data(slot);
  return get_abs_pos(index, im->image().width(), d ? d->signal.block_len : kBlockLen, window_of(slot));
}

bool MultiPage::open_into(int slot) {
  const auto chosen = choose_file ? choose_file() : std::nullopt;
  if (!chosen) return false;
  // A fresh slot with the measurement page's settings (sample rate, sensors, spectrum view);
  // slot 2 takes slot 1's band and method, which the file open then keeps.
  auto d = std::make_unique<SlotData>();
  d->signal.sample_rate = s_.signal->sample_rate;
  d->corr = *s_.corr;
  d->corr.exclude_on = false;
  d->corr.cursor_index = 0;
  d->corr.multi_slot = slot;
  if (slot == 2 && data_[0]) {
    const CorrelationState& first = data_[0]->corr;
    d->corr.filter_li = first.filter_li;
    d->corr.filter_re = first.filter_re;
    d->corr.band_type = first.band_type;
    d->corr.weighting = first.weighting;
    d->corr.hum_notch = first.hum_notch;
  } else {
    d->corr.filter_li = 1;
    d->corr.filter_re = d->corr.hydro ? 250 : d->signal.sample_rate / 2;
  }
  OpenRequest request;
  request.chosen = *chosen;
  // No docs folder: the map viewer keeps the measurement page's position.
  request.script_prefix = s_.settings->script_prefix;
  request.m_unit = s_.settings->m_unit;
  request.len_unit = set_units(s_.settings->m_unit).len_unit;
  CorrelationTargets targets{d->signal, d->corr, d->stats, d->pipe, d->gps, d->start_time, d->stop_time};
  SlotDisplay display(shell_);
  const OpenResult result = open_correlation(request, targets, d->files, display);
  if (result.read.error != CorReadError::none) {
    shell_.show_status(q(s_.lang->lang_str(491) + " " + chosen->string()), true);
    return false;
  }
  data_[static_cast<std::size_t>(slot - 1)] = std::move(d);
  return true;
}

void MultiPage::SB_multi1Click() {
  if (!open_into(1)) return;
  SlotData& d = *data_[0];
  slots_[0].GB->setTitle(q(d.files.opened_name));
  cursor1_ = d.corr.peak_index;
  // The slot's own windows; the measurement page's stay as they are.
  IndexWindow main_view = *s_.main_view;
  bool pipe_zoom = false;
  view1_ = full_window(d.signal.block_len);
  zoom_rohr({main_view, view1_, view2_, pipe_zoom}, 1,
            {d.pipe.pipe_valid, d.pipe.pipe_start, d.pipe.pipe_span, s_.settings->tolerance}, d.signal.block_len);
  Label58->hide();
  Label59->clear();
  draw_slot(1, false);
  draw_slot(1, true);
  if (data_[1]) draw_slot(2, true);  // its cursor follows slot 1's
}

void MultiPage::SB_multi2Click() {
  const IndexWindow w1 = view1_;
  if (!data_[0] || w1.lo >= w1.hi) {
    shell_.pipe_dialogs().show_message(s_.lang->lang_str(70));
    return;
  }
  if (!open_into(2)) return;
  SlotData& d = *data_[1];
  const int width = w1.hi - w1.lo;
  const PipeModel& p = d.pipe;
  if (RB_amulti1->isChecked()) {
    view2_ = {p.pipe_start, p.pipe_start + width};
  } else {
    const int hi = p.pipe_start + p.pipe_span;
    view2_ = {hi - width, hi};
  }
  cursor2_ = d.corr.peak_index;
  draw_slot(2, false);
  draw_slot(2, true);
  slots_[1].GB->setTitle(q(d.files.opened_name));
}

void MultiPage::draw_pipe_strip(int slot) {
  const SlotData* d = slot_data(slot);
  if (!d) return;
  PipePanel* panel = slots_[static_cast<std::size_t>(slot - 1)].PN;
  const Units units = set_units(s_.settings->m_unit);
  panel->set_drawing(layout_pipe_drawing({d->pipe, *s_.materials, *s_.colours, window_of(slot),
                                          d->signal.block_len, panel->width(), slot, s_.settings->m_unit,
                                          units}));
}

void MultiPage::draw_slot(int slot, bool correlation) {
  if (slot != 1 && slot != 2) return;
  SlotData* data = data_[static_cast<std::size_t>(slot - 1)].get();
  if (!data) return;
  SignalData& sig = data->signal;
  const CorrelationState& corr = data->corr;
  Slot& s = slots_[static_cast<std::size_t>(slot - 1)];
  if (!correlation) {
    QImage& image = s.IM_f->image();
    const SpectrumData d = spectrum_snapshot(sig, corr, *s_.colours, corr.spectrum_view, image.height());
    QPainter p(&image);
    spektrum_zeichnen(p, image.rect(), d);
    p.end();
    s.IM_f->update_picture();
    return;
  }
  QImage& image = s.IM_k->image();
  CorrelationData d = correlation_snapshot(sig, corr, *s_.colours, window_of(slot));
  d.draw_cursor = false;  // the slot's cursor is an xor line that a click moves
  QPainter p(&image);
  korrelation_zeichnen(p, image.rect(), d);
  p.end();
  drawn_cursor_[static_cast<std::size_t>(slot - 1)] = -1;
  draw_cursor(slot, cursor(slot));
  const double delay = 1000.0 / sig.sample_rate * (corr.peak_index - sig.centre_index);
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
  if (button != Qt::LeftButton || !data_[0]) return;
  SlotData& first = *data_[0];
  cursor1_ = get_rel_pos(x, slots_[0].IM_k->image().width(), view1_);
  draw_cursor(1, cursor1_);
  if (data_[1]) {
    cursor2_ = cursor1_ + view2_.lo - view1_.lo;
    draw_cursor(2, cursor2_);
  }
  const SignalData& sig = first.signal;
  const double delay = 1000.0 / sig.sample_rate * (cursor1_ - sig.centre_index);
  Label58->setText(q(decimal_correct(delay, s_.settings->m_unit) + "ms"));
  Label58->show();
  const Units units = set_units(s_.settings->m_unit);
  first.corr.multi_slot = 1;
  first.corr.multi_peak1 = cursor1_;
  DistanceEnv env{first.signal, first.corr, 0.0f, s_.settings->m_unit, units, *s_.lang};
  Label59->setText(q(calc_distance_multi(first.pipe, cursor1_, env)));
}

}  // namespace tessaran
