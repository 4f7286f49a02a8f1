#pragma once
// The program over the stepped simulated sensors: the test moves the sensors' clock, runs the
// audio requests by hand and fires Timer1 itself, so every cycle is deterministic and fast.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Ustartbild.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/qt_runtime.h"
#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "engine/measurement.h"
#include "pipe/leak_position.h"
#include "state/program_state.h"

namespace tessaran::testing {

inline constexpr std::size_t kRecorderFrames = 8192;  // frames per buffer of Audio1

class WindowFixture {
 public:
  // `settings`: the settings file found at start; nullptr for a first start without one.
  explicit WindowFixture(SimConfig config = {}, QRect work_area = QRect(0, 0, 1366, 768),
                         const char* settings = "[system]\r\nversion=3.33\r\n")
      : sim_(config, SimMode::stepped) {
    static int serial = 0;
    docs_ = std::filesystem::temp_directory_path() /
            ("tessaran_window_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(docs_);
    std::filesystem::create_directories(docs_);
    // Settings of this version: no update question at start.
    const std::filesystem::path config_dir = docs_ / "OrvoTec" / "TessaranPC" / "config";
    std::filesystem::create_directories(config_dir.parent_path());
    std::filesystem::copy(std::filesystem::path(TESSARAN_SOURCE_PROGRAM_FOLDER) / "config", config_dir,
                          std::filesystem::copy_options::recursive);
    if (settings != nullptr) std::ofstream(config_dir / "orvo_k610.ini") << settings;
    ProgramOptions o;
    o.platform = &sim_;
    o.simulated = true;
    o.program_folder = TESSARAN_SOURCE_PROGRAM_FOLDER;
    o.docs_dir = docs_;
    o.main_thread = &main_;
    o.now = [this] { return now_days_; };
    o.work_area = work_area;
    o.modal_start = false;
    program_ = create_program(o);
    form().resize(work_area.size());
  }
  ~WindowFixture() {
    program_.reset();
    std::error_code ec;
    std::filesystem::remove_all(docs_, ec);
  }

  TForm1& form() { return *program_->form; }
  Program& program() { return *program_; }
  ProgramState& state() { return form().state(); }
  template <typename T = QWidget>
  T* find(const char* name) {
    T* w = form().findChild<T*>(name);
    if (w == nullptr) qFatal("no control %s", name);
    return w;
  }
  void click(const char* name) { find<QAbstractButton>(name)->click(); }
  void confirm_start() { program_->start->bsSkinButtonLabel1->click(); }

  // The sensors record `frames` more frames; the audio requests run in between.
  void feed(std::size_t frames) {
    while (frames > 0) {
      const std::size_t n = std::min<std::size_t>(frames, 1000);
      sim_.advance_samples(n);
      main_.drain();
      now_days_ += static_cast<double>(n) / kSampleRate / 86400.0;
      frames -= n;
    }
  }
  // Three recorder buffers hold a whole block; then Timer1 ticks.
  void cycle() {
    feed(3 * kRecorderFrames);
    form().Timer1().fire();
  }

  // The usual starting point of a test of the result: the start window answered, the
  // simulated pipe entered, a 2D measurement of `cycles` blocks, stopped.
  void measure_2d(int cycles = 1) {
    confirm_start();
    enter_pipe();
    click("bsSkinButtonLabel3");
    for (int i = 0; i < cycles; ++i) cycle();
    click("bsSkinButtonLabel6");
  }

  // The simulated pipe entered as the operator would: one section on the correlation axis.
  void enter_pipe(const SimConfig& config = {}) {
    PipeModel& pipe = state().pipe();
    pipe.section_count = 1;
    Tsection& s = pipe.pipe_sections[0];
    s.length = static_cast<float>(config.sections[0].length);
    s.vel = static_cast<int>(config.sections[0].velocity);
    s.material = "ductile iron";
    s.diameter = "150";
    pipe.total_length = s.length;
    pipe.pipe_valid = true;
    pipeseclist_layout(pipe, state().signal());
    compute_end_margin(pipe, 10);
  }

 private:
  SimPlatform sim_;
  ManualQueue main_;
  double now_days_ = 45000.5;
  std::filesystem::path docs_;
  std::unique_ptr<Program> program_;
};

}  // namespace tessaran::testing
