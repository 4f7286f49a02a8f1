#pragma once
// The pipe table page (page 1): ten group boxes GroupBox1 … GroupBox10, one per pipe section,
// and the material table editor GB_tools. Every control kind has one handler for all ten
// boxes: it copies the widgets into the core's PipeTableForm, runs the core's handler and
// copies the form back, so the page's rules live in pipe/sections and are shared with tests.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/pipe_page/page_state.h"
#include "pipe/sections.h"
#include "pipe/units.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace tessaran {

class Shell;
class MaterialEditor;
class PageDialogs;

class PipeTablePage : public QWidget {
  Q_OBJECT
 public:
  PipeTablePage(Shell& shell, QWidget* parent = nullptr);
  PipeTablePage(Shell& shell, PageState state, QWidget* parent = nullptr);
  ~PipeTablePage() override;

  // Operations named as the program names them.
  void setup_pipe_table();
  void setup_pipe_table_from_open();
  void prepare_table_fields();
  void bsSkinButtonLabel17Click();  // one section more
  void bsSkinButtonLabel19Click();  // one section less
  void tools_toggle();              // open or close the material table editor
  void load_material_table();       // load_pipetable_ini, then prepare_table_fields
  // "<->": reverses the sections and fills the page from the records.
  void Button3Click();

  // The page is shown: at least one section, filled from an opened file or read from the
  // controls, then laid out.
  void enter_page();
  // The page is left: the pipe is applied (pipe_valid, layout) and the main view zooms to it
  // with the tolerance margin; the editor closes without reloading.
  void back_from_table();

  // The labels of the RP_material ribbon page: section count and total length.
  QLabel* bsSkinStdLabel2() const { return count_label_; }
  QLabel* bsSkinStdLabel3() const { return total_label_; }
  MaterialEditor* GB_tools() const { return editor_; }
  // Height of the screen's work area for the section limit; 0 = the screen's own.
  void set_work_area_height(int height) { work_area_height_ = height; }
  const PipeTableForm& form() const { return form_; }
  const PageState& page_state() const { return s_; }
  void apply_language();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Group {
    QGroupBox* box = nullptr;
    QLineEdit* E_l = nullptr;
    QComboBox* CB_m = nullptr;
    QComboBox* CB_d = nullptr;
    QLineEdit* vel = nullptr;
    QCheckBox* CB = nullptr;
    QToolButton* PSB_ul = nullptr;
    QToolButton* PSB_dl = nullptr;
    QToolButton* PSB_uv = nullptr;
    QToolButton* PSB_dv = nullptr;
    std::array<QLabel*, 4> captions{};
  };

  void build_group(int n);
  void wire_group(int n);
  // widgets → form (what the operator can change directly: selections, check boxes)
  void copy_in();
  // form → widgets
  void copy_out();
  void after_change();
  // One handler step: widgets → form, the core's handler, form → widgets.
  void handle(const std::function<void(const PipeEnv&)>& core_handler);
  PipeEnv env();
  int work_area_height() const;
  // Section number from a control's name: the digits after the prefix.
  static int section_of(const QObject* sender, int prefix_length);

  void CB_m1Change(int n);
  void CB_d1Change();
  void CB_1Click(int n);
  void check_l(int n);
  void check_v(int n);
  void speed_button_down(QToolButton* button);
  void PSB_dl1MouseUp();
  void inc_timerTimer();

  Shell& shell_;
  PageState s_;
  Units units_;
  int m_unit_ = 0;
  std::unique_ptr<PageDialogs> dialogs_;
  PipeTableForm form_;
  IncState inc_;
  std::array<Group, kMaxSections> groups_{};
  QWidget* sections_area_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* count_label_ = nullptr;
  QLabel* total_label_ = nullptr;
  QTimer* inc_timer_ = nullptr;
  MaterialEditor* editor_ = nullptr;
  int work_area_height_ = 0;
  bool copying_ = false;
  bool edited_ = false;  // the operator changed the table since the page was entered
};

}  // namespace tessaran
