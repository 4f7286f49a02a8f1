#include "lang/Usprache.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/Utools.h"
#include "base/codepage.h"

namespace tessaran {

namespace fs = std::filesystem;

namespace {

const std::string kEmpty;

// Decimal digits only; -1 for anything else or a value beyond the table.
int parse_id(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  int id = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    id = id * 10 + (c - '0');
  }
  return id;
}

// A language name is a file name without extension chosen from config_folder; anything that
// could point elsewhere counts as a missing file.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool read_whole_file(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

const std::string& LanguageTable::lang_str(int id) const {
  if (id < 1 || id > kMaxId) return kEmpty;
  return texts_[static_cast<std::size_t>(id)];
}

void LanguageTable::set(int id, std::string text) {
  if (id < 1 || id > kMaxId) return;
  texts_[static_cast<std::size_t>(id)] = std::move(text);
}

void LanguageTable::clear() {
  for (auto& t : texts_) t.clear();
}

void LanguageTable::load_language_text(std::string_view bytes) {
  // A byte-order mark left by a Windows editor would otherwise hide the first line's id.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t eol = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
    const std::string_view line = bytes.substr(pos, eol - pos);
    pos = eol;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    const auto semi = line.find(';');
    if (semi == std::string_view::npos) continue;
    const int id = parse_id(line.substr(0, semi));
    if (id < 1 || id > kMaxId) continue;
    const std::string_view text = line.substr(semi + 1);
    set(id, is_valid_utf8(text) ? std::string(text) : std::string());
  }
}

bool LanguageTable::load_language(const fs::path& config_folder, std::string& language) {
  std::error_code ec;
  fs::path file = config_folder / (language + ".csv");
  if (!is_plain_name(language) || !fs::is_regular_file(file, ec)) {
    language = "english";
    file = config_folder / "english.csv";
  }
  std::string bytes;
  if (!read_whole_file(file, bytes)) return false;
  load_language_text(bytes);
  return true;
}

std::vector<std::string> sprachfiles(const fs::path& config_folder, const std::string& language) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(config_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_directory(entry_ec)) continue;
    std::string name = it->path().filename().string();
    if (mask_matches(name, "*.csv")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> items{language};
  const std::string own = language + ".csv";
  for (auto& name : names) {
    if (name == own) continue;
    name.erase(name.find('.'), 4);
    items.push_back(std::move(name));
  }
  return items;
}

}  // namespace tessaran
