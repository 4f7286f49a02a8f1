#pragma once
// The language table: every text the operator reads, looked up by its id (1 … 1000). Texts are
// UTF-8. A control's language id sits in its "tag" property.
#include <array>
#include <string>
#include <string_view>

namespace tessaran {

class LanguageTable {
 public:
  static constexpr int kMaxId = 1000;

  // Text of the id; an empty text for an id that was never set or lies outside 1 … 1000.
  const std::string& lang_str(int id) const;
  // Ids outside 1 … 1000 are ignored: the table has no room for them.
  void set(int id, std::string text);
  void clear();

 private:
  std::array<std::string, kMaxId + 1> texts_{};  // index = id; index 0 unused
};

}  // namespace tessaran
