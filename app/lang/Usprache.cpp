#include "app/lang/Usprache.h"

namespace tessaran {

namespace {
const std::string kEmpty;
}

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

}  // namespace tessaran
