#pragma once
// Program entry: the windows in their order of creation (main window, yes/no window, report
// window, number input window, start window) and the start sequence up to the shown main
// window.
#include <QStringList>
#include <filesystem>
#include <memory>

#include "app/main_window.h"

namespace tessaran {

class AudioBackends;
class TF_input;
class TYesNoForm;
class Tstartbild;

struct ProgramOptions {
  // Empty: the real sound cards with the simulated sensors after them.
  AudioPlatform* platform = nullptr;
  bool simulated = false;  // with `platform`: the default input is the simulated sensors
  std::filesystem::path program_folder;  // empty: the folder of the running program
  std::filesystem::path docs_dir;        // empty: the user's documents folder
  MainThread* main_thread = nullptr;
  std::function<double()> now;
  QRect work_area;
  bool modal_start = true;  // false: the start window is only opened (tests answer it)
};

struct Program {
  Program();
  ~Program();
  std::unique_ptr<AudioBackends> backends;
  std::unique_ptr<TForm1> form;
  TYesNoForm* yes_no = nullptr;
  QWidget* printer = nullptr;
  TF_input* input = nullptr;
  Tstartbild* start = nullptr;  // nullptr when the sound-card check failed
  QStringList creation_order;
};

// Creates the windows and runs the start window. With modal_start it returns once the start
// window was answered; otherwise the start window is open when it returns.
std::unique_ptr<Program> create_program(const ProgramOptions& options);

// main(): QApplication, create_program, main window shown, message loop.
int run_program(int argc, char** argv);

}  // namespace tessaran
