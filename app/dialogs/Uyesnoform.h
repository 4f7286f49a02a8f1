#pragma once
// The yes/no question window: Label1 the question (several lines allowed), Edit1 an optional
// free text field, Button1 "yes" (modal result 6) and Button2 "no" (7). The window has no close
// button; any other way of closing it gives 2, which callers treat like "no".
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaran {

class TYesNoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TYesNoForm(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;

  void reject() override;  // Escape or the window manager: result 2
};

}  // namespace tessaran
