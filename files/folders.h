#pragma once
// The folder tree below the user's documents folder and its seeding from the program folder.
// Folder paths end with a separator (so a file name can be appended directly), except
// docs_dir.
#include <filesystem>
#include <string>

namespace tessaran {

struct AppFolders {
  std::filesystem::path docs_dir;        // documents folder, no trailing separator
  std::filesystem::path data_folder;     // <docs>/OrvoTec/TessaranPC/data/  correlation files
  std::filesystem::path config_folder;   // …/config/  settings, languages, tables, colours
  std::filesystem::path pics_folder;     // …/pics/    symbols, logos
  std::filesystem::path temp_folder;     // …/temp/    working files of the run
  std::filesystem::path program_folder;  // folder of the running program, holds the seeds
};

// Composes the folder names from a documents folder (a trailing separator is dropped) and the
// program folder. Creates nothing.
AppFolders folder_names(std::filesystem::path docs_dir, std::filesystem::path program_folder);

// Creates the tree: OrvoTec/TessaranPC, "data" and "pics" seeded once from the program folder,
// "config" seeded once and then refreshed at every start with the program folder's *.csv and
// *.tab files (the user's own files there stay), "temp" created empty.
void setup_folders(const AppFolders& folders);
// Same, with docs_dir = the user's documents folder (special_folder).
AppFolders setup_folders(const std::filesystem::path& program_folder);

// Deletes "config" and "pics" and copies them again from the program folder; data and temp
// stay. Does not write the settings: callers that keep them (reset_folders in settings.h)
// save right after the config copy.
// Returns true when the program folder's "config" was copied (so settings may be saved).
bool reset_config_folder(const AppFolders& folders);
void reset_pics_folder(const AppFolders& folders);

// The working pictures of temp_folder that the program removes at start and at close
// ("screen.bmp", "screenshot.bmp", "tempalt.bmp", "temp.bmp", "tempst.bmp"); failures are
// ignored.
void delete_temp_pictures(const AppFolders& folders);

}  // namespace tessaran
