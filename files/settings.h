#pragma once
// The settings file "orvo_k610.ini" in config_folder and the record that the rest of the
// program reads. Field names are the key names of the file.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/folders.h"

namespace tessaran {

// Version written to the settings file; a file with another version triggers the update
// question at start.
inline constexpr std::string_view kProgramVersion = "3.33";
inline constexpr std::string_view kSettingsFileName = "orvo_k610.ini";

struct AppSettings {
  std::string label = "OrvoTec";    // [user] company label, printed in the report header
  std::string logo;                 // [user] logo picture file name, no folder
  std::string language = "english"; // [user] language file name without ".csv"
  int m_unit = 0;                   // [user] 0 metric, 1 imperial
  std::string script_prefix;        // [user] handed on to the map viewer's settings
  std::string data_dir;             // [files] first folder of the open/save dialogs
  std::string version;              // [system] program version that last wrote the file
  int time_height = 56;             // [user] pixels of the time-signal band
  int tolerance = 10;               // [user] percent of the pipe length around the zoomed pipe
  int skin_index = 0;               // [system]
  int coh_height = 120;             // [user] pixels of the spectrum/coherence band
  std::string sound_card;           // [system] capture device by its name; empty = the default
  // [user] continuous_recording: 1 = the recorder runs through a live measurement and every
  // recorded block is analysed; 0 (the default) = a block per cycle, the recorder restarted.
  bool continuous_recording = false;
  // [system] window: the main window's last place, "left,top,width,height,maximized" in
  // pixels and 0/1; empty = the screen's work area, maximized.
  std::string window;
  // [user] velocity_uncertainty: percent (0 … 50) by which the real sound velocities may differ
  // from the typed ones (95 %); it widens the distances' ± and the zone at each pipe end.
  int velocity_uncertainty = 5;
};

// Values of other modules that load_ini sets: the stored sampling_frequ is never read back.
struct IniGlobals {
  int sample_rate = 6000;  // Hz
  bool show_time = true;   // time_height > 44
};

std::filesystem::path settings_file(const AppFolders& folders);

// Reads the settings file; a missing file or key gives the default. An integer key whose text is
// not a whole number also gives the default. Afterwards an empty data_dir, or one naming a
// folder that does not exist, becomes data_folder (created when missing).
IniGlobals load_ini(const AppFolders& folders, AppSettings& settings);
// Writes every key (version = "3.33") in the fixed order, so that a new file holds the
// sections user, files, system. False when the file cannot be written.
bool save_ini(const AppFolders& folders, const AppSettings& settings, int sample_rate);

// Deletes and re-copies "config" and "pics" from the program folder, saving the settings right
// after the config copy so that they survive.
void reset_folders(const AppFolders& folders, const AppSettings& settings, int sample_rate);

// When the settings file was written by another version: asks `confirm` with the message
// "Softwareupdate..." and, on true, runs reset_folders and save_ini between busy(true) and
// busy(false). settings.version is left as it is. Returns true when the reset ran.
bool check_updates(const AppFolders& folders, const AppSettings& settings, int sample_rate,
                   const std::function<bool(std::string_view message)>& confirm,
                   const std::function<void(bool busy)>& busy = {});

// File steps of closing the main window (after the correlation question): saves the settings
// only when they are at this version (a declined update stays pending), then deletes the
// working pictures of temp_folder.
void form_close_files(const AppFolders& folders, const AppSettings& settings, int sample_rate);

}  // namespace tessaran
