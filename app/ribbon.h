#pragma once
// The ribbon: a tab bar with one row of command buttons per page, and the application menu.
// Pages and buttons carry their language id in "tag"; tab captions follow the pages' captions.
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace tessaran {

class RibbonPage : public QWidget {
  Q_OBJECT
 public:
  explicit RibbonPage(QWidget* parent = nullptr);
  QString caption() const { return caption_; }
  void set_caption(const QString& text);
  // A command button: caption under its icon, objectName and language id as given.
  QToolButton* add_button(const QString& name, int tag, const QString& caption, const QIcon& icon = {});
  // Any other control in the row (radio groups, the method choice).
  void add_widget(QWidget* widget);
  void add_separator();
  void finish();  // closes the row

 signals:
  void caption_changed(const QString& text);

 private:
  QString caption_;
  QHBoxLayout* row_;
};

class Ribbon : public QWidget {
  Q_OBJECT
 public:
  explicit Ribbon(QWidget* parent = nullptr);
  RibbonPage* add_page(const QString& name, int tag, const QString& caption);
  RibbonPage* page(int index) const { return pages_.value(index); }
  int count() const { return static_cast<int>(pages_.size()); }
  int current() const;
  void set_current(int index);
  void set_tab_visible(int index, bool visible);
  bool tab_visible(int index) const;
  QTabBar* tabs() const { return tabs_; }
  QMenu* application_menu() const { return menu_; }

 signals:
  void page_changed(int index);

 private:
  QTabBar* tabs_;
  QStackedWidget* stack_;
  QToolButton* menu_button_;
  QMenu* menu_;
  QList<RibbonPage*> pages_;
};

}  // namespace tessaran
