#include "cli/correlate_batch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tessaran {

namespace {

bool is_recording_name(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {".wav", ".wave", ".bwf", ".rf64", ".w64", ".flac", ".aif", ".aiff", ".aifc", ".caf"}) {
    if (ext == known) return true;
  }
  return false;
}

// The recordings directly in folder, sorted by name; error set when it cannot be listed.
std::vector<std::string> folder_recordings(const std::string& folder, std::string& error) {
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && is_recording_name(it->path())) files.push_back(it->path().string());
  }
  if (ec) error = "cannot list the folder: " + ec.message();
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<BatchItem> batch_items(const std::vector<std::string>& inputs) {
  std::vector<BatchItem> items;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!std::filesystem::is_directory(input, ec)) {
      items.push_back(BatchItem{input, ""});
      continue;
    }
    std::string error;
    const std::vector<std::string> files = folder_recordings(input, error);
    if (!error.empty() || files.empty()) {
      items.push_back(BatchItem{input, error.empty() ? "the folder holds no recordings" : error});
      continue;
    }
    for (const std::string& f : files) items.push_back(BatchItem{f, ""});
  }
  return items;
}

}  // namespace tessaran
