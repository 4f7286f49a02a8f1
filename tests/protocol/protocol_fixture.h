/*
 * Lets a ProtocolPage run without the rest of the program. PlainState creates the folders and
 * holds the measurement data, and its context() ties the page to these objects and to callbacks
 * that note what was called. FakeShell takes the place of the main window, and Answers replaces
 * the file, colour, message and confirm dialogs. A test fills the state, queues its answers, works
 * the page and then reads the counters and lists. State, shell and answers have to outlive the
 * page, because the callbacks point back into them.
 */
#pragma once
// The protocol page over plain state of its own, a fake main window that records what the page
// asks of it, and dialogs answered by the test.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

#include "app/protocol/protocol_page.h"
#include "shell/shell.h"
#include "tests/common/file_helpers.h"

namespace tessaran::testing {

class FakePipeDialogs : public PipeDialogs {
 public:
  // No is the default, so a recording is stored only in tests that set kModalYes.
  int answer = kModalNo;
  int asked = 0;
  // Returns its third argument unchanged, while get_input() gives no value at all, as after a
  // cancel.
  std::string input_box(const std::string&, const std::string&, const std::string& d) override { return d; }
  std::optional<std::string> get_input(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  YesNoAnswer ask_yes_no(const YesNoQuestion&) override {
    ++asked;
    return YesNoAnswer{answer, {}};
  }
  void show_message(const std::string&) override {}
};

class FakeShell : public Shell {
 public:
  QWidget main_window;
  // Owned by main_window, which deletes it as its child.
  QPushButton* play = new QPushButton(&main_window);
  FakePipeDialogs dialogs;
  QString caption;
  int redraws = 0;
  int stops = 0;
  std::function<void()> on_stop;  // what stopping the measurement does besides counting
  FakeShell() { play->setObjectName("bsSkinButtonLabel7"); }
  ProgramState& state() override { std::abort(); }  // the page is given its state directly
  QWidget* window() override { return &main_window; }
  PipeDialogs& pipe_dialogs() override { return dialogs; }
  void stop_measurement() override {
    // Counted before the hook runs, so the hook already sees the new number.
    ++stops;
    if (on_stop) on_stop();
  }
  void redraw_measurement() override { ++redraws; }
  void refresh_pipe_strip() override {}
  void show_status(const QString&, bool) override {}
  void set_caption(const QString& text) override { caption = text; }
  void show_page(int) override {}
};

// The state a measurement leaves, the settings and folders of a documents folder of the test's.
struct PlainState {
  SignalData signal;
  CorrelationState corr;
  Statistics stats;
  PipeModel pipe;
  GpsPosition gps;
  double start_time = 0.0;
  double stop_time = 0.0;
  std::filesystem::path sound_file;
  CorrelationFiles files;
  AppSettings settings;
  AppFolders folders;
  LanguageTable lang;
  NullDisplay display;
  int resets = 0;
  bool play_enabled = false;

  explicit PlainState(const std::filesystem::path& docs) {
    // The program folder is placed below docs too, which keeps the paths of a test inside its own
    // folder.
    folders = folder_names(docs, docs / "program");
    for (const auto& d : {folders.data_folder, folders.config_folder, folders.pics_folder,
                          folders.temp_folder})
      std::filesystem::create_directories(d);
    settings.data_dir = folders.data_folder.string();
    // Tests compare messages with these texts word for word. The %1 in 597 is replaced by the line
    // number.
    for (auto [id, text] : std::initializer_list<std::pair<int, const char*>>{
             {48, "Save the recording as well?"}, {223, "map unreadable"}, {225, "Enter a text first."},
             {226, "Choose a symbol first."}, {491, "The file could not be read:"},
             {597, "Invalid number in line %1."}, {611, "Text"}, {643, "Replace these files?"}})
      lang.set(id, text);
  }
  // The lambdas hold this, so the object must neither move nor end while a page uses the context.
  ProtocolContext context() {
    return ProtocolContext{CorrelationTargets{signal, corr, stats, pipe, gps, start_time, stop_time},
                           sound_file, files, settings, folders, lang, display,
                           [this] { ++resets; }, [] { return std::string("m"); },
                           [this](bool on) { play_enabled = on; }};
  }
};

// Answers for the page's dialogs, taken in order; every message is kept.
struct Answers {
  // An empty queue gives an empty name, which is what Qt's file dialogs return on cancel.
  std::deque<QString> files;
  QStringList messages;
  QStringList errors;
  QStringList questions;
  // Holds for every question until a test changes it; it is not used up like the file names.
  bool confirm_answer = true;
  ProtocolDialogs dialogs() {
    ProtocolDialogs d;
    // Opening and saving draw on the same queue, so names are queued in the order in which the
    // dialogs appear.
    auto next = [this] {
      if (files.empty()) return QString();
      QString f = files.front();
      files.pop_front();
      return f;
    };
    d.open_file = [next](QWidget*, const QString&, const QString&) { return next(); };
    d.save_file = [next](QWidget*, const QString&, const QString&, const QString&) { return next(); };
    // No colour, as after a cancel, so the present one is kept.
    d.colour = [](QWidget*, const QColor&) { return std::optional<QColor>(); };
    d.message = [this](QWidget*, const QString& t) { messages << t; };
    d.error = [this](QWidget*, const QString& t) { errors << t; };
    d.confirm = [this](QWidget*, const QString& t) {
      questions << t;
      return confirm_answer;
    };
    return d;
  }
};

}  // namespace tessaran::testing
