// What the target tests ask of files and processes beyond their content: who owns a file and
// who may write it, the call made as an ordinary user, and a child process killed while it
// writes. One implementation per OS; where an OS has no such thing, Available-style answers
// let a test skip that row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavelin::testing {

// Owner, group and permission bits. On Windows the owner and group are 0 and the mode is
// 0444 for a file with the read-only attribute, else 0666.
struct Ownership {
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
  bool operator==(const Ownership&) const = default;
};
Ownership OwnershipOf(const std::filesystem::path& path);

// Whether permission bits beyond read-only, and owners, mean anything on this OS.
bool FileModesApply();

// The mode a new file of this process gets: 0666 less the umask (Windows: 0666).
uint32_t NewFileMode();

// Whether this process may give files to another user (root on POSIX).
bool CanChangeOwners();
void ChangeOwner(const std::filesystem::path& path, uint32_t owner, uint32_t group);

// The user id that AsOrdinaryUser runs as.
uint32_t OrdinaryUserId();

// Runs `call` with an ordinary user's rights, so that a read-only file is refused to it as to
// anyone: in a child process that takes that user as its user and group (real and
// effective, so that programs it starts are that user too) when this process runs as root; here, as it is, otherwise (and always on Windows). Returns what the
// call returned (0 to 255).
int RunAsOrdinaryUser(const std::function<int()>& call);

// Whether RunAsOrdinaryUser changes the rights (this process runs as root).
bool OrdinaryUserDiffers();

// Files in the place of a setting that are not plain files. A FIFO (POSIX only; false on
// Windows): a reader that opens it waits for a writer unless it asks not to, and
// ReleaseFifoReader lets such a reader go on (it opens the writing end and closes it). A
// device node like /dev/null: only where this process may make one that opens.
bool MakeFifo(const std::filesystem::path& path);
void ReleaseFifoReader(const std::filesystem::path& path);
bool CanMakeFifos();
bool MakeNullDevice(const std::filesystem::path& path);
// A Unix-domain socket bound at `path` (POSIX only; false on Windows); the socket file stays,
// and open() refuses it.
bool MakeSocket(const std::filesystem::path& path);
bool CanMakeDeviceNodes();

// A file system of `bytes` bytes mounted on the folder `at` (tmpfs), for a target that
// fills its disk: false where this process may not mount one (not root, no tmpfs, Windows).
bool MountSmallFileSystem(const std::filesystem::path& at, uint64_t bytes);
void UnmountSmallFileSystem(const std::filesystem::path& at);

// A FIFO made at `path` with a writer that holds it open while the object lives and has put
// `bytes` in it (fewer than a pipe holds), so a reader neither waits nor finds it empty.
// POSIX only: Made() is false on Windows.
class FilledFifo {
 public:
  FilledFifo(const std::filesystem::path& path, const std::string& bytes);
  ~FilledFifo();
  FilledFifo(const FilledFifo&) = delete;
  FilledFifo& operator=(const FilledFifo&) = delete;
  bool Made() const { return writer_ >= 0; }
  // What is still in the FIFO, read without waiting: the bytes no reader took.
  std::string Unread();

 private:
  int writer_ = -1;
};

// A file held open for reading as viewers, indexers and virus scanners hold one: letting
// others read, write, and delete or rename it (Windows: FILE_SHARE_READ | FILE_SHARE_WRITE
// | FILE_SHARE_DELETE) while the object lives.
class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::filesystem::path& path);
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;
  bool Held() const { return handle_ != -1; }
  // What this opening reads from the file's start: the file it opened, whatever its path
  // names now.
  std::string Read();

 private:
  intptr_t handle_ = -1;  // a descriptor (POSIX) or handle (Windows)
};

// The most memory this process has held at once so far, in bytes (the peak resident set,
// or the peak working set on Windows).
uint64_t PeakMemoryBytes();

// A child process started without a shell, its words UTF-8.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const;
  bool Running();
  // Ends it at once, as a power cut or SIGKILL ends a host: it runs no code of its own.
  void Kill();
  // Waits for its end; its exit status, or -1 if it was killed.
  int Wait();

  // How many bytes it has written so far to a new file in `folder` that has no name of its
  // own yet (unnamed, marked for deletion, or under a writer's temporary name
  // ".tavelin-….tmp"); -1 while it has none.
  int64_t PendingBytesIn(const std::filesystem::path& folder);

  // Its process id.
  uint32_t Id() const;

 private:
  intptr_t handle_ = -1;  // the process id (POSIX) or handle (Windows)
};

}  // namespace tavelin::testing
