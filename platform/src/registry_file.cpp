// The registry file: its path, reading it, and replacing it under the
// advisory lock.
#include "registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform_registry {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r returns 0 with found null when the user has no entry, so both are tested. pw_dir
  // points into buffer and is copied into the returned string before buffer goes.
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// The file that a change replaces: the registry file, or where its symbolic
// link points, so that a linked registry stays linked.
std::string ReplacedPath(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself. Renaming over the link would replace it with a plain file, so
  // its target is used instead.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return path;
}

// Creates the missing folders above path (mode 0700, as for a user's
// configuration).
bool MakeParentFolders(const std::string& path) {
  // Starts at 1 to skip a leading slash: "/a/b/c.reg" makes "/a", then "/a/b", and leaves the file
  // name alone.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from done.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes text to a temporary file beside path and renames it over path.
bool ReplaceFile(const std::string& path, const std::string& text) {
  // The file lies in the same folder because rename cannot cross file systems. Its name is fixed,
  // so callers must hold the FileLock; O_TRUNC clears what an interrupted run left.
  std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat old;
  bool ok = true;
  if (stat(path.c_str(), &old) == 0) ok = fchmod(fd, old.st_mode & 07777) == 0;
  // The text must reach the disk before the rename, or a crash could leave path naming an
  // incomplete file.
  ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
  // close comes first in the expression so that it runs even when ok is already false.
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // Makes the rename itself durable; its result is not checked, as the new file is already in
    // place.
    fsync(dir);
    close(dir);
  }
  return true;
}

// Holds the advisory lock on "<path>.lock" while it lives.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // The lock has its own file because path is replaced by rename: a lock on the old file would
    // not hold back a process that opens the new one.
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    int r;
    do r = flock(fd_, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    // Closing the descriptor releases the lock; the lock file stays.
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

LSTATUS ReadRegistryAt(const std::string& path, RegTree* tree) {
  tree->roots.clear();
  if (path.empty()) return ERROR_SUCCESS;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file or folder counts as an empty registry; other errors are reported, so a change
  // never starts from a wrongly empty tree.
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ERROR_ACCESS_DENIED;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  std::string error;
  if (text.empty()) return ERROR_SUCCESS;
  return ParseRegText(text, tree, &error) ? ERROR_SUCCESS : ERROR_BADDB;
}

}  // namespace

std::string RegistryPath() {
  if (const char* path = std::getenv("ORVALINK_REGISTRY"); path && *path) return path;
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored in favour of the home folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/orvalink/registry.reg";
}

LSTATUS ReadRegistry(RegTree* tree) { return ReadRegistryAt(RegistryPath(), tree); }

LSTATUS ModifyRegistry(const std::function<LSTATUS(RegTree& tree, bool* changed)>& change) {
  std::string path = RegistryPath();
  if (path.empty()) return ERROR_ACCESS_DENIED;
  path = ReplacedPath(path);
  // Must come before the lock, whose file lies in the same folder.
  if (!MakeParentFolders(path)) return ERROR_ACCESS_DENIED;
  FileLock lock(path);
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  RegTree tree;
  if (LSTATUS read = ReadRegistryAt(path, &tree); read != ERROR_SUCCESS) return read;
  bool changed = false;
  // Runs with the lock held, so change must not call ModifyRegistry: the second flock would wait
  // for the first without end. On an error the altered tree is simply dropped.
  LSTATUS result = change(tree, &changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  return ReplaceFile(path, FormatRegText(tree)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace platform_registry
