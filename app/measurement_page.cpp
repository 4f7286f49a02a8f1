// The measurement page: three bands (time signals, spectrum, correlation) between two
// splitters, the pipe panel below them, and the layout pass format_TS_main.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/engine_ops.h"
#include "app/main_window.h"
#include "app/measurement_pictures.h"
#include "app/pipe_page/pipe_panel.h"
#include "app/pipe_page/pipe_section_list.h"
#include "app/radio_group.h"
#include "views/view_geometry.h"
#include "engine/measurement.h"
#include "state/program_state.h"

namespace tessaran {

namespace {

// Panel14: distances at the sensors (top 5), pipe strip PN_Pipes (30 … 76), total length and
// duration (80), the section grid StringGrid1 (100, five rows of 16 px).
constexpr int kPipeBandHeight = 186;
constexpr int kGridTop = 100;
// The scale's strip is part of the minimum height that layout_spectrum_band assumes for Panel2: 48
// + 20 + 30 = 98 px, which still leaves the spectrum 98 - 48 - 25 = 25 px.
constexpr int kBandRowHeight = 48;     // controls above Image2
constexpr int kScaleHeight = 20;       // Image6

// The parent owns the label. The object name must stay as given where findChild looks it up again
// (Label_time_a, Label_time_b, L_method). A tag of 0 leaves the property unset.
QLabel* make_label(QWidget* parent, const char* name, int tag = 0, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  if (tag != 0) l->setProperty("tag", tag);
  return l;
}

// A red arrow pointing to the side where the peak lies outside the picture's window.
QLabel* make_arrow(QWidget* parent, const char* name, bool left) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 30, 30));
  p.drawPolygon(left ? QPolygon({QPoint(1, 8), QPoint(14, 1), QPoint(14, 15)})
                     : QPolygon({QPoint(15, 8), QPoint(2, 1), QPoint(2, 15)}));
  // The painter must let go of the pixmap before the label takes it; a pixmap should not be copied
  // while it is still being painted on.
  p.end();
  auto* arrow = new QLabel(parent);
  arrow->setObjectName(name);
  arrow->setPixmap(pm);
  arrow->resize(16, 16);
  arrow->hide();
  return arrow;
}

QProgressBar* make_level_bar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setOrientation(Qt::Vertical);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

}  // namespace

// Needs pages[0] and the state. The order inside matters: the panels come first as parents, then
// the controls, and wire_pictures last, because it hands the three panels to the pictures and its
// callbacks use L_delay.
void TForm1::build_measurement_page() {
  QWidget* page = pages[0];
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  splitter = new QSplitter(Qt::Vertical, page);
  splitter->setObjectName("bsSkinSplitter2");
  // Bands may be dragged down to nothing; bsSkinSplitter2Moved handles a Panel1 of height 0, and
  // layout_spectrum_band keeps every picture at least 1 px high.
  splitter->setChildrenCollapsible(true);
  Panel1 = new QWidget(splitter);
  Panel1->setObjectName("Panel1");
  Panel2 = new QWidget(splitter);
  Panel2->setObjectName("Panel2");
  Panel3 = new QWidget(splitter);
  Panel3->setObjectName("Panel3");
  // Index 2 is Panel3: the correlation takes the height a larger window brings, while the two
  // bands above keep theirs.
  splitter->setStretchFactor(2, 1);
  Panel14 = new QWidget(page);
  Panel14->setObjectName("Panel14");
  Panel14->setFixedHeight(kPipeBandHeight);
  layout->addWidget(splitter, 1);
  layout->addWidget(Panel14);
  // Emitted when a handle is moved, not by setSizes, so the handler can call setSizes itself
  // without being entered again.
  connect(splitter, &QSplitter::splitterMoved, this, [this] { bsSkinSplitter2Moved(); });
  // The bands get their final size only once the window's layouts have run (at the first show
  // after the window's own resize): every new band size lays the pictures out again.
  for (QWidget* band : {Panel1, Panel2, Panel3}) band->installEventFilter(this);

  make_label(Panel1, "Label_time_a", 475, "Time signal of sensor A");
  make_label(Panel1, "Label_time_b", 476, "Time signal of sensor B");
  build_band_row(Panel2);
  L_fli = make_label(Panel2, "L_fli");
  L_fre = make_label(Panel2, "L_fre");
  build_result_band();
  wire_pictures();
}

void TForm1::build_band_row(QWidget* row) {
  RadioGroup1 = new RadioGroup("RadioGroup1", 472, Qt::Horizontal, row);
  RadioGroup2 = new RadioGroup("RadioGroup2", 471, Qt::Horizontal, row);
  CB_hydro = new QCheckBox("Hydrophones", row);
  CB_hydro->setObjectName("CB_hydro");
  CB_hydro->setProperty("tag", 473);
  bsSkinButtonLabel1 = new QToolButton(row);
  bsSkinButtonLabel1->setObjectName("bsSkinButtonLabel1");
  bsSkinButtonLabel1->setProperty("tag", 420);
  bsSkinButtonLabel1->setText("Wide band");
  auto* method_label = make_label(row, "L_method", 500, "Method");
  CB_method = new QComboBox(row);
  CB_method->setObjectName("CB_method");
  // Runs once the two radio groups and CB_method exist, since it fills all three. The list is
  // still empty here, so its index is -1 and the choice becomes method_plain.
  set_text();
  connect(RadioGroup1, &RadioGroup::clicked, this, &TForm1::RadioGroup1Click);
  connect(RadioGroup2, &RadioGroup::clicked, this, &TForm1::RadioGroup2Click);
  // clicked reports the operator's click only. Ticking the box from code does not come back
  // through CB_hydroClick and start hydro_changed a second time.
  connect(CB_hydro, &QCheckBox::clicked, this, &TForm1::CB_hydroClick);
  connect(bsSkinButtonLabel1, &QToolButton::clicked, this, [this] {
    band_wide(*state_);
  });
  // activated fires only on a choice by the operator, so clearing and refilling the list in
  // set_text does not switch the method. The item's index is passed on as the CorrelationMethod
  // value.
  connect(CB_method, &QComboBox::activated, this, &TForm1::method_changed);
  (void)method_label;
  CB_interval = new QCheckBox("± interval", row);
  CB_interval->setObjectName("CB_interval");
  CB_interval->setProperty("tag", 509);
  connect(CB_interval, &QCheckBox::toggled, this, [this](bool on) {
    show_interval_ = on;
    show_distances();
  });
}

void TForm1::build_result_band() {
  L_delay = make_label(Panel3, "L_delay");
  QFont f = L_delay->font();
  f.setPixelSize(19);
  f.setBold(true);
  L_delay->setFont(f);
  L_delay->setStyleSheet("color: #c0c0c0;");  // silver 12632256
  // Stays hidden until there is a delay to name; show_delay_label sets its text and place and
  // shows it.
  L_delay->hide();
  ALProgressBar1 = make_level_bar(Panel3, "ALProgressBar1");
  ALProgressBar2 = make_level_bar(Panel3, "ALProgressBar2");
  StaticText1 = make_label(Panel3, "StaticText1");
  StaticText1->hide();

  L_a = make_label(Panel14, "L_a");
  L_b = make_label(Panel14, "L_b");
  LA = make_label(Panel14, "LA", 0, "A");
  LB = make_label(Panel14, "LB", 0, "B");
  L_total = make_label(Panel14, "L_total");
  L_duration = make_label(Panel14, "L_duration");
  L_delay2 = make_label(Panel14, "L_delay2");
  I_arrow_left = make_arrow(Panel14, "I_arrow_left", true);
  I_arrow_right = make_arrow(Panel14, "I_arrow_right", false);
  L_no_pipe = make_label(Panel14, "L_no_pipe", kTextNoPipe);
  L_no_pipe->hide();
  QFont big = L_a->font();
  big.setPixelSize(17);
  big.setBold(true);
  L_a->setFont(big);
  L_b->setFont(big);
}

// Items of the display and band-type choices, and the method list, in the current language.
void TForm1::set_text() {
  const LanguageTable& lang = state_->lang();
  const QString spectrum = lang_qstr(lang, 13);
  // The order is fixed by the handlers: items 0 to 3 are stored as spectrum_view, and item 4 is
  // the coherence view that RadioGroup1Click keeps in gamma_view_ instead.
  RadioGroup1->set_items({lang_qstr(lang, 12), spectrum + " A+B", spectrum + " A", spectrum + " B",
                          lang_qstr(lang, 501)});
  RadioGroup2->set_items({lang_qstr(lang, 16), lang_qstr(lang, 17)});
  // Read before clear(), which drops the index to -1; the operator's method thus survives a change
  // of language. The five texts must follow the order of CorrelationMethod.
  const int method = CB_method->currentIndex();
  CB_method->clear();
  for (int id : {504, 505, 506, 507, 508}) CB_method->addItem(lang_qstr(lang, id));
  CB_method->setCurrentIndex(method < 0 ? method_plain : method);
}

void TForm1::set_hints() {
  pictures_->Image5()->setProperty("tag", 300);
  pictures_->Image2()->setProperty("tag", 301);
  pictures_->Image5()->setToolTip(lang_qstr(state_->lang(), 300));
  pictures_->Image2()->setToolTip(lang_qstr(state_->lang(), 301));
}

// Puts the page into its state without a result: full band, 2D mode, first slot. no_result makes
// redraw_pictures return early and keeps the band controls from starting a calculation. For a mere
// change of size use relayout_pictures, which leaves the measurement alone.
void TForm1::format_TS_main() {
  setWindowTitle(kWindowCaption);
  SignalData& s = state_->signal();
  CorrelationState& c = state_->corr();
  s.no_result = true;
  c.filter_li = 1;
  // Half the sample rate is the highest frequency the signal can hold: 6000 samples per second
  // give 3000 Hz. With hydrophones ticked the band ends at 250 Hz.
  c.filter_re = CB_hydro->isChecked() ? 250 : s.sample_rate / 2;
  ViewWindows& v = state_->views();
  // Comes before the three layout calls, which read the picture edges and widths from these view
  // windows.
  set_picture_layout(v, layout_width());
  if (first_layout_) {
    const AppSettings& set = state_->settings();
    // Before the first show the page control may not have its real height, so the work area sets a
    // lower limit. With a work area of 1040, stored heights of 150 and 200 and a small page,
    // page_h is 900 and the correlation gets 900 - 186 - 150 - 200 - 10 = 354.
    const int page_h = std::max(bsSkinPageControl1->height(), work_area().height() - 140);
    splitter->setSizes({set.time_height, set.coh_height,
                        std::max(60, page_h - kPipeBandHeight - set.time_height - set.coh_height - 10)});
  }
  // The spectrum band goes first: it gives all pictures their rectangles, and
  // layout_correlation_band then reads Image5's geometry to place the level bars.
  layout_spectrum_band();
  layout_correlation_band();
  layout_pipe_panel();
  s.mode_3d = false;
  c.multi_slot = 0;
  // With the coherence item chosen the spectrum view underneath is kept, for instance 2, and item
  // 4 stays selected; with any other item the view returns to 0.
  c.spectrum_view = RadioGroup1->item_index() == 4 ? c.spectrum_view : 0;
  RadioGroup1->set_item_index(gamma_view_ ? 4 : c.spectrum_view);  // the item that is drawn
  set_text();
  if (first_layout_) {
    set_hints();
    engine().reset_all();
  }
  // Cleared only after reset_all, so a relayout asked for until then returns at once.
  first_layout_ = false;
  engine().act_main_buttons();
}

void TForm1::layout_spectrum_band() {
  const ViewWindows& v = state_->views();
  const int time_h = std::max(1, Panel1->height());
  const int coh_h = std::max(kBandRowHeight + kScaleHeight + 30, Panel2->height());
  const int cor_h = std::max(40, Panel3->height());
  PictureLayout g;
  g.show_time = v.show_time;
  g.time_a = QRect(v.pic_left, 24, v.time_pic_width, std::max(1, time_h - 24 - 5));
  g.time_b = QRect(v.time_b_left, 24, v.time_pic_width, std::max(1, time_h - 24 - 5));
  // A Panel2 of 200 px gives a spectrum of 200 - 48 - 25 = 127 px, rows 48 to 174; the scale
  // follows in rows 175 to 194 and 5 px stay free below.
  g.spectrum = QRect(v.pic_left, kBandRowHeight, v.pic_width, std::max(1, coh_h - kBandRowHeight - 25));
  g.scale = QRect(v.pic_left, g.spectrum.bottom() + 1, v.pic_width, kScaleHeight);
  g.correlation = QRect(v.pic_left, 25, v.pic_width, std::max(1, cor_h - 30));
  pictures_->layout(g);
  Panel1->findChild<QLabel*>("Label_time_a")->move(v.pic_left, 4);
  Panel1->findChild<QLabel*>("Label_time_b")->move(v.time_b_left, 4);
  // The edge labels are hidden here with a provisional place; pos_filter_label shows them again
  // once there is a result.
  for (QLabel* l : {L_fli, L_fre}) {
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    l->setStyleSheet("color: white;");
    l->hide();
  }
  L_fli->setText(QString::number(state_->corr().filter_li) + "Hz");
  L_fre->setText(QString::number(state_->corr().filter_re) + "Hz");
  L_fli->adjustSize();
  L_fre->adjustSize();
  L_fli->move(g.spectrum.left() + 2, g.spectrum.top() + 2);
  L_fre->move(g.spectrum.right() - 40, g.spectrum.top() + 2);
  // The controls above Image2 in one row from the picture's left edge.
  int x = v.pic_left;
  // Text widths change with the language, so each control is measured anew and the next one starts
  // from its right edge.
  for (QWidget* w : std::initializer_list<QWidget*>{RadioGroup1, RadioGroup2, CB_hydro}) {
    w->adjustSize();
    w->setGeometry(x, 2, w->sizeHint().width(), kBandRowHeight - 4);
    x += w->width() + 10;
  }
  bsSkinButtonLabel1->adjustSize();
  bsSkinButtonLabel1->move(CB_hydro->geometry().right() + 20, RadioGroup1->y() + 10);
  QWidget* method_label = Panel2->findChild<QLabel*>("L_method");
  method_label->adjustSize();
  x = bsSkinButtonLabel1->geometry().right() + 30;
  method_label->move(x, RadioGroup1->y() + 14);
  CB_method->adjustSize();
  CB_method->move(method_label->geometry().right() + 8, RadioGroup1->y() + 10);
  CB_interval->adjustSize();
  CB_interval->move(CB_method->geometry().right() + 20, RadioGroup1->y() + 12);
  pictures_->draw_scale();
}

void TForm1::layout_correlation_band() {
  const QRect r = pictures_->Image5()->geometry();
  ALProgressBar1->setGeometry(r.left() - 17, r.top(), 12, r.height());
  // right() is the last column inside the picture, hence the + 1. For a picture from 60 with width
  // 800 the bar starts at 864, leaving 4 px free.
  ALProgressBar2->setGeometry(r.right() + 1 + 4, r.top(), 12, r.height());
  StaticText1->setGeometry(r.left(), r.top(), r.width(), 21);
  L_delay->raise();
  StaticText1->raise();
}

void TForm1::layout_pipe_panel() {
  const ViewWindows& v = state_->views();
  LA->move(v.pic_left - 30 + 16, 20);
  LB->move(v.pic_left + v.pic_width + 16, 20);
  L_a->move(v.pic_left - 30, 5);
  L_b->move(v.pic_left + v.pic_width, 5);
  L_duration->adjustSize();
  L_duration->move(v.pic_left + (v.pic_width - L_duration->width()) / 2, 80);
  L_total->move(v.pic_left + 50, 80);
  // The arrows just inside the sensors, at the height of the pipe strip's middle.
  I_arrow_left->move(std::max(0, v.pic_left - 18), 45);
  I_arrow_right->move(v.pic_left + v.pic_width + 2, 45);
  L_no_pipe->adjustSize();
  L_no_pipe->move(v.pic_left + std::max(0, (v.pic_width - L_no_pipe->width()) / 2), 45);
  // The first layout can run before the pipe page exists; until then there is neither strip nor
  // grid to place.
  if (pipe_list) {
    PN_Pipes->setGeometry(v.pic_left, 30, v.pic_width, 46);
    pipe_list->StringGrid1()->move(v.pic_left + 50, kGridTop);
  }
  refresh_pipe_strip();
}

void TForm1::bsSkinSplitter2Moved() {
  // The bands keep what the operator dragged; they are stored with the settings.
  AppSettings& set = state_->settings();
  // A size of 0 makes QSplitter hide the band, so it is reopened at 1 px.
  if (Panel1->height() == 0) splitter->setSizes({1, Panel2->height(), Panel3->height()});
  set.time_height = Panel1->height();
  set.coh_height = Panel2->height();
  // Set before the relayout, which passes it to the pictures. At 45 px the time pictures still
  // have 45 - 24 - 5 = 16 px of height.
  state_->views().show_time = Panel1->height() >= 45;
  relayout_pictures();
}

// Width the pictures are laid out for: the page once the window is on the screen, the screen's
// work area before.
int TForm1::layout_width() const {
  // A page that has not been laid out yet already reports a default width, so a width above 0
  // alone is not enough.
  if (isVisible() && pages[0] != nullptr && pages[0]->width() > 0) return pages[0]->width();
  return work_area().width();
}

// A new size of the window or of a band: the pictures take the new geometry and show again what
// they showed. The measurement (band, buttons, a running 3D history) goes on untouched.
void TForm1::relayout_pictures() {
  // Resize events can arrive while the window is still being built, before the state or the
  // pictures exist; first_layout_ covers the time up to the end of the first format_TS_main.
  if (!state_ || first_layout_) return;
  set_picture_layout(state_->views(), layout_width());
  layout_spectrum_band();
  layout_correlation_band();
  layout_pipe_panel();
  redraw_pictures();
}

void TForm1::redraw_pictures() {
  const SignalData& s = state_->signal();
  if (s.no_result) return;
  pictures_->draw_time_signals();
  pictures_->draw_spectrum(gamma_view_ ? 4 : state_->corr().spectrum_view);
  pos_filter_label();
  // In 3D mode the band shows the history instead of a single curve, so the delay comes from
  // show_history_delay and not from the peak index.
  if (s.mode_3d) {
    pictures_->draw_history(state_->corr().history_view == 0);
    show_history_delay();
  } else {
    pictures_->draw_correlation();
    show_delay_label(state_->corr().peak_index);
    show_distances();
  }
  refresh_pipe_strip();
  update_accessible_results();
}

// L_fli with its right edge at the lower band edge, L_fre with its left edge at the upper one;
// white on the picture, so both stay inside it (the full band's "1Hz" and "3000Hz" at its ends).
void TForm1::pos_filter_label() {
  const CorrelationState& c = state_->corr();
  const QRect r = pictures_->Image2()->geometry();
  const int fs = state_->signal().sample_rate;
  L_fli->setText(QString::number(c.filter_li) + "Hz");
  L_fre->setText(QString::number(c.filter_re) + "Hz");
  L_fli->adjustSize();
  L_fre->adjustSize();
  // The inner max keeps the upper limit from falling below the lower one when a label is wider
  // than the picture, which std::clamp does not allow. For a picture from 60 to 859, a 50 px label
  // wanted at 860 lands at 810.
  const auto inside = [&r](int x, int width) { return std::clamp(x, r.left(), std::max(r.left(), r.right() + 1 - width)); };
  L_fli->move(inside(r.left() + freq_to_x(c.filter_li, r.width(), fs) - L_fli->width(), L_fli->width()), r.top() + 5);
  L_fre->move(inside(r.left() + freq_to_x(c.filter_re, r.width(), fs), L_fre->width()), r.top() + 15);
  L_fli->show();
  L_fre->show();
  L_fli->raise();
  L_fre->raise();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == Panel1 || watched == Panel2 || watched == Panel3) &&
      !relayout_queued_) {
    // One layout change can resize all three bands; the flag folds these events into a single
    // pass, run when control returns to the event loop. It is cleared before the pass, so a resize
    // caused by the pass itself queues another.
    relayout_queued_ = true;
    QTimer::singleShot(0, this, [this] {
      relayout_queued_ = false;
      relayout_pictures();
    });
  }
  // The event is only observed: the band still gets its own resize handling.
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  relayout_pictures();
}

}  // namespace tessaran
