#pragma once
// Replacing a file so that a crash or a power cut at any moment leaves either the old file or
// the whole new one, never neither and never a part: the bytes go to a new file in the same
// folder, which is flushed to the disk, renamed over the target, and then the folder itself is
// flushed so that the rename survives too.
//
// The new file keeps the target's permission bits (and its owner and group where the process
// may set them); a new target gets the usual 0666 less the umask. When the target is a symbolic
// link, the file it points to is replaced and the link stays, as editors do with dot files that
// users keep elsewhere.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaran {

// False when anything failed; the target is then as it was before and no temporary file is
// left behind. (A failure of the final folder flush also gives false, although the new file is
// already in place: it is then not known to be on the disk.)
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// The two halves of write_file_replacing, for a set of files that is replaced together: first
// every file's bytes go to a flushed temporary file beside its target (nothing of the set has
// changed yet, and a failure discards what was prepared), then the renames.
struct PreparedReplacement {
  std::filesystem::path tmp;
  std::filesystem::path target;  // the resolved target (a symbolic link's final file)
};
// Nothing when the bytes could not be written; then no temporary file is left behind.
std::optional<PreparedReplacement> prepare_file_replacing(const std::filesystem::path& path,
                                                          std::string_view bytes);
// Renames the prepared file over its target and flushes the folder; false when that failed
// (the temporary file is then removed and the target is as it was).
bool commit_replacement(const PreparedReplacement& prepared);
void discard_replacement(const PreparedReplacement& prepared);

// The file a write to `path` lands in: `path` itself, or for a symbolic link (also a chain of
// them, or one whose target does not exist yet) the final target.
std::filesystem::path resolve_write_target(const std::filesystem::path& path);

}  // namespace tessaran
