#include "app/ribbon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaran {

namespace {
constexpr int kIconSize = 28;
constexpr int kRowHeight = 78;
}  // namespace

RibbonPage::RibbonPage(QWidget* parent) : QWidget(parent) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(4, 2, 4, 2);
  row_->setSpacing(2);
}

void RibbonPage::set_caption(const QString& text) {
  caption_ = text;
  emit caption_changed(text);
}

QToolButton* RibbonPage::add_button(const QString& name, int tag, const QString& caption, const QIcon& icon) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  b->setProperty("tag", tag);
  b->setText(caption);
  b->setIcon(icon);
  b->setIconSize(QSize(kIconSize, kIconSize));
  b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setMinimumWidth(64);
  row_->addWidget(b);
  return b;
}

void RibbonPage::add_widget(QWidget* widget) { row_->addWidget(widget); }

void RibbonPage::add_separator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  row_->addWidget(line);
}

void RibbonPage::finish() { row_->addStretch(1); }

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
  setObjectName("bsRibbon1");
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("bsRibbonTabs");
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  menu_button_ = new QToolButton(this);
  menu_button_->setObjectName("bsAppMenuButton");
  menu_button_->setText("K610");
  menu_button_->setPopupMode(QToolButton::InstantPopup);
  menu_button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  menu_ = new QMenu(menu_button_);
  menu_->setObjectName("bsAppMenu");
  menu_button_->setMenu(menu_);
  stack_ = new QStackedWidget(this);
  stack_->setFixedHeight(kRowHeight);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(menu_button_);
  top->addWidget(tabs_);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(stack_);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    stack_->setCurrentIndex(index);
    emit page_changed(index);
  });
}

RibbonPage* Ribbon::add_page(const QString& name, int tag, const QString& caption) {
  auto* page = new RibbonPage(stack_);
  page->setObjectName(name);
  page->setProperty("tag", tag);
  const int index = static_cast<int>(pages_.size());
  pages_.append(page);
  stack_->addWidget(page);
  {
    const QSignalBlocker quiet(tabs_);  // the first tab selects itself; no page change yet
    tabs_->addTab(caption);
  }
  connect(page, &RibbonPage::caption_changed, this, [this, index](const QString& text) { tabs_->setTabText(index, text); });
  page->set_caption(caption);
  return page;
}

int Ribbon::current() const { return tabs_->currentIndex(); }

void Ribbon::set_current(int index) { tabs_->setCurrentIndex(index); }

void Ribbon::set_tab_visible(int index, bool visible) { tabs_->setTabVisible(index, visible); }

bool Ribbon::tab_visible(int index) const { return tabs_->isTabVisible(index); }

}  // namespace tessaran
