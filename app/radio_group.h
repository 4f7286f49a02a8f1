#pragma once
// A group box of radio buttons addressed by item index, as the program's radio groups are:
// the caption carries the language id, the items are set by the program.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QBoxLayout;

namespace tessaran {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& name, int tag, Qt::Orientation orientation, QWidget* parent = nullptr);
  // Replaces the items' captions; new items are added, the index is kept.
  void set_items(const QStringList& items);
  QStringList items() const;
  int item_index() const;
  // Selects without emitting clicked.
  void set_item_index(int index);
  // Clicks item `index` as the operator would.
  void click(int index);

 signals:
  void clicked(int index);

 private:
  QButtonGroup* buttons_;
  QBoxLayout* layout_;
};

}  // namespace tessaran
