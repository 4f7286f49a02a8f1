// A long run of the window as the program builds it (create_program, the Qt event loop, Timer1
// a QTimer, the audio requests queued into the GUI thread) over the simulated sensors in real
// time, driven through the window's own controls on a schedule, the way a technician works a
// day: continuous recording on, a 3D measurement, the band dragged on the spectrum, stop, save
// (the recording question and the save dialog answered), the ribbon pages switched, and again.
//
// It prints at the start, every --report-every minutes and at the end: resident memory, open
// file descriptors, threads, blocks recorded and processed, blocks lost, saves and the longest
// Timer1 tick, with the heap in use (malloc's own count) beside the resident memory so that a
// growth of what the program holds can be told from fragmentation and freed pages kept.
// Memory is also taken at the same point of every cycle (after the save, its dialogs closed,
// the recording stopped); the first of these at or after 5 minutes (or half of a shorter run)
// is the reference. It fails (exit 1) when a later same-point figure of the resident memory or
// of the heap in use is more than 5 % over the reference, when a block is lost
// (an overrun of the recorder, a whole block recorded before a tick and never processed, or the
// two channels of a run of different lengths), or when a saved set reopens differently from
// what the window held when it was saved.
//
//   soak_window [--minutes=60] [--report-every=5] [--cycle=180] [--keep-pixmap-cache]
// --keep-pixmap-cache leaves Qt's pixmap cache as the program fills it (see mark_memory): it
// shows that cache reaching its bound over many short cycles.
// Run it under a display (scripts/soak uses xvfb-run).
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/Uyesnoform.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/protocol/protocol_page.h"
#include "app/qt_runtime.h"
#include "app/ribbon.h"
#include "app/Ustartbild.h"
#include "audio/recorder.h"
#include "audio/sim/sim_platform.h"
#include "engine/measurement.h"
#include "files/correlation_file.h"
#include "pipe/leak_position.h"
#include "state/program_state.h"

namespace {

using namespace tessaran;
using Clock = std::chrono::steady_clock;

struct Options {
  double minutes = 60.0;
  double report_minutes = 5.0;
  double cycle_seconds = 180.0;  // one measurement, its save and the page round
  bool keep_pixmap_cache = false;
};

long status_field(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// malloc's own count: the bytes of live allocations (small and mmap'd ones) and the bytes the
// heap holds from the system, in kB.
struct HeapUse {
  long in_use_kb = 0;
  long held_kb = 0;
};
HeapUse heap_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return {static_cast<long>((m.uordblks + m.hblkhd) / 1024), static_cast<long>((m.arena + m.hblkhd) / 1024)};
}

long open_fds() {
  std::error_code ec;
  long n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n - 1;  // the directory's own
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a save must bring back: the values of the .cor file as the window held them, the
// recording and the comment.
struct SavedState {
  int filter_li = 0, filter_re = 0;
  int section_count = 0;
  std::vector<float> lengths;
  std::vector<int> velocities;
  std::vector<TComplex> cross_avg;
  std::vector<float> mag_a, mag_b;
  double start_time = 0.0, stop_time = 0.0;
  std::string recording;
  std::vector<std::string> comment;
};

class Soak : public QObject {
 public:
  Soak(Options o, std::filesystem::path docs)
      : o_(o), docs_(std::move(docs)), sim_(SimConfig{}, SimMode::real_time) {}

  int run();

 private:
  TForm1& form() { return *program_->form; }
  template <typename T = QWidget>
  T* find(const char* name) {
    T* w = form().findChild<T*>(name);
    if (w == nullptr) fail(std::string("no control ") + name);
    return w;
  }
  void click(const char* name) {
    if (auto* b = find<QAbstractButton>(name)) b->click();
  }
  void fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    std::fflush(stdout);
    failed_ = true;
  }
  double elapsed_s() const { return std::chrono::duration<double>(Clock::now() - t0_).count(); }

  void enter_pipe();
  void tick();
  void step();
  void start_run();
  void end_run();
  void drag_band();
  void save_and_compare();
  void answer_modal();
  void report(const char* label);
  void mark_memory();
  void switch_page(int index) {
    form().bsRibbon1->set_current(index);  // the ribbon's tab, as a click on it
    ++page_switches_;
  }

  std::size_t whole_blocks(std::size_t stream_bytes) const {
    return stream_bytes < kBlockStreamBytes ? 0 : (stream_bytes - kBlockStreamBytes) / engine().block_hop_bytes() + 1;
  }
  std::size_t processed_blocks() {
    return (engine().next_block_offset() - kStreamSkipBytes) / engine().block_hop_bytes();
  }
  MeasurementEngine& engine() const { return program_->form->engine(); }

  Options o_;
  std::filesystem::path docs_;
  SimPlatform sim_;
  std::unique_ptr<Program> program_;
  Clock::time_point t0_;
  bool failed_ = false;

  // The schedule: the step of the current cycle and when the cycle began.
  int cycle_ = 0;
  int step_ = 0;
  bool in_step_ = false;
  double cycle_start_s_ = 0.0;

  // The running measurement.
  bool running_ = false;
  double run_start_s_ = 0.0;
  std::size_t available_at_last_tick_ = 0;  // whole blocks recorded when the last tick began

  // Totals.
  std::size_t blocks_recorded_ = 0, blocks_processed_ = 0, blocks_lost_ = 0;
  std::uint64_t overruns_ = 0;
  long runs_ = 0, saves_ = 0, saves_equal_ = 0, band_changes_ = 0, page_switches_ = 0;
  double longest_tick_ms_ = 0.0;
  long ticks_ = 0;
  double frames_deficit_s_ = 0.0;  // most sound a run lacked against the wall clock
  // Memory at the same point of each cycle (after the save); the reference is the first such
  // point at or after the baseline time.
  long rss_reference_kb_ = 0, heap_reference_kb_ = 0;
  long rss_last_mark_kb_ = 0, heap_last_mark_kb_ = 0;
  long rss_most_mark_kb_ = 0, heap_most_mark_kb_ = 0;
  long rss_most_kb_ = 0;
  int next_report_ = 1;

  // The modal answers of a save.
  std::filesystem::path save_as_;
  std::filesystem::path last_saved_;
  std::vector<std::string> modal_notes_;
  int file_dialog_tries_ = 0;
};

void Soak::enter_pipe() {
  // The simulated pipe as the operator types it on the pipe page: one section on the axis.
  const SimConfig config = sim_.config();
  PipeModel& pipe = form().state().pipe();
  pipe.section_count = 1;
  Tsection& s = pipe.pipe_sections[0];
  s.length = static_cast<float>(config.sections[0].length);
  s.vel = static_cast<int>(config.sections[0].velocity);
  s.material = "ductile iron";
  s.diameter = "150";
  pipe.total_length = s.length;
  pipe.pipe_valid = true;
  pipeseclist_layout(pipe, form().state().signal());
  compute_end_margin(pipe, 10);
}

// Timer1's tick as the window runs it, timed, with the blocks on hand when it began.
void Soak::tick() {
  MeasurementEngine& e = engine();
  const bool live = e.continuous_run() && e.state().streaming_on && e.state().stream_a;
  const std::size_t available = live ? whole_blocks(e.state().stream_a->size()) : 0;
  const auto t = Clock::now();
  e.Timer1Timer();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  longest_tick_ms_ = std::max(longest_tick_ms_, ms);
  ++ticks_;
  if (live) available_at_last_tick_ = available;
}

void Soak::start_run() {
  form().show_page(0);
  click("bsSkinButtonLabel2");  // 3D correlation
  running_ = engine().state().streaming_on;
  if (!running_) {
    fail("the 3D measurement did not start: " + find<QLabel>("StaticText1")->text().toStdString());
    return;
  }
  if (!engine().continuous_run()) fail("the measurement does not record continuously");
  ++runs_;
  run_start_s_ = elapsed_s();
  available_at_last_tick_ = 0;
}

void Soak::end_run() {
  if (!running_) return;
  MeasurementEngine& e = engine();
  click("bsSkinButtonLabel6");  // stop
  running_ = false;
  const double seconds = elapsed_s() - run_start_s_;
  const MeasurementState& st = e.state();
  if (!st.stream_a || !st.stream_b) {
    fail("a run ended without its streams");
    return;
  }
  const std::size_t size_a = st.stream_a->size(), size_b = st.stream_b->size();
  const std::size_t recorded = whole_blocks(size_a);
  const std::size_t processed = processed_blocks();
  std::size_t lost = 0;
  if (size_a != size_b) {
    fail("the channels of run " + std::to_string(runs_) + " differ: " + std::to_string(size_a) + " and " +
         std::to_string(size_b) + " bytes");
    lost += 1;
  }
  if (available_at_last_tick_ > processed) lost += available_at_last_tick_ - processed;
  const std::uint32_t overruns = e.Audio1().Recorder().Overruns();
  overruns_ += overruns;
  lost += overruns;
  blocks_recorded_ += recorded;
  blocks_processed_ += processed;
  blocks_lost_ += lost;
  if (lost > 0)
    fail("run " + std::to_string(runs_) + " lost " + std::to_string(lost) + " block(s): " + std::to_string(recorded) +
         " recorded, " + std::to_string(processed) + " processed, " + std::to_string(available_at_last_tick_) +
         " on hand at the last tick, " + std::to_string(overruns) + " overrun(s)");
  // Sound against the wall clock: the simulation's clock thread keeps pace with real time.
  const double frames = static_cast<double>(size_a - std::min<std::size_t>(size_a, kStreamSkipBytes)) / 2.0;
  frames_deficit_s_ = std::max(frames_deficit_s_, seconds - frames / kSampleRate);
}

void Soak::drag_band() {
  // A band drawn on the spectrum picture from right to left, as in the window: the second
  // cycle's band differs from the first.
  QWidget* image2 = find("Image2");
  if (image2 == nullptr || !image2->isEnabled() || !image2->isVisible()) return;
  const int w = image2->width();
  const int from = (band_changes_ % 2 == 0 ? w / 10 : w / 4), to = from / 2;
  const int before_li = form().state().corr().filter_li, before_re = form().state().corr().filter_re;
  QTest::mousePress(image2, Qt::LeftButton, {}, QPoint(from, 10));
  QTest::mouseMove(image2, QPoint((from + to) / 2, 10));
  QTest::mouseRelease(image2, Qt::LeftButton, {}, QPoint(to, 10));
  ++band_changes_;
  const int li = form().state().corr().filter_li, re = form().state().corr().filter_re;
  if (li == before_li && re == before_re && band_changes_ > 1)
    std::printf("note: the band drag of cycle %d left the band at %d-%d Hz\n", cycle_, li, re);
}

// Answers whatever modal window a save opens: yes to storing the recording, the file name in
// the save dialog, OK to any message (noted).
void Soak::answer_modal() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return;
  if (auto* yes_no = qobject_cast<TYesNoForm*>(modal)) {
    yes_no->Button1->click();
  } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    // The name typed into the dialog's own field, as the user does: selectFile alone races
    // with the listing of the folder, which may put a file already there into the field.
    if (++file_dialog_tries_ > 100) {
      modal_notes_.push_back("the save dialog did not take the name " + save_as_.string());
      files->reject();
      return;
    }
    files->setDirectory(QString::fromStdString(save_as_.parent_path().string()));
    if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) {
      edit->setText(QString::fromStdString(save_as_.filename().string()));
    } else {
      files->selectFile(QString::fromStdString(save_as_.string()));
    }
    static_cast<QDialog*>(files)->accept();  // QFileDialog::accept, which takes the name
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    modal_notes_.push_back(box->text().toStdString());
    box->reject();  // its escape answer: a question about overwriting is answered "no"
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    modal_notes_.push_back("a dialog " + dialog->objectName().toStdString() + " was closed");
    dialog->reject();
  }
}

void Soak::save_and_compare() {
  MeasurementEngine& e = engine();
  if (!e.signal().data_valid) return;  // nothing measured: the save button is off
  SavedState before;
  before.filter_li = e.corr().filter_li;
  before.filter_re = e.corr().filter_re;
  before.section_count = e.pipe().section_count;
  for (int i = 0; i < before.section_count; ++i) {
    before.lengths.push_back(e.pipe().pipe_sections[static_cast<std::size_t>(i)].length);
    before.velocities.push_back(e.pipe().pipe_sections[static_cast<std::size_t>(i)].vel);
  }
  before.cross_avg = e.signal().cross_avg;
  before.mag_a = e.signal().mag_a;
  before.mag_b = e.signal().mag_b;
  before.start_time = e.state().start_time;
  before.stop_time = e.state().stop_time;
  before.recording = file_bytes(e.temp_wave());
  if (auto* page = form().findChild<ProtocolPage*>()) {
    const QPlainTextEdit* memo = page->memo();
    const QString text = memo->toPlainText();
    if (!text.isEmpty())
      for (const QString& line : text.split('\n')) before.comment.push_back(line.toStdString());
  }

  save_as_ = docs_ / "saves" / ("soak_" + std::to_string(saves_ + 1) + ".cor");
  std::filesystem::create_directories(save_as_.parent_path());
  modal_notes_.clear();
  file_dialog_tries_ = 0;
  QTimer answerer;
  answerer.setInterval(20);
  connect(&answerer, &QTimer::timeout, this, [this] { answer_modal(); });
  answerer.start();
  click("bsSkinButtonLabel13");  // save: returns once its dialogs are answered
  answerer.stop();
  ++saves_;

  const std::string n = std::to_string(saves_);
  std::vector<std::string> diffs;
  for (const std::string& note : modal_notes_) diffs.push_back("message: " + note);
  const CorrelationFileNames names = correlation_file_names(save_as_);
  const CorReadResult read = read_correlation_file(names.cor, e.signal().block_len, 0.0);
  if (!read.data) {
    diffs.push_back("the .cor file does not read: " + read.detail);
  } else {
    const CorrelationFileData& d = *read.data;
    if (d.header.filter_li != before.filter_li || d.header.filter_re != before.filter_re)
      diffs.push_back("band " + std::to_string(d.header.filter_li) + "-" + std::to_string(d.header.filter_re) +
                      " Hz, saved from " + std::to_string(before.filter_li) + "-" + std::to_string(before.filter_re));
    if (d.header.section_count != before.section_count) diffs.push_back("section count");
    for (int i = 0; i < std::min(d.header.section_count, before.section_count); ++i) {
      const Tsection& s = d.header.sections[static_cast<std::size_t>(i)];
      if (std::abs(s.length - before.lengths[static_cast<std::size_t>(i)]) > 0.005f ||
          s.vel != before.velocities[static_cast<std::size_t>(i)])
        diffs.push_back("section " + std::to_string(i + 1));
    }
    // 15 significant digits carry a float exactly.
    const std::size_t len = std::min(before.cross_avg.size(), d.cross_avg.size());
    if (d.cross_avg.size() < len || d.mag_a.size() < len || d.mag_b.size() < len) diffs.push_back("short blocks");
    std::size_t differing = 0;
    for (std::size_t i = 0; i < len && i < d.mag_a.size() && i < d.mag_b.size(); ++i) {
      if (d.cross_avg[i].re != before.cross_avg[i].re || d.cross_avg[i].im != before.cross_avg[i].im ||
          d.mag_a[i] != before.mag_a[i] || d.mag_b[i] != before.mag_b[i])
        ++differing;
    }
    if (differing > 0) diffs.push_back(std::to_string(differing) + " spectrum values");
    if (std::abs(d.header.start_time - before.start_time) > 1e-8 ||
        std::abs(d.header.stop_time - before.stop_time) > 1e-8)
      diffs.push_back("start or stop time");
  }
  if (file_bytes(names.wav) != before.recording) diffs.push_back("the recording " + names.wav.filename().string());
  if (before.recording.size() <= 44) diffs.push_back("temp.wav holds no samples");
  const std::string comment = file_bytes(names.txt);
  if (comment_lines_from_bytes(comment) != before.comment) diffs.push_back("the comment");

  if (diffs.empty()) {
    ++saves_equal_;
    // Only the latest set is kept: an hour of saved recordings would fill the disk for nothing.
    if (!last_saved_.empty()) {
      const CorrelationFileNames old = correlation_file_names(last_saved_);
      for (const auto& p : {old.cor, old.wav, old.wav_alz, old.txt, old.bmp}) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
      }
    }
    last_saved_ = save_as_;
  } else {
    std::string all;
    for (const std::string& d : diffs) all += (all.empty() ? "" : "; ") + d;
    fail("save " + n + " reopens differently: " + all);
  }
}

void Soak::report(const char* label) {
  const long rss = status_field("VmRSS");
  rss_most_kb_ = std::max(rss_most_kb_, rss);
  const HeapUse heap = heap_use();
  // The running measurement's blocks so far with the totals of the finished ones.
  std::size_t recorded = blocks_recorded_, processed = blocks_processed_;
  if (running_ && engine().state().stream_a) {
    recorded += whole_blocks(engine().state().stream_a->size());
    processed += processed_blocks();
  }
  std::printf("%-7s %6.1f min  RSS %7ld kB  heap in use %7ld kB (held %7ld kB)  fds %3ld  threads %3ld"
              "  blocks recorded %6zu  processed %6zu  lost %zu"
              "  overruns %llu  runs %ld  saves %ld (%ld equal)  band changes %ld  page switches %ld"
              "  longest tick %.1f ms (%ld ticks)  sound lag %.2f s\n",
              label, elapsed_s() / 60.0, rss, heap.in_use_kb, heap.held_kb, open_fds(), status_field("Threads"),
              recorded, processed, blocks_lost_, static_cast<unsigned long long>(overruns_), runs_, saves_, saves_equal_, band_changes_,
              page_switches_, longest_tick_ms_, ticks_, frames_deficit_s_);
  std::fflush(stdout);
}

// Memory at the same point of every cycle: the run stopped, the save done and its dialogs gone
// (their deferred deletes ran in the seconds since). The first save opens the file dialog,
// which loads what it needs once, so the reference comes after it.
//
// Qt's pixmap cache (QPixmapCache, least recently used, bounded at cacheLimit() kB) keeps what
// each save's dialogs drew as new entries, about 390 kB a save, until the bound; a save every
// 3 minutes reaches it only after more than an hour, so it would read as a steady growth. It is
// emptied here, after its share is printed, and the figures compared are what remains.
void Soak::mark_memory() {
  const double now = elapsed_s();
  const double baseline_at = std::min(o_.report_minutes * 60.0, o_.minutes * 60.0 / 2.0);
  const long heap_with_cache_kb = heap_use().in_use_kb;
  if (!o_.keep_pixmap_cache) QPixmapCache::clear();
  const long rss = status_field("VmRSS");
  const HeapUse heap = heap_use();
  rss_last_mark_kb_ = rss;
  heap_last_mark_kb_ = heap.in_use_kb;
  std::printf("cycle %-3d %6.1f min  after the save: RSS %7ld kB  heap in use %7ld kB (held %7ld kB)  Qt's pixmap cache "
              "%ld kB, %s\n",
              cycle_ + 1, now / 60.0, rss, heap.in_use_kb, heap.held_kb, heap_with_cache_kb - heap.in_use_kb,
              o_.keep_pixmap_cache ? "kept" : "emptied");
  if (rss_reference_kb_ == 0) {
    if (now >= baseline_at && saves_ > 0) {
      rss_reference_kb_ = rss;
      heap_reference_kb_ = heap.in_use_kb;
      std::printf("memory reference: RSS %ld kB, heap in use %ld kB at %.1f min\n", rss, heap.in_use_kb, now / 60.0);
    }
    std::fflush(stdout);
    return;
  }
  rss_most_mark_kb_ = std::max(rss_most_mark_kb_, rss);
  heap_most_mark_kb_ = std::max(heap_most_mark_kb_, heap.in_use_kb);
  std::fflush(stdout);
  if (failed_) return;
  if (rss > rss_reference_kb_ * 105 / 100)
    fail("resident memory after save " + std::to_string(saves_) + " is " + std::to_string(rss) +
         " kB, more than 5 % over the reference " + std::to_string(rss_reference_kb_) + " kB");
  else if (heap.in_use_kb > heap_reference_kb_ * 105 / 100)
    fail("heap in use after save " + std::to_string(saves_) + " is " + std::to_string(heap.in_use_kb) +
         " kB, more than 5 % over the reference " + std::to_string(heap_reference_kb_) + " kB");
}

// The schedule of one cycle, as fractions of its length: start, two band drags while it
// records, stop and save, then each ribbon page and back to the measurement page.
void Soak::step() {
  // A save waits in its dialogs' event loops, where this timer fires too: the schedule goes on
  // only once the step has returned.
  if (in_step_) return;
  in_step_ = true;
  struct StepEnd {
    bool& flag;
    ~StepEnd() { flag = false; }
  } step_end{in_step_};
  const double now = elapsed_s();
  const double total = o_.minutes * 60.0;
  const double report_every = o_.report_minutes * 60.0;
  if (now >= next_report_ * report_every && now < total) {
    report("report");
    ++next_report_;
  }
  if (now >= total) {
    end_run();
    report("end");
    QApplication::exit(failed_ ? 1 : 0);
    return;
  }

  const double c = o_.cycle_seconds;
  const double t = now - cycle_start_s_;
  struct Step {
    double at;
    std::function<void()> run;
  };
  const std::vector<Step> plan = {
      {0.0, [this] { start_run(); }},
      {0.35, [this] { drag_band(); }},
      {0.6, [this] { drag_band(); }},
      {0.8, [this] {
         end_run();
         save_and_compare();
       }},
      {0.84, [this] {
         mark_memory();
         switch_page(1);
       }},
      {0.87, [this] { switch_page(2); }},
      {0.90, [this] { switch_page(3); }},
      {0.93, [this] { switch_page(4); }},
      {0.96, [this] { switch_page(0); }},
  };
  if (step_ < static_cast<int>(plan.size()) && t >= plan[static_cast<std::size_t>(step_)].at * c) {
    plan[static_cast<std::size_t>(step_)].run();
    ++step_;
  }
  if (t >= c) {
    ++cycle_;
    step_ = 0;
    cycle_start_s_ = now;
  }
}

int Soak::run() {
  // Settings of this version in a documents folder of the run's own: no update question.
  const std::filesystem::path config_dir = docs_ / "OrvoTec" / "TessaranPC" / "config";
  std::filesystem::create_directories(config_dir.parent_path());
  std::filesystem::copy(std::filesystem::path(TESSARAN_SOURCE_PROGRAM_FOLDER) / "config", config_dir,
                        std::filesystem::copy_options::recursive);
  std::ofstream(config_dir / "orvo_k610.ini") << "[system]\r\nversion=3.33\r\n";

  ProgramOptions options;
  options.platform = &sim_;
  options.simulated = true;
  options.program_folder = TESSARAN_SOURCE_PROGRAM_FOLDER;
  options.docs_dir = docs_;
  options.modal_start = false;
  program_ = create_program(options);
  form().showMaximized();
  if (program_->start == nullptr) {
    fail("the start window did not open");
    return 1;
  }
  program_->start->bsSkinButtonLabel1->click();
  form().show_page(4);
  if (auto* continuous = find<QCheckBox>("CB_continuous")) continuous->setChecked(true);
  form().show_page(0);
  enter_pipe();
  form().Timer1().set_tick([this] { tick(); });

  t0_ = Clock::now();
  std::printf("soak: %.1f min, a cycle every %.0f s, report every %.1f min; %s; Qt's pixmap cache bounded at %d kB\n",
              o_.minutes, o_.cycle_seconds, o_.report_minutes, QApplication::platformName().toStdString().c_str(),
              QPixmapCache::cacheLimit());
  report("start");
  QTimer driver;
  driver.setInterval(100);
  connect(&driver, &QTimer::timeout, this, [this] { step(); });
  driver.start();
  const int rc = QApplication::exec();
  driver.stop();
  program_.reset();
  if (rss_reference_kb_ > 0 && rss_most_mark_kb_ > 0) {
    auto pct = [](long now, long ref) { return 100.0 * static_cast<double>(now - ref) / static_cast<double>(ref); };
    std::printf("memory after each save: reference RSS %ld kB, heap in use %ld kB; last RSS %ld kB (%+.1f %%), heap "
                "in use %ld kB (%+.1f %%); most RSS %ld kB (%+.1f %%), heap in use %ld kB (%+.1f %%); most RSS at "
                "any time %ld kB\n",
                rss_reference_kb_, heap_reference_kb_, rss_last_mark_kb_, pct(rss_last_mark_kb_, rss_reference_kb_),
                heap_last_mark_kb_, pct(heap_last_mark_kb_, heap_reference_kb_), rss_most_mark_kb_,
                pct(rss_most_mark_kb_, rss_reference_kb_), heap_most_mark_kb_,
                pct(heap_most_mark_kb_, heap_reference_kb_), rss_most_kb_);
  } else {
    std::printf("memory: no same-point figure after the reference to compare (a run of too few cycles)\n");
  }
  std::printf("%s\n", rc == 0 && !failed_ ? "soak passed" : "soak FAILED");
  return rc == 0 && !failed_ ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--minutes=", 10) == 0) {
      o.minutes = std::atof(a + 10);
    } else if (std::strncmp(a, "--report-every=", 15) == 0) {
      o.report_minutes = std::atof(a + 15);
    } else if (std::strncmp(a, "--cycle=", 8) == 0) {
      o.cycle_seconds = std::atof(a + 8);
    } else if (std::strcmp(a, "--keep-pixmap-cache") == 0) {
      o.keep_pixmap_cache = true;
    } else {
      std::fprintf(stderr, "usage: soak_window [--minutes=60] [--report-every=5] [--cycle=180] [--keep-pixmap-cache]\n");
      return 2;
    }
  }
  if (!(o.minutes > 0.0) || !(o.report_minutes > 0.0) || !(o.cycle_seconds >= 10.0)) {
    std::fprintf(stderr, "soak_window: minutes and report interval above 0, a cycle of 10 s or more\n");
    return 2;
  }
  // A short run still saves twice: at most half of it per cycle.
  o.cycle_seconds = std::min(o.cycle_seconds, o.minutes * 60.0 / 2.0);
  QApplication app(argc, argv);
  QApplication::setApplicationName("K610");
  const std::filesystem::path docs =
      std::filesystem::temp_directory_path() / ("tessaran_soak_" + std::to_string(::getpid()));
  std::filesystem::remove_all(docs);
  int rc = 1;
  {
    Soak soak(o, docs);
    rc = soak.run();
  }
  std::error_code ec;
  std::filesystem::remove_all(docs, ec);
  return rc;
}
