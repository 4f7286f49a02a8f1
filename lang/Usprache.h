#pragma once
// The language table: every text the operator reads, looked up by its id (1 … 1000). Texts are
// UTF-8. A control's language id sits in its "tag" property.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran {

class LanguageTable {
 public:
  static constexpr int kMaxId = 1000;

  // Text of the id; an empty text for an id that was never set or lies outside 1 … 1000.
  const std::string& lang_str(int id) const;
  // Ids outside 1 … 1000 are ignored: the table has no room for them.
  void set(int id, std::string text);
  void clear();

  // Loads config_folder/<language>.csv. When that file does not exist (or the name is not a
  // plain file name), language becomes "english" and english.csv is read instead; when that is
  // missing too the table stays as it is. The table is never cleared: ids the file lacks keep
  // their texts. Returns true when a file was read.
  bool load_language(const std::filesystem::path& config_folder, std::string& language);
  // The lines of a language file: "<id>;<text>" with CR LF, LF or CR line ends. Everything
  // after the first ";" is the text, unchanged; a later line replaces an earlier one of the
  // same id; a text that is not valid UTF-8 is stored empty. Lines without ";", with an id that
  // is not a decimal number or one outside 1 … 1000 are skipped.
  void load_language_text(std::string_view bytes);

 private:
  std::array<std::string, kMaxId + 1> texts_{};  // index = id; index 0 unused
};

// Items of the start window's language list: the current language first, then for every
// "*.csv" of config_folder whose name is not exactly "<language>.csv" (case-sensitive) the
// name without the four characters from its first "." (so "german.old.csv" lists as
// "german.csv"). Files are listed in name order, so the list does not depend on the file system.
std::vector<std::string> sprachfiles(const std::filesystem::path& config_folder,
                                     const std::string& language);

}  // namespace tessaran
