#pragma once
// The multi-correlation page (page 2): two stored correlations of one leak side by side, each
// slot with its spectrum, its correlation curve, its pipe strip and its own delay label. Slot
// 2's window has the width of slot 1's pipe window and is aligned with it at the common sensor
// ("|<" sensor A, ">|" sensor B); a click into slot 1's curve sets the cursor there and the
// matching cursor in slot 2.
//
// Each slot holds the correlation opened into it (signal, band and method, pipe, times) and its
// own window, apart from the measurement page's result: comparing two files never changes the
// measurement, its comment, sketch or recording, so a later save cannot mix two jobs. Slot 2
// is correlated under slot 1's band and method.
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/pipe_page/page_state.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace tessaran {

class Shell;
class PictureWidget;
class PipePanel;

class MultiPage : public QWidget {
  Q_OBJECT
 public:
  MultiPage(Shell& shell, QWidget* parent = nullptr);
  MultiPage(Shell& shell, PageState state, QWidget* parent = nullptr);
  ~MultiPage() override;

  // Layout of the page on a work area of that size (the screen's when empty).
  void format_TS_multi(QSize work_area = {});
  void SB_multi1Click();
  void SB_multi2Click();
  // Cursor click into IM_k_multi1 at picture column x (left button only).
  void IM_k_multi1MouseDown(int x, Qt::MouseButton button);
  // Draws slot 1 or 2: the spectrum, or the curve with its delay label and pipe strip. The
  // window's Display hands its slot drawings here.
  void draw_slot(int slot, bool correlation);
  void apply_language();

  // The file dialog; tests answer it. Nothing when cancelled.
  std::function<std::optional<std::filesystem::path>()> choose_file;

  // What a slot holds once a file was opened into it.
  struct SlotData {
    SignalData signal;
    CorrelationState corr;
    Statistics stats;
    PipeModel pipe;
    GpsPosition gps;
    TDateTime start_time = 0.0;
    TDateTime stop_time = 0.0;
    CorrelationFiles files;
  };
  // Nothing while the slot is empty.
  const SlotData* slot_data(int slot) const;
  IndexWindow view(int slot) const { return slot == 1 ? view1_ : view2_; }
  // The cursor index of a slot (its peak after opening, then where slot 1 was clicked).
  int cursor(int slot) const { return slot == 1 ? cursor1_ : cursor2_; }

 private:
  struct Slot {
    QGroupBox* GB = nullptr;
    QToolButton* SB = nullptr;
    PictureWidget* IM_f = nullptr;
    PictureWidget* IM_k = nullptr;
    PipePanel* PN = nullptr;
    QLabel* delay = nullptr;  // this slot's delay of the peak
  };
  void build_slot(int slot);
  bool open_into(int slot);
  void draw_pipe_strip(int slot);
  void draw_cursor(int slot, int index);
  IndexWindow window_of(int slot) const;
  int cursor_column(int slot, int index) const;

  Shell& shell_;
  PageState s_;
  std::array<std::unique_ptr<SlotData>, 2> data_;
  IndexWindow view1_{0, 0};  // slot 1's pipe window: aligns slot 2, maps the cursor
  IndexWindow view2_{0, 0};
  int cursor1_ = 0;
  int cursor2_ = 0;
  std::array<Slot, 2> slots_{};
  QLabel* Label58 = nullptr;
  QLabel* Label59 = nullptr;
  QLabel* Label62 = nullptr;
  QRadioButton* RB_amulti1 = nullptr;
  QRadioButton* RB_bmulti1 = nullptr;
  std::array<int, 2> drawn_cursor_{-1, -1};  // column of each slot's cursor line, -1 none
};

}  // namespace tessaran
