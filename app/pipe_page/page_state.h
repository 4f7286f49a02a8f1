#pragma once
// The parts of the program's state that the pipe page, the pipe drawing and the multi page
// read and change, as references into the one owner. Taken from ProgramState once
// (page_state_of); tests build it over their own small structs.
#include <filesystem>
#include <functional>

#include "app/lang/Usprache.h"
#include "dsp/signal_data.h"
#include "files/correlation_file.h"
#include "files/settings.h"
#include "pipe/leak_position.h"
#include "pipe/material_table.h"
#include "pipe/sections.h"
#include "views/colour_table.h"

namespace tessaran {

class ProgramState;

// A view window kept as two integers by its owner.
struct WindowRef {
  int* lo = nullptr;
  int* hi = nullptr;
  IndexWindow get() const { return {*lo, *hi}; }
  void set(int new_lo, int new_hi) const {
    *lo = new_lo;
    *hi = new_hi;
  }
};

struct PageState {
  PipeModel* pipe = nullptr;
  MaterialTable* materials = nullptr;
  AppSettings* settings = nullptr;  // m_unit, language, tolerance
  const std::filesystem::path* config_folder = nullptr;
  const std::filesystem::path* docs_dir = nullptr;
  const LanguageTable* lang = nullptr;
  const ColourTable* colours = nullptr;
  SignalData* signal = nullptr;
  CorrelationState* corr = nullptr;
  Statistics* stats = nullptr;
  WindowRef main_view;
  WindowRef multi1_view;
  WindowRef multi2_view;
  bool* pipe_zoom = nullptr;
  CorrelationFiles* files = nullptr;
  GpsPosition* gps = nullptr;
  TDateTime* start_time = nullptr;
  TDateTime* stop_time = nullptr;
  // Measurement reset, run by a file open once the file has been read.
  std::function<void()> reset_all;

  MaterialFiles material_files() const {
    return {*config_folder, settings->language, settings->m_unit};
  }
};

PageState page_state_of(ProgramState& state);

}  // namespace tessaran
