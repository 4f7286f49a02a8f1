// Start of the program to the main window shown, on the offscreen platform: the windows in
// their order, the folders and settings, the language, both layout passes, the start window
// answered, and the main window's first paint. The simulated sensors stand in for the sound
// card so that the figure does not depend on the machine's audio devices.
#include <QApplication>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Ustartbild.h"
#include "app/program.h"
#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "bench/common/best_time_reporter.h"

namespace {

using namespace tessaran;

void BM_start_to_main_window(benchmark::State& state) {
  const std::filesystem::path docs =
      std::filesystem::temp_directory_path() / ("tessaran_bench_start_" + std::to_string(::getpid()));
  // A settings file of this version: the first start's update question would wait for an answer.
  const std::filesystem::path config = docs / "OrvoTec" / "TessaranPC" / "config";
  std::filesystem::create_directories(config.parent_path());
  std::filesystem::copy(std::filesystem::path(TESSARAN_SOURCE_PROGRAM_FOLDER) / "config", config,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::ofstream(config / "orvo_k610.ini") << "[system]\r\nversion=3.33\r\n";
  for (auto _ : state) {
    SimPlatform sim({}, SimMode::stepped);
    ManualQueue main_thread;
    ProgramOptions o;
    o.platform = &sim;
    o.simulated = true;
    o.program_folder = TESSARAN_SOURCE_PROGRAM_FOLDER;
    o.docs_dir = docs;
    o.main_thread = &main_thread;
    o.work_area = QRect(0, 0, 1920, 1080);
    o.modal_start = false;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Program> p = create_program(o);
    if (p->start != nullptr) p->start->bsSkinButtonLabel1->click();
    p->form->resize(1920, 1050);
    p->form->show();
    QApplication::processEvents();
    p->form->grab();  // the first paint of every visible widget
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    p.reset();
  }
  std::error_code ec;
  std::filesystem::remove_all(docs, ec);
}
BENCHMARK(BM_start_to_main_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(argc, argv, reporter)) return 1;
  for (const auto& [name, ns] : reporter.ns)
    std::printf("%s: best %.1f ms (goal <= 500 ms)\n", name.c_str(), ns / 1e6);
  return 0;
}
