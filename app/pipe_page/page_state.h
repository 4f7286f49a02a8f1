#pragma once
// The parts of the program's state that the pipe page, the pipe drawing and the multi page
// read and change, as references into the one owner. Taken from ProgramState once
// (page_state_of); tests build it over their own small structs.
#include <filesystem>
#include <functional>

#include "lang/Usprache.h"
#include "dsp/signal_data.h"
#include "files/correlation_file.h"
#include "files/settings.h"
#include "pipe/leak_position.h"
#include "pipe/material_table.h"
#include "pipe/sections.h"
#include "views/colour_table.h"

namespace tessaran {

class ProgramState;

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
  IndexWindow* main_view = nullptr;    // the measurement page's window (slot 0 and 1 curves)
  IndexWindow* multi1_view = nullptr;  // slot 1's pipe window: aligns slot 2, maps the cursor
  IndexWindow* multi2_view = nullptr;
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
