/*
 * Builds and fills the rating box with its three lamps, texts and five bars. The constructor
 * creates the widgets once and wires the two buttons; show_panel() then overwrites their contents
 * from a QualityPanel and leaves the visibility of the box itself alone. Button1_ hides the box,
 * and Button2_ hides it and then calls analysis_requested, which is set from outside.
 */
#include "views/gui/quality_panel.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "views/gui/views.h"

namespace tessaran {

namespace {

constexpr int kLampSize = 22;

// Returns the pointer in its own type, so that a widget can be created, named and stored in one
// expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

}  // namespace

Lamp::Lamp(QWidget* parent) : QWidget(parent) { setFixedSize(kLampSize, kLampSize); }

void Lamp::set_brush(QColor c) {
  brush_ = c;
  update();
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(brush_);
  // One pixel less on each side, so that the outline is not cut off at the widget's edge.
  p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

QualityPanelWidget::QualityPanelWidget(QWidget* parent) : QGroupBox(parent) {
  setObjectName("GB_analysis");
  setAutoFillBackground(true);
  // The widgets created here get a parent, which deletes them; the raw pointers in the members own
  // nothing.
  auto* shape1 = named(new QFrame(this), "Shape1");
  shape1->setFrameShape(QFrame::Box);
  auto* lights = new QVBoxLayout(shape1);
  S_red_ = named(new Lamp(shape1), "S_red");
  S_yellow_ = named(new Lamp(shape1), "S_yellow");
  S_green_ = named(new Lamp(shape1), "S_green");
  for (Lamp* l : {S_red_, S_yellow_, S_green_}) lights->addWidget(l);

  L_quality_ = named(new QLabel(this), "L_quality");
  Label8_ = named(new QLabel(this), "Label8");
  Label9_ = named(new QLabel(this), "Label9");
  Label63_ = named(new QLabel(this), "Label63");
  Label63_->setProperty("tag", 84);
  Label63_->setWordWrap(true);
  Button2_ = named(new QPushButton("analysis", this), "Button2");
  Button1_ = named(new QPushButton("x", this), "Button1");
  Button1_->setFixedWidth(28);

  auto* panel12 = named(new QFrame(this), "Panel12");
  auto* stats = new QGridLayout(panel12);
  for (int k = 0; k < 5; ++k) {
    L_stat_[k] = new QLabel(panel12);
    // Object names count from 1, the arrays from 0: index 0 is L_stat1 and APB_1.
    L_stat_[k]->setObjectName(QString("L_stat%1").arg(k + 1));
    L_stat_[k]->setMinimumWidth(70);
    APB_[k] = new QProgressBar(panel12);
    APB_[k]->setObjectName(QString("APB_%1").arg(k + 1));
    APB_[k]->setRange(0, 100);
    stats->addWidget(L_stat_[k], k, 0);
    stats->addWidget(APB_[k], k, 1);
  }

  auto* texts = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(L_quality_), static_cast<QWidget*>(Label8_),
                     static_cast<QWidget*>(Label9_), static_cast<QWidget*>(Label63_)})
    texts->addWidget(w);
  texts->addWidget(Button2_, 0, Qt::AlignLeft);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(shape1, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  top->addWidget(Button1_, 0, Qt::AlignTop);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(panel12);

  connect(Button1_, &QPushButton::clicked, this, &QWidget::hide);
  connect(Button2_, &QPushButton::clicked, this, [this] {
    hide();
    // An empty std::function throws when called, so without a handler the button just hides the
    // panel.
    if (analysis_requested) analysis_requested();
  });
}

void QualityPanelWidget::show_panel(const QualityPanel& panel) {
  S_red_->set_brush(to_qcolor(static_cast<ColourWord>(panel.lamps.S_red)));
  S_yellow_->set_brush(to_qcolor(static_cast<ColourWord>(panel.lamps.S_yellow)));
  S_green_->set_brush(to_qcolor(static_cast<ColourWord>(panel.lamps.S_green)));
  L_quality_->setText(QString::fromStdString(panel.L_quality));
  Label8_->setText(QString::fromStdString(panel.Label8));
  Label9_->setText(QString::fromStdString(panel.Label9));
  // The text and the button of the offer appear and vanish together.
  Label63_->setVisible(panel.analysis_offered);
  Button2_->setVisible(panel.analysis_offered);
  for (int k = 0; k < 5; ++k) {
    // Counts from band changes and exclusions can exceed the blocks; the bar stops at full and
    // its text keeps the true figure.
    APB_[k]->setValue(std::clamp(panel.bars[k], 0, 100));
    // A count of 130 fills the bar to 100 and still reads 130%, because the figure is written into
    // the format instead of being taken from the bar's value.
    APB_[k]->setFormat(QString("%1%").arg(panel.bars[k]));
    L_stat_[k]->setText(QString::fromStdString(panel.labels[k]));
  }
}

}  // namespace tessaran
