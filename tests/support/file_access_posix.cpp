#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/file_access.h"

extern char** environ;

namespace tavelin::testing {
namespace fs = std::filesystem;

namespace {
constexpr uint32_t kNobody = 65534;
}  // namespace

Ownership OwnershipOf(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
  return {info.st_uid, info.st_gid, static_cast<uint32_t>(info.st_mode & 07777)};
}

bool FileModesApply() { return true; }

uint32_t NewFileMode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

bool CanChangeOwners() { return ::geteuid() == 0; }

void ChangeOwner(const fs::path& path, uint32_t owner, uint32_t group) {
  if (::lchown(path.c_str(), owner, group) != 0) {
    throw std::runtime_error("cannot change the owner of " + path.string());
  }
}

uint32_t OrdinaryUserId() { return OrdinaryUserDiffers() ? kNobody : ::geteuid(); }

bool OrdinaryUserDiffers() { return ::geteuid() == 0; }

// A child, so that the test's own process never changes its user (which would keep the
// leak checker's tracer out of it).
int RunAsOrdinaryUser(const std::function<int()>& call) {
  if (!OrdinaryUserDiffers()) return call();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start a child process");
  if (child == 0) {
    // The real ids too: a program the call starts through sh would otherwise be root again
    // (a shell whose real and effective users differ takes the real one back).
    const bool dropped = ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                         ::setresuid(kNobody, kNobody, kNobody) == 0;
    ::_exit(dropped ? call() & 0xFF : 255);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

bool MountSmallFileSystem(const fs::path& at, uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  return ::mount("tavelin-small", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

void UnmountSmallFileSystem(const fs::path& at) { ::umount2(at.c_str(), MNT_DETACH); }

bool MakeFifo(const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

void ReleaseFifoReader(const fs::path& path) {
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
}

bool CanMakeFifos() { return true; }

bool MakeSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof address.sun_path) return false;
  name.copy(address.sun_path, name.size());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return bound;
}

bool MakeNullDevice(const fs::path& path) {
  struct stat null;
  return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         ::mknod(path.c_str(), S_IFCHR | 0600, null.st_rdev) == 0;
}

// Tried once where the tests' folders are: making one needs the right to, and opening one
// a file system that allows devices.
bool CanMakeDeviceNodes() {
  static const bool can = [] {
    const fs::path probe =
        fs::temp_directory_path() / ("tavelin-device-probe-" + std::to_string(::getpid()));
    if (!MakeNullDevice(probe)) return false;
    const int fd = ::open(probe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return fd >= 0;
  }();
  return can;
}

FilledFifo::FilledFifo(const fs::path& path, const std::string& bytes) {
  if (::mkfifo(path.c_str(), 0600) != 0) return;
  // Read and write: Linux opens a FIFO so at once, and it then always has a writer.
  writer_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (writer_ >= 0 &&
      ::write(writer_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(writer_);
    writer_ = -1;
  }
}

FilledFifo::~FilledFifo() {
  if (writer_ >= 0) ::close(writer_);
}

std::string FilledFifo::Unread() {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(writer_, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

HeldOpenFile::HeldOpenFile(const fs::path& path)
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

HeldOpenFile::~HeldOpenFile() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

std::string HeldOpenFile::Read() {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::pread(static_cast<int>(handle_), buffer, sizeof buffer,
                        static_cast<off_t>(bytes.size()))) > 0) {
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

uint64_t PeakMemoryBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) handle_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (handle_ < 0) return;
  Kill();
  Wait();
}

bool ChildProcess::Started() const { return handle_ >= 0; }

bool ChildProcess::Running() {
  if (handle_ < 0) return false;
  siginfo_t info{};
  // Asked without reaping it, so that Wait() still gets its status.
  return ::waitid(P_PID, static_cast<id_t>(handle_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

void ChildProcess::Kill() {
  if (handle_ >= 0) ::kill(static_cast<pid_t>(handle_), SIGKILL);
}

int ChildProcess::Wait() {
  if (handle_ < 0) return -1;
  int status = 0;
  const pid_t pid = static_cast<pid_t>(handle_);
  handle_ = -1;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An unnamed file shows in /proc as "<folder>/#<inode> (deleted)"; its size grows as the
// write goes on, even within one large write call.
uint32_t ChildProcess::Id() const { return static_cast<uint32_t>(handle_); }

int64_t ChildProcess::PendingBytesIn(const fs::path& folder) {
  const fs::path fds = "/proc/" + std::to_string(handle_) + "/fd";
  const std::string prefix = fs::canonical(folder).string() + "/#";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    char link[PATH_MAX];
    const ssize_t length = ::readlink(entry.path().c_str(), link, sizeof link - 1);
    if (length <= 0) continue;
    const std::string target(link, static_cast<size_t>(length));
    const bool unnamed =
        target.rfind(prefix, 0) == 0 && target.find(" (deleted)") != std::string::npos;
    const std::string named = fs::path(target).filename().string();
    const bool temporary = fs::path(target).parent_path() == fs::canonical(folder) &&
                           named.starts_with(".tavelin-") && named.ends_with(".tmp");
    if (!unnamed && !temporary) continue;
    struct stat info;
    if (::stat(entry.path().c_str(), &info) == 0) return info.st_size;
  }
  return -1;
}

}  // namespace tavelin::testing
