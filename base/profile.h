#pragma once
// Profile (INI) files with the semantics of the Windows profile functions, which every INI-like
// file of the program relies on: "[section]" headers, "key=value" lines, case-insensitive section
// and key lookup (first match wins), values trimmed. Writing a key replaces its line in place or
// appends it at the end of its section; a missing section is appended at the end of the file.
// Files are written with CR LF line ends in the system code page (base/codepage.h) and read as
// UTF-8 when valid, else as Windows-1252 (strings in memory are UTF-8).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaran {

class ProfileFile {
 public:
  ProfileFile() = default;
  // Reads the file if it exists; a missing or unreadable file gives an empty profile.
  explicit ProfileFile(std::filesystem::path path);
  // Parses text already in memory (for example the header part of a larger file).
  static ProfileFile from_text(std::string_view bytes);

  const std::filesystem::path& path() const { return path_; }
  bool loaded_from_disk() const { return loaded_; }

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;
  std::vector<std::string> sections() const;
  // key/value pairs of the first section of that name, in file order.
  std::vector<std::pair<std::string, std::string>> section_values(std::string_view section) const;

  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view default_value) const;
  // Integer as the Delphi profile reader converts it: decimal or "$"/"0x" hexadecimal, with an
  // optional sign; any other text (or a missing key) gives the default.
  int read_integer(std::string_view section, std::string_view key, int default_value) const;
  // Non-zero integer = true.
  bool read_bool(std::string_view section, std::string_view key, bool default_value) const;

  void write_string(std::string_view section, std::string_view key, std::string_view value);
  void write_integer(std::string_view section, std::string_view key, int value);
  void write_bool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
  void erase_section(std::string_view section);

  // The whole file as it would be written (CR LF, encode_system_codepage).
  std::string to_bytes() const;
  // Writes to path() (or the given path) with write_file_replacing (base/durable_file.h): a
  // crash or power cut leaves the old file or the new one. False on failure.
  bool save() const;
  bool save_as(const std::filesystem::path& path) const;

 private:
  struct Span {
    std::size_t header;  // index of the "[section]" line
    std::size_t end;     // one past the section's last line
  };
  std::optional<Span> find_section(std::string_view section) const;
  std::optional<std::size_t> find_key(const Span& span, std::string_view key) const;

  std::filesystem::path path_;
  bool loaded_ = false;
  std::vector<std::string> lines_;  // UTF-8, without line ends
};

}  // namespace tessaran
