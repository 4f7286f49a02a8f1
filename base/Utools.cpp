#include "base/Utools.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace tessaran {

namespace fs = std::filesystem;

namespace {

struct XdgFolder {
  int csidl;
  const char* xdg_name;   // argument of xdg-user-dir, middle of XDG_<NAME>_DIR
  const char* home_name;  // fallback folder in $HOME
};

constexpr std::array<XdgFolder, 5> kXdgFolders{{
    {CSIDL_DESKTOP, "DESKTOP", "Desktop"},
    {CSIDL_PERSONAL, "DOCUMENTS", "Documents"},
    {CSIDL_MYMUSIC, "MUSIC", "Music"},
    {CSIDL_MYVIDEO, "VIDEOS", "Videos"},
    {CSIDL_MYPICTURES, "PICTURES", "Pictures"},
}};

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::array<char, 4096> buf{};
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/')
    return result->pw_dir;
  return {};
}

// Runs `xdg-user-dir NAME` with an argument vector (no shell) and returns its first output
// line; empty when the program is missing or fails.
std::string run_xdg_user_dir(const char* name) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string program = "xdg-user-dir";
  std::string arg = name;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-user-dir", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    std::array<char, 512> buf{};
    ssize_t got = 0;
    while ((got = read(fds[0], buf.data(), buf.size())) > 0 || (got < 0 && errno == EINTR))
      if (got > 0) out.append(buf.data(), static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (rc != 0) return {};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  out = out.substr(0, out.find('\n'));
  return out;
}

// XDG_<NAME>_DIR of user-dirs.dirs: a line XDG_<NAME>_DIR="$HOME/…" or ="/absolute".
std::string read_user_dirs(const char* name, const std::string& home) {
  fs::path file;
  if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg != nullptr && cfg[0] == '/')
    file = fs::path(cfg) / "user-dirs.dirs";
  else if (!home.empty())
    file = fs::path(home) / ".config" / "user-dirs.dirs";
  else
    return {};
  std::ifstream in(file);
  const std::string key = std::string("XDG_") + name + "_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

fs::path without_trailing_separator(fs::path p) {
  while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool single_mask_matches(std::string_view name, std::string_view mask) {
  std::size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool is_inside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

std::string special_folder(int csidl) {
  for (const auto& f : kXdgFolders) {
    if (f.csidl != csidl) continue;
    const std::string home = home_folder();
    // xdg-user-dir answers the home folder itself for a folder the desktop does not name; the
    // desktop folder aside, that is no folder of its own, and the folder of that name in the
    // home folder is meant.
    const auto named = [&](const std::string& dir) {
      if (dir.empty() || dir.front() != '/') return false;
      if (f.csidl == CSIDL_DESKTOP || home.empty()) return true;
      std::error_code ec;
      return !fs::equivalent(dir, home, ec) && without_trailing_separator(dir) != without_trailing_separator(home);
    };
    if (std::string dir = run_xdg_user_dir(f.xdg_name); named(dir)) return dir;
    if (std::string dir = read_user_dirs(f.xdg_name, home); named(dir)) return dir;
    if (home.empty()) return {};
    return (fs::path(home) / f.home_name).string();
  }
  return {};
}

fs::path program_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  // The shipped data sit beside the executable in the build tree and in
  // <prefix>/share/tessaran-k610 when installed (bin/ and share/ are siblings).
  const fs::path beside = exe.parent_path();
  const fs::path installed = beside.parent_path() / "share" / "tessaran-k610";
  if (!fs::is_directory(beside / "config", ec) && fs::is_directory(installed / "config", ec))
    return installed;
  return beside;
}

bool copy_folder(const fs::path& source, const fs::path& destination) {
  const fs::path src = without_trailing_separator(source);
  fs::path dst = without_trailing_separator(destination);
  std::error_code ec;
  if (src.empty() || dst.empty() || !fs::is_directory(src, ec)) return false;
  if (fs::exists(dst, ec)) {
    if (!fs::is_directory(dst, ec)) return false;
    dst /= src.filename();
  }
  if (is_inside(dst, src)) return false;
  fs::create_directories(dst, ec);
  if (ec) return false;
  fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool delete_folder(const fs::path& path) {
  const fs::path p = without_trailing_separator(path);
  if (p.empty() || !p.has_relative_path()) return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(p, ec))) return false;
  fs::remove_all(p, ec);
  return !ec;
}

void copy_matching_files(const fs::path& source, const fs::path& destination,
                         std::string_view mask) {
  std::error_code ec;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec)) continue;
    const std::string name = it->path().filename().string();
    if (!mask_matches(name, mask)) continue;
    fs::copy_file(it->path(), destination / name, fs::copy_options::overwrite_existing, entry_ec);
  }
}

bool mask_matches(std::string_view name, std::string_view mask) {
  while (true) {
    const auto semi = mask.find(';');
    if (single_mask_matches(name, mask.substr(0, semi))) return true;
    if (semi == std::string_view::npos) return false;
    mask.remove_prefix(semi + 1);
  }
}

}  // namespace tessaran
