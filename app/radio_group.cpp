#include "app/radio_group.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QRadioButton>
#include <QSignalBlocker>

namespace tessaran {

RadioGroup::RadioGroup(const QString& name, int tag, Qt::Orientation orientation, QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)) {
  setObjectName(name);
  setProperty("tag", tag);
  if (orientation == Qt::Horizontal) {
    layout_ = new QHBoxLayout(this);
  } else {
    layout_ = new QVBoxLayout(this);
  }
  layout_->setContentsMargins(6, 2, 6, 2);
  layout_->setSpacing(8);
  connect(buttons_, &QButtonGroup::idClicked, this, &RadioGroup::clicked);
}

void RadioGroup::set_items(const QStringList& items) {
  for (int i = 0; i < items.size(); ++i) {
    QAbstractButton* b = buttons_->button(i);
    if (b == nullptr) {
      b = new QRadioButton(this);
      b->setObjectName(objectName() + "_item" + QString::number(i));
      buttons_->addButton(b, i);
      layout_->addWidget(b);
      if (i == 0 && buttons_->checkedId() < 0) b->setChecked(true);
    }
    b->setText(items[i]);
  }
}

QStringList RadioGroup::items() const {
  QStringList out;
  for (QAbstractButton* b : buttons_->buttons()) out << b->text();
  return out;
}

int RadioGroup::item_index() const { return buttons_->checkedId(); }

void RadioGroup::set_item_index(int index) {
  const QSignalBlocker quiet(buttons_);
  if (QAbstractButton* b = buttons_->button(index)) b->setChecked(true);
}

void RadioGroup::click(int index) {
  if (QAbstractButton* b = buttons_->button(index)) b->click();
}

}  // namespace tessaran
