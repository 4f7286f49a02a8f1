#pragma once
// The program's state and its one owner. The main window creates one ProgramState for the life
// of the program and hands it on by reference; nothing else holds state of its own beyond the
// widgets. Qt-free, so the command-line tools and the tests build it too.
#include <chrono>
#include <filesystem>
#include <functional>

#include "lang/Usprache.h"
#include "audio/Audio.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"
#include "engine/measurement.h"
#include "files/correlation_file.h"
#include "files/folders.h"
#include "files/map_link.h"
#include "files/settings.h"
#include "pipe/material_table.h"
#include "pipe/sections.h"
#include "views/colour_table.h"
#include "views/view_windows.h"

namespace tessaran {

// What the program's surroundings provide. All references must outlive the ProgramState.
struct ProgramSetup {
  AudioPlatform& platform;
  MainThread& main_thread;  // receives the audio components' requests
  Display& display;         // the main window; the engine wraps it with its bookkeeping
  CycleTimer& timer;        // Timer1
  std::filesystem::path temp_folder;  // holds temp.wav and the player's PLAY.TMP
  std::function<double()> now;  // date-time in days since 1899-12-30; empty: the local clock
};

class ProgramState {
 public:
  explicit ProgramState(ProgramSetup setup);
  ~ProgramState();
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  // The measurement engine with the sample streams and audio components; signal data,
  // correlation state, statistics and pipe model are its own and are reached through it.
  MeasurementEngine& engine() { return engine_; }
  SignalData& signal() { return engine_.signal(); }
  CorrelationState& corr() { return engine_.corr(); }
  Statistics& stats() { return engine_.stats(); }
  PipeModel& pipe() { return engine_.pipe(); }

  MaterialTable& materials() { return materials_; }
  AppSettings& settings() { return settings_; }
  AppFolders& folders() { return folders_; }
  ColourTable& colours() { return colours_; }
  ViewWindows& views() { return views_; }
  LanguageTable& lang() { return lang_; }
  CorrelationFiles& file() { return file_; }  // the last saved or opened correlation
  GpsPosition& gps() { return gps_; }

  // The measurement state that a save reads and an open replaces.
  CorrelationTargets correlation_targets();
  // open_correlation over this state, drawn through the engine's display; the measurement reset
  // is the engine's unless the request brings its own. An opened file points sound_file at its
  // recording and enables the play command exactly when that exists.
  OpenResult open_correlation(OpenRequest request);
  SaveResult save_correlation(const SaveRequest& request);

  const MeasurementEngine& engine() const { return engine_; }
  const MaterialTable& materials() const { return materials_; }
  const AppSettings& settings() const { return settings_; }
  const AppFolders& folders() const { return folders_; }
  const ColourTable& colours() const { return colours_; }
  const ViewWindows& views() const { return views_; }
  const LanguageTable& lang() const { return lang_; }
  const CorrelationFiles& file() const { return file_; }
  const GpsPosition& gps() const { return gps_; }

 private:
  // The engine reads the language table: declared before it so that it is built first and
  // destroyed last.
  LanguageTable lang_;
  MaterialTable materials_;
  AppSettings settings_;
  AppFolders folders_;
  ColourTable colours_;
  ViewWindows views_;
  CorrelationFiles file_;
  GpsPosition gps_;
  MeasurementEngine engine_;
};

}  // namespace tessaran
