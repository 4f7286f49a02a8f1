#pragma once
// The number input window: Label1 the prompt, Edit1 the value, Button1 OK (modal result 6),
// Button2 Cancel (7). A key filter on Edit1 lets through what the input format allows.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaran {

class TF_input : public QDialog {
  Q_OBJECT
 public:
  explicit TF_input(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;

  // "float", "integer" or any other text (no filter).
  QString input_format;
  bool input_ok = false;  // the last input was confirmed
  QString input_text;     // confirmed text of the last input; kept on cancel

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

// What the key filter does with one typed character: Enter confirms, the others are kept or
// dropped by the input format.
enum class KeyVerdict { accept, discard, confirm };
KeyVerdict filter_key(QChar typed, const QString& input_format);

// Shows the window modally with the prompt and the value; true (and input_text set) on OK.
bool get_input(TF_input& form, const QString& i_label, const QString& val, const QString& format);

}  // namespace tessaran
