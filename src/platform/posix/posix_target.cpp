// Targets on POSIX: the new content is an unnamed file (O_TMPFILE) in the target's folder,
// linked in at commit; where the file system has no unnamed files, a 0600 temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files.h"
#include "platform/posix/posix_error.h"
#include "platform/target_writer.h"
#include "platform/temporary_names.h"

namespace tavelin::platform {

using posix::RecordError;
using posix::ToFileSystemPath;

namespace {

// Symbolic links followed, at most this many in a row, as the kernel does.
constexpr int kMaxLinkHops = 40;

// The folder a path's last part is in ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// The kernel's rule for links in shared folders (fs.protected_symlinks), which it cannot
// apply here since the links are read rather than opened through: in a folder that is
// sticky and that anyone may write, such as /tmp, a link is followed only when it belongs
// to the caller or to the folder's owner, so another user cannot plant one that leads the
// caller's file somewhere else. Applied whatever the kernel's own setting.
bool MayFollow(const std::string& linkPath, const struct stat& link) {
  const uid_t caller = ::geteuid();
  if (link.st_uid == caller) return true;
  struct stat folder;
  if (::stat(FolderOf(linkPath).c_str(), &folder) != 0) return RecordError();
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == folder.st_uid || RecordError(EACCES);
}

// Follows symbolic links at the end of `path` to the file they point to, or, for a
// dangling link, to the path it would create. Folders on the way are the kernel's concern,
// links among them followed by its own fs.protected_symlinks.
bool FollowLinks(std::string path, std::string* resolved) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *resolved = std::move(path);
      return true;
    }
    if (!MayFollow(path, info)) return false;
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return RecordError();
    if (static_cast<size_t>(length) >= link.size()) continue;  // changed meanwhile: again
    link.resize(static_cast<size_t>(length));
    if (link.empty()) return RecordError(ENOENT);
    const size_t cut = path.find_last_of('/');
    path = link[0] == '/' || cut == std::string::npos ? link : path.substr(0, cut + 1) + link;
  }
  return RecordError(ELOOP);
}

// The folder part ("." for a bare name) and the name part of a path.
bool SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t cut = path.find_last_of('/');
  *folder = FolderOf(path);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  // An empty name, "." or "..": the path names a folder, never a file.
  return !name->empty() && *name != "." && *name != "..";
}

// What a new file gets from this process: 0666 less the umask. Read from the kernel's view
// of the process, since asking umask() means changing it.
mode_t NewFileMode() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = static_cast<mode_t>(value);
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// How long a temporary file must have stood unchanged before a sweep takes it for a
// leftover: far longer than a writer takes from creating its file to locking it.
constexpr time_t kLeftoverAgeSeconds = 60;

// Takes a write lock on the whole file (however long it grows) that belongs to the open file
// description, not to the process: it lasts while any descriptor of that description is
// open, and every other opening of the file sees it, from this process or another, in any
// PID namespace, or on another machine where the file system passes locks on.
bool LockWholeFile(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool UnchangedForAMinute(const struct stat& info) {
  struct timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - info.st_mtim.tv_sec >= kLeftoverAgeSeconds;  // a future time: changed
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the folder's entry `name` if it is a leftover: a regular file of the caller's
// under a leftover name (a gone process of this host), unchanged for a minute, which no
// writer holds locked. The lock, taken here as well, keeps a writer whose process id means
// nothing in this PID namespace; the minute keeps one that has not locked its file yet.
void RemoveIfLeftover(int folder, const char* name) {
  if (!IsLeftoverName(name)) return;
  struct stat listed;
  if (::fstatat(folder, name, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode) ||
      listed.st_uid != ::geteuid() || !UnchangedForAMinute(listed)) {
    return;
  }
  const int fd = ::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat locked, named;
  // Still that file, still unchanged, and still under the name (another sweeper may have
  // removed it and a new writer taken the name) while this one holds the lock.
  if (LockWholeFile(fd) && ::fstat(fd, &locked) == 0 && SameFile(locked, listed) &&
      locked.st_nlink > 0 && UnchangedForAMinute(locked) &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, locked)) {
    ::unlinkat(folder, name, 0);
  }
  ::close(fd);
}

// Removes from the open folder the temporary files that writers of this host left when they
// were killed, the first time this process writes there.
void RemoveLeftovers(int folder) {
  struct stat identity;
  if (::fstat(folder, &identity) != 0 ||
      !FirstSweepOf(std::to_string(identity.st_dev) + ":" + std::to_string(identity.st_ino))) {
    return;
  }
  const int listed = ::dup(folder);
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  ::rewinddir(entries);  // the duplicate shares the folder's position
  while (const dirent* entry = ::readdir(entries)) RemoveIfLeftover(folder, entry->d_name);
  ::closedir(entries);
}

}  // namespace

struct TargetWriter::State {
  int folder = -1;       // the target's folder: everything below is relative to it
  std::string name;      // the target's name in that folder
  int fd = -1;           // the new content, owned by the writer's File
  bool unnamed = false;  // an O_TMPFILE file, else a file named tempName
  std::string tempName;  // the named file while it exists under that name
  // A second descriptor of the named file's description, so that its lock outlives the
  // writer's Close() before the rename and lasts until the name is gone.
  int lockKeeper = -1;
  bool replacing = false;
  bool ownerOnly = false;
  struct stat replaced = {};  // the file being replaced: owner, group, mode

  // The writer closed the file already: an unnamed file vanished with it.
  ~State() {
    if (!tempName.empty()) ::unlinkat(folder, tempName.c_str(), 0);
    if (lockKeeper >= 0) ::close(lockKeeper);
    if (folder >= 0) ::close(folder);
  }

  // Gives the unnamed file a name in the folder. Linking a descriptor needs a privilege
  // that the process's own /proc entry does without.
  bool LinkAs(const std::string& linkName) {
    if (::linkat(fd, "", folder, linkName.c_str(), AT_EMPTY_PATH) == 0) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, linkName.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  // The unnamed file under a fresh temporary name, for the rename over the old target.
  bool LinkAsTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryFileName();
      if (LinkAs(candidate)) {
        tempName = std::move(candidate);
        return true;
      }
      if (errno != EEXIST) return RecordError();
    }
    return RecordError();
  }

  // What the new file must allow and to whom, set before it gets a name.
  bool SetOwnerAndMode() {
    mode_t mode = 0;
    if (replacing) {
      // The owner first: changing it clears the set-user-ID and set-group-ID bits. A
      // process that may not give the file away may still give it a group it belongs to.
      if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
      }
      mode = replaced.st_mode & 07777;
    } else if (unnamed) {
      if (!ownerOnly) return true;  // created with the process's umask, as any new file
    } else {
      mode = NewFileMode();  // the named file was made owner-only while it was written
    }
    if (ownerOnly) mode = 0600;
    return ::fchmod(fd, mode) == 0 || RecordError();
  }

  bool PutInPlace(File& file) {
    if (unnamed && !replacing) {
      if (LinkAs(name)) return true;
      if (errno != EEXIST) return RecordError();
      // A file appeared at the target meanwhile: replace it as any other.
    }
    if (unnamed && !LinkAsTemporary()) return false;
    if (!unnamed && !file.Close()) return false;
    if (::renameat(folder, tempName.c_str(), folder, name.c_str()) != 0) return RecordError();
    tempName.clear();
    return true;
  }
};

void TargetWriter::StateDeleter::operator()(State* state) const { delete state; }

TargetWriter TargetWriter::Open(std::u16string_view targetPath, const Options& options) {
  StatePointer state(new State());
  state->ownerOnly = options.ownerOnly;
  std::string path, folder;
  if (targetPath.empty()) {
    RecordError(ENOENT);
    return {};
  }
  if (!FollowLinks(ToFileSystemPath(targetPath), &path)) return {};
  if (!SplitPath(path, &folder, &state->name)) {
    RecordError(EISDIR);
    return {};
  }
  state->folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state->folder < 0) {
    RecordError();
    return {};
  }
  RemoveLeftovers(state->folder);

  // An existing target is replaced only if the caller could write it in place.
  const int existing = ::openat(state->folder, state->name.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (existing >= 0) {
    const bool described = ::fstat(existing, &state->replaced) == 0;
    ::close(existing);
    if (!described) {
      RecordError();
      return {};
    }
    if (!S_ISREG(state->replaced.st_mode)) {
      RecordError(EINVAL);  // a device or a pipe is never replaced by a file
      return {};
    }
    const FileIdentity identity{static_cast<uint64_t>(state->replaced.st_dev),
                                static_cast<uint64_t>(state->replaced.st_ino)};
    if (options.notOver != nullptr && *options.notOver == identity) {
      RecordError(EBUSY);
      return {};
    }
    state->replacing = true;
  } else if (errno != ENOENT) {
    RecordError();  // a folder, no permission, a read-only mount, a link that just appeared
    return {};
  }

  if (!options.namedOnly) {
    const int fd = ::openat(state->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                            options.ownerOnly ? 0600 : 0666);
    if (fd >= 0) {
      // Locked for the moment at commit when it has a temporary name.
      (void)LockWholeFile(fd);
      state->fd = fd;
      state->unnamed = true;
      return TargetWriter(std::move(state), File(fd));
    }
  }
  // No unnamed files here: a named one that nobody but its owner may open meanwhile.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TemporaryFileName();
    const int fd = ::openat(state->folder, candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Locked before anything is written, so no sweep takes it while this writer lives.
      // Where the file system takes no locks, no sweep can take one either; where no
      // descriptor is left for the keeper, the sweep's minute keeps the file through the
      // commit.
      (void)LockWholeFile(fd);
      state->lockKeeper = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      state->fd = fd;
      state->tempName = std::move(candidate);
      return TargetWriter(std::move(state), File(fd));
    }
    if (errno != EEXIST) break;
  }
  RecordError();
  return {};
}

bool TargetWriter::Commit() {
  if (!IsOpen() || writesFailed_) return false;
  State& state = *state_;
  if (!state.SetOwnerAndMode()) return false;
  if (state.replacing && ::fdatasync(state.fd) != 0) return RecordError();
  if (!state.PutInPlace(file_)) return false;
  if (state.replacing) {
    (void)::fsync(state.folder);  // the rename itself; the content is in place either way
    file_.Close();                // its data reached the disk already
  } else if (!file_.Close()) {
    ::unlinkat(state.folder, state.name.c_str(), 0);  // a new target that may be incomplete
    return false;
  }
  state_.reset();
  return true;
}

}  // namespace tavelin::platform
