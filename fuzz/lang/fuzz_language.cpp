// Language files are edited by hand and passed between machines: any bytes must load, every
// stored text must be valid UTF-8 and no id outside the table may be touched.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lang/Usprache.h"
#include "base/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessaran::LanguageTable table;
  table.load_language_text(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int id = 0; id <= tessaran::LanguageTable::kMaxId + 1; ++id) {
    const std::string& text = table.lang_str(id);
    if (!tessaran::is_valid_utf8(text)) std::abort();
    if ((id < 1 || id > tessaran::LanguageTable::kMaxId) && !text.empty()) std::abort();
    if (text.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
