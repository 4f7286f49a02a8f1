#include "files/folders.h"

#include <system_error>

#include "base/Utools.h"

namespace tessaran {

namespace fs = std::filesystem;

namespace {

fs::path tree_root(const AppFolders& f) { return f.docs_dir / "OrvoTec" / "TessaranPC"; }

void create_tree_root(const AppFolders& f) {
  std::error_code ec;
  fs::create_directories(tree_root(f), ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A seed folder of the program folder is copied only onto a missing destination, so the copy
// lands as the destination itself and never as a sub-folder of it.
void seed_once(const fs::path& seed, const fs::path& destination) {
  if (!is_dir(destination) && is_dir(seed)) copy_folder(seed, destination);
}

}  // namespace

AppFolders folder_names(fs::path docs_dir, fs::path program_folder) {
  const std::string docs = docs_dir.string();
  std::size_t keep = docs.size();
  while (keep > 1 && docs[keep - 1] == '/') --keep;
  AppFolders f;
  f.docs_dir = docs.substr(0, keep);
  const fs::path root = tree_root(f);
  f.data_folder = root / "data" / "";
  f.config_folder = root / "config" / "";
  f.pics_folder = root / "pics" / "";
  f.temp_folder = root / "temp" / "";
  f.program_folder = std::move(program_folder);
  return f;
}

void setup_folders(const AppFolders& f) {
  create_tree_root(f);
  seed_once(f.program_folder / "data", f.data_folder);
  const fs::path config_seed = f.program_folder / "config";
  if (is_dir(f.config_folder)) {
    // Language files and factory tables follow the installed program; the user's own files of
    // config_folder (settings, user tables, colours, template) stay.
    copy_matching_files(config_seed, f.config_folder, "*.csv");
    copy_matching_files(config_seed, f.config_folder, "*.tab");
  } else {
    seed_once(config_seed, f.config_folder);
  }
  seed_once(f.program_folder / "pics", f.pics_folder);
  std::error_code ec;
  fs::create_directories(f.temp_folder, ec);
}

AppFolders setup_folders(const fs::path& program_folder) {
  AppFolders f = folder_names(special_folder(CSIDL_PERSONAL), program_folder);
  setup_folders(f);
  return f;
}

bool reset_config_folder(const AppFolders& f) {
  create_tree_root(f);
  if (is_dir(f.config_folder)) delete_folder(f.config_folder);
  const fs::path seed = f.program_folder / "config";
  return is_dir(seed) && copy_folder(seed, f.config_folder);
}

void reset_pics_folder(const AppFolders& f) {
  if (is_dir(f.pics_folder)) delete_folder(f.pics_folder);
  const fs::path seed = f.program_folder / "pics";
  if (is_dir(seed)) copy_folder(seed, f.pics_folder);
}

void delete_temp_pictures(const AppFolders& f) {
  for (const char* name : {"screen.bmp", "screenshot.bmp", "tempalt.bmp", "temp.bmp", "tempst.bmp"}) {
    std::error_code ec;
    fs::remove(f.temp_folder / name, ec);
  }
}

}  // namespace tessaran
