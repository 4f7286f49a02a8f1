#include "base/durable_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaran {

namespace fs = std::filesystem;

namespace {

// Symbolic-link hops followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;
// Names tried for the temporary file before giving up (others may be saving at the same time).
constexpr int kTempNameAttempts = 100;

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A hidden name beside the target, so that a file left by a crash stays out of the file lists.
int create_temp_beside(const fs::path& target, fs::path& tmp) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string stem = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-";
  for (int n = 0; n < kTempNameAttempts; ++n) {
    tmp = folder / (stem + std::to_string(n));
    // 0666 less the umask: what a plain new file gets.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The target's owner, group and permission bits for the new file. The owner can only be set
// by a privileged process and the group only to one of the caller's; failing that the new file
// is the caller's, as any file they write.
bool take_over_attributes(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Keeping the caller's group is the best left.
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool sync_folder(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot flush a folder (EINVAL); their renames are as durable as they get.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

fs::path resolve_write_target(const fs::path& path) {
  fs::path p = path;
  std::error_code ec;
  for (int hop = 0; hop < kMaxLinkHops && fs::is_symlink(p, ec); ++hop) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

std::optional<PreparedReplacement> prepare_file_replacing(const fs::path& path, std::string_view bytes) {
  if (path.empty()) return std::nullopt;
  const fs::path target = resolve_write_target(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return std::nullopt;
  // A file the user made read-only is not theirs to lose by a save.
  if (exists && ::access(target.c_str(), W_OK) != 0) return std::nullopt;

  fs::path tmp;
  const int fd = create_temp_beside(target, tmp);
  if (fd < 0) return std::nullopt;
  bool ok = write_all(fd, bytes);
  if (ok && exists) ok = take_over_attributes(fd, old);
  // On the disk before the rename, so that a power cut leaves the old file or the whole new one.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return std::nullopt;
  }
  return PreparedReplacement{tmp, target};
}

bool commit_replacement(const PreparedReplacement& prepared) {
  if (::rename(prepared.tmp.c_str(), prepared.target.c_str()) != 0) {
    ::unlink(prepared.tmp.c_str());
    return false;
  }
  return sync_folder(prepared.target);
}

void discard_replacement(const PreparedReplacement& prepared) { ::unlink(prepared.tmp.c_str()); }

bool write_file_replacing(const fs::path& path, std::string_view bytes) {
  const auto prepared = prepare_file_replacing(path, bytes);
  return prepared && commit_replacement(*prepared);
}

}  // namespace tessaran
