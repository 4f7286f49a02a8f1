/*
 * Loads the program's settings from an ini file into AppSettings, writes them back, and runs the
 * folder reset that follows a change of program version. Loading and saving take their path from
 * settings_file, so both work on the same file. save_ini stamps the file with kProgramVersion,
 * while the version loaded into the record stays as it was read. check_updates and
 * form_close_files compare that loaded value to decide whether an update is pending.
 */
#include "files/settings.h"

#include <algorithm>
#include <system_error>

#include "base/profile.h"

namespace tessaran {

namespace fs = std::filesystem;

fs::path settings_file(const AppFolders& folders) {
  return folders.config_folder / kSettingsFileName;
}

IniGlobals load_ini(const AppFolders& folders, AppSettings& s) {
  const ProfileFile ini(settings_file(folders));
  const std::string data_folder = folders.data_folder.string();
  IniGlobals g;
  s.label = ini.read_string("user", "label", "OrvoTec");
  s.logo = ini.read_string("user", "logo", "");
  s.language = ini.read_string("user", "language", "english");
  g.sample_rate = 6000;  // the stored sampling_frequ is informative only
  s.m_unit = ini.read_integer("user", "m_unit", 0);
  s.script_prefix = ini.read_string("user", "script_prefix", "");
  s.data_dir = ini.read_string("files", "data_dir", data_folder);
  s.version = ini.read_string("system", "version", "");
  s.time_height = ini.read_integer("user", "time_height", 56);
  s.tolerance = ini.read_integer("user", "tolerance", 10);
  s.skin_index = ini.read_integer("system", "skin_index", 0);
  // The default height of 56 shows the time; 44 itself does not.
  g.show_time = s.time_height > 44;
  s.coh_height = ini.read_integer("user", "coh_height", 120);
  s.sound_card = ini.read_string("system", "sound_card", "");
  s.continuous_recording = ini.read_bool("user", "continuous_recording", false);
  s.window = ini.read_string("system", "window", "");
  // A number outside the range moves to the nearer bound: 80 becomes 50 and -3 becomes 0.
  s.velocity_uncertainty = std::clamp(ini.read_integer("user", "velocity_uncertainty", 5), 0, 50);

  std::error_code ec;
  if (s.data_dir.empty()) s.data_dir = data_folder;
  // The error_code overloads report failures instead of throwing, so an unreachable folder counts
  // as missing and loading goes on.
  if (!fs::is_directory(s.data_dir, ec)) {
    s.data_dir = data_folder;
    fs::create_directories(folders.data_folder, ec);
  }
  return g;
}

bool save_ini(const AppFolders& folders, const AppSettings& s, int sample_rate) {
  ProfileFile ini(settings_file(folders));
  ini.write_string("user", "label", s.label);
  ini.write_string("user", "logo", s.logo);
  ini.write_string("user", "language", s.language);
  ini.write_integer("user", "sampling_frequ", sample_rate);
  ini.write_string("files", "data_dir", s.data_dir);
  ini.write_integer("user", "m_unit", s.m_unit);
  ini.write_integer("user", "time_height", s.time_height);
  ini.write_integer("user", "coh_height", s.coh_height);
  ini.write_integer("system", "skin_index", s.skin_index);
  // The running program's version, not s.version: once this is saved, the next load_ini sees a
  // current file.
  ini.write_string("system", "version", kProgramVersion);
  ini.write_string("user", "script_prefix", s.script_prefix);
  ini.write_integer("user", "tolerance", s.tolerance);
  // Written once a card was chosen, so that a file without a choice keeps its former layout.
  if (!s.sound_card.empty() || !ini.read_string("system", "sound_card", "").empty())
    ini.write_string("system", "sound_card", s.sound_card);
  // Likewise once it was switched on.
  if (s.continuous_recording || !ini.read_string("user", "continuous_recording", "").empty())
    ini.write_bool("user", "continuous_recording", s.continuous_recording);
  // The test of the stored text lets an emptied value replace an old one; with s.window tested
  // alone, the former place would stay in the file.
  if (!s.window.empty() || !ini.read_string("system", "window", "").empty())
    ini.write_string("system", "window", s.window);
  // Likewise once it differs from the default.
  if (s.velocity_uncertainty != 5 || !ini.read_string("user", "velocity_uncertainty", "").empty())
    ini.write_integer("user", "velocity_uncertainty", s.velocity_uncertainty);
  return ini.save();
}

void reset_folders(const AppFolders& folders, const AppSettings& settings, int sample_rate) {
  // The settings are saved here only if the config reset reports true; the pictures are reset
  // either way.
  if (reset_config_folder(folders)) save_ini(folders, settings, sample_rate);
  reset_pics_folder(folders);
}

bool check_updates(const AppFolders& folders, const AppSettings& settings, int sample_rate,
                   const std::function<bool(std::string_view)>& confirm,
                   const std::function<void(bool)>& busy) {
  // A file without a version key loads as "", which differs too, so it also leads to the question.
  if (settings.version == kProgramVersion) return false;
  if (!confirm || !confirm("Softwareupdate...")) return false;
  if (busy) busy(true);
  reset_folders(folders, settings, sample_rate);
  // reset_folders skips its own save when the config reset reports false; this one runs in both
  // cases.
  save_ini(folders, settings, sample_rate);
  if (busy) busy(false);
  return true;
}

void form_close_files(const AppFolders& folders, const AppSettings& settings, int sample_rate) {
  // Saving would stamp the new version and so silence the question at the next start.
  if (settings.version == kProgramVersion) save_ini(folders, settings, sample_rate);
  delete_temp_pictures(folders);
}

}  // namespace tessaran
