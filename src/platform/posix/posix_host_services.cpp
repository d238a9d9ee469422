// The host programs' questions to the OS on POSIX (see host_services.h).
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_services.h"
#include "platform/posix/posix_error.h"
#include "platform/temporary_names.h"

namespace tavelin::platform {
namespace {

// A file descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// A short read counts as failure, so a truncated file ends the parse and no half-filled header is
// used.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The descriptor of the note of owner "Tavelin" and type 1 in a PT_NOTE segment's bytes.
std::string VersionInNotes(const std::vector<char>& notes) {
  size_t at = 0;
  while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
    Elf64_Nhdr header;
    std::memcpy(&header, notes.data() + at, sizeof header);
    const size_t name = at + sizeof header;
    // Name and descriptor are each padded to 4 bytes. For a note at 0 with an 8-byte name and a
    // 6-byte descriptor, the name starts at 12, the descriptor at 20 and the next note at 28.
    const size_t desc = name + ((header.n_namesz + 3) & ~3u);
    const size_t next = desc + ((header.n_descsz + 3) & ~3u);
    // Both tests are needed: the rounding is done in 32 bits, so a descriptor size of 0xFFFFFFFF
    // rounds to 0 and next alone would look in range.
    if (next > notes.size() || desc + header.n_descsz > notes.size()) break;
    // The 8 counts the NUL after the seven letters, which memcmp compares as well.
    if (header.n_type == 1 && header.n_namesz == 8 &&
        std::memcmp(notes.data() + name, "Tavelin", 8) == 0) {
      std::string version(notes.data() + desc, header.n_descsz);
      version.resize(std::strlen(version.c_str()));  // the note ends in a NUL
      return version;
    }
    at = next;
  }
  return {};
}

}  // namespace

std::string CharactersOutsideAnsiCode(std::u16string_view) { return {}; }

uint32_t AnsiCodePage() { return 0; }

// *bytes is left alone when the file cannot be opened, and set to 0 with a false result when no
// line matches.
bool ProcessBytesRead(uint64_t* bytes) {
  FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return posix::RecordError();
  unsigned long long value = 0;
  char line[128];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, io) != nullptr) {
    found = std::sscanf(line, "rchar: %llu", &value) == 1;
  }
  std::fclose(io);
  *bytes = value;
  return found;
}

bool TemporaryTargetBytes(std::u16string_view folder, uint64_t* bytes) {
  DIR* entries = ::opendir(posix::ToFileSystemPath(folder).c_str());
  if (entries == nullptr) return posix::RecordError();
  uint64_t total = 0;
  struct stat status {};
  while (const dirent* entry = ::readdir(entries)) {
    // An entry that vanishes between the listing and fstatat is skipped rather than failing the
    // sum.
    if (IsOwnTemporaryName(entry->d_name) &&
        ::fstatat(::dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      total += static_cast<uint64_t>(status.st_size);
    }
  }
  ::closedir(entries);
  *bytes = total;
  return true;
}

// The host program runs as a 64-bit ELF program on the system it shipped for; a library
// of another class carries no note it could read.
std::string LibraryFileVersion(std::u16string_view path) {
  const Descriptor file(::open(posix::ToFileSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) return {};
  Elf64_Ehdr elf;
  // The loop below steps by sizeof(Elf64_Phdr), so a file with another entry size is turned away
  // here.
  if (!ReadAt(file.Get(), 0, &elf, sizeof elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_phentsize != sizeof(Elf64_Phdr)) {
    return {};
  }
  for (unsigned i = 0; i < elf.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadAt(file.Get(), elf.e_phoff + uint64_t{i} * sizeof segment, &segment, sizeof segment)) {
      return {};
    }
    // An oversized note segment is passed over, which bounds the buffer at 64 KiB; the search goes
    // on, as a file may have several note segments.
    if (segment.p_type != PT_NOTE || segment.p_filesz > (1u << 16)) continue;
    std::vector<char> notes(segment.p_filesz);
    if (!ReadAt(file.Get(), segment.p_offset, notes.data(), notes.size())) return {};
    if (std::string version = VersionInNotes(notes); !version.empty()) return version;
  }
  return {};
}

bool MayAppendTo(std::u16string_view path) {
  const std::string file = posix::ToFileSystemPath(path);
  // No O_CREAT, so asking leaves no file behind. O_NONBLOCK keeps a FIFO without a reader from
  // holding up the open.
  const Descriptor open(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (open.Get() >= 0) return true;
  if (errno != ENOENT) return posix::RecordError();
  // A missing file is judged by its folder: "log" asks about ".", "/log" about "/", and "a/log"
  // about "a".
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 || posix::RecordError();
}

}  // namespace tavelin::platform
