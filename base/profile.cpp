#include "base/profile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/codepage.h"
#include "base/durable_file.h"
#include "base/str_to_int.h"

namespace tessaran {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows compares section and key names without regard to case (ASCII letters here; names of
// this program's files are ASCII).
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// "[name]" → name (trimmed); nullopt for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// "key=value" → trimmed key and value; comment lines (";") and lines without "=" hold no key.
std::optional<KeyValue> key_value(std::string_view line) {
  const auto t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyValue{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

// A value must stay on its line: a line break inside it would become a line of its own.
std::string one_line(std::string_view value) {
  std::string s(value);
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    auto line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = nl + 1;
  }
  return lines;
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::ostringstream buf;
  buf << in.rdbuf();
  std::string bytes = buf.str();
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  lines_ = split_lines(decode_system_codepage(bytes));
  loaded_ = true;
}

ProfileFile ProfileFile::from_text(std::string_view bytes) {
  ProfileFile p;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  p.lines_ = split_lines(decode_system_codepage(bytes));
  return p;
}

std::optional<ProfileFile::Span> ProfileFile::find_section(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = section_name(lines_[i]);
    if (!name || !same_name(*name, trim(section))) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && !section_name(lines_[end])) ++end;
    return Span{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> ProfileFile::find_key(const Span& span, std::string_view key) const {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    const auto kv = key_value(lines_[i]);
    if (kv && same_name(kv->key, trim(key))) return i;
  }
  return std::nullopt;
}

bool ProfileFile::has_section(std::string_view section) const { return find_section(section).has_value(); }

bool ProfileFile::has_key(std::string_view section, std::string_view key) const {
  const auto span = find_section(section);
  return span && find_key(*span, key);
}

std::vector<std::string> ProfileFile::sections() const {
  std::vector<std::string> names;
  for (const auto& line : lines_)
    if (const auto name = section_name(line)) names.emplace_back(*name);
  return names;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::section_values(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const auto span = find_section(section);
  if (!span) return values;
  for (std::size_t i = span->header + 1; i < span->end; ++i)
    if (const auto kv = key_value(lines_[i])) values.emplace_back(kv->key, kv->value);
  return values;
}

std::string ProfileFile::read_string(std::string_view section, std::string_view key,
                                     std::string_view default_value) const {
  const auto span = find_section(section);
  if (!span) return std::string(default_value);
  const auto line = find_key(*span, key);
  if (!line) return std::string(default_value);
  return std::string(key_value(lines_[*line])->value);
}

int ProfileFile::read_integer(std::string_view section, std::string_view key, int default_value) const {
  if (!has_key(section, key)) return default_value;
  return try_str_to_int(read_string(section, key, "")).value_or(default_value);
}

bool ProfileFile::read_bool(std::string_view section, std::string_view key, bool default_value) const {
  return read_integer(section, key, default_value ? 1 : 0) != 0;
}

void ProfileFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  const std::string line = std::string(trim(key)) + "=" + one_line(value);
  const auto span = find_section(section);
  if (!span) {
    lines_.push_back("[" + std::string(trim(section)) + "]");
    lines_.push_back(line);
    return;
  }
  if (const auto at = find_key(*span, key)) {
    lines_[*at] = line;
    return;
  }
  // After the section's last non-blank line, so that a blank line before the next section stays.
  std::size_t insert_at = span->end;
  while (insert_at > span->header + 1 && trim(lines_[insert_at - 1]).empty()) --insert_at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), line);
}

void ProfileFile::write_integer(std::string_view section, std::string_view key, int value) {
  write_string(section, key, std::to_string(value));
}

void ProfileFile::write_bool(std::string_view section, std::string_view key, bool value) {
  write_string(section, key, value ? "1" : "0");
}

void ProfileFile::erase_section(std::string_view section) {
  while (const auto span = find_section(section))
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
}

std::string ProfileFile::to_bytes() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return encode_system_codepage(text);
}

bool ProfileFile::save() const { return save_as(path_); }

bool ProfileFile::save_as(const std::filesystem::path& path) const {
  return !path.empty() && write_file_replacing(path, to_bytes());
}

}  // namespace tessaran
