#include "app/dialogs/Uyesnoform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaran {

namespace {
// Result of a close by other means than the two buttons (the platform's close request).
constexpr int kClosedOtherwise = 2;
}  // namespace

TYesNoForm::TYesNoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("YesNoForm");
  setWindowTitle("TessaranPC");
  // A fixed border without system buttons: the question is answered with the two buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label1->setMinimumWidth(320);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->hide();
  Button1 = new QPushButton("Yes", this);
  Button1->setObjectName("Button1");
  Button1->setProperty("tag", 49);
  Button2 = new QPushButton("No", this);
  Button2->setObjectName("Button2");
  Button2->setProperty("tag", 50);
  Button1->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Button1, &QPushButton::clicked, this, [this] { done(6); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(7); });
}

void TYesNoForm::reject() { done(kClosedOtherwise); }

}  // namespace tessaran
