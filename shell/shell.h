#pragma once
// What the pages and windows around the main window may ask of it. TForm1 implements this;
// the pipe page, the multi page, the protocol page and the report window take a Shell& and
// never include the main window's header, so each can be built and tested on its own (tests
// hand them a small fake shell).
#include <QString>

class QWidget;

namespace tessaran {

class ProgramState;
class PipeDialogs;

class Shell {
 public:
  virtual ~Shell() = default;

  // The one owner of the program's state (signal data, correlation, statistics, engine, pipe,
  // materials, settings and folders, colours, view windows, language, file state, GPS).
  virtual ProgramState& state() = 0;
  // Parent for dialogs and message boxes.
  virtual QWidget* window() = 0;
  // Yes/no and number input with the program's own windows (TYesNoForm, TF_input).
  virtual PipeDialogs& pipe_dialogs() = 0;

  // Any page change stops a measurement; pages call this before they change shared state.
  virtual void stop_measurement() = 0;
  // Redo the correlation step on the stored mean and redraw the measurement page (after a
  // pipe change, a file open, a reversal).
  virtual void redraw_measurement() = 0;
  // Redraw the pipe strip, the distances and the leak marker of the measurement page.
  virtual void refresh_pipe_strip() = 0;
  // Status bar StaticText1: a plain notice, or the red failure bar when error is true.
  virtual void show_status(const QString& text, bool error = false) = 0;
  // Caption of the main window, e.g. after a file was opened or saved.
  virtual void set_caption(const QString& text) = 0;
  // Switch the page control to page 0 … 4 (0 measurement, 1 pipe, 2 multi, 3 protocol,
  // 4 configuration); the page-change rules run as if the operator had chosen it.
  virtual void show_page(int index) = 0;
};

}  // namespace tessaran
