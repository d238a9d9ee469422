#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_services.h"
#include "platform/libraries.h"
#include "platform/memory.h"
#include "platform/os_calls.h"
#include "platform/process_hooks.h"
#include "platform/profile.h"
#include "platform/secrets.h"
#include "platform/target_writer.h"
#include "platform/temporary_names.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/common.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavelin::platform {
namespace {
namespace fs = std::filesystem;

class PlatformFileTest : public ::testing::Test {
 protected:
  std::u16string PathOf(const char* name) const { return (folder_ / name).u16string(); }
  testing::ScratchFolder folder_{"platform"};
};

TEST_F(PlatformFileTest, WriteThenReadBackWithSizeAndSeek) {
  const std::u16string path = PathOf("data.bin");
  {
    File out = File::CreateReplacing(path);
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(out.Write("0123456789", 10));
    ASSERT_TRUE(out.Close());
  }
  File in = File::OpenForRead(path);
  ASSERT_TRUE(in.IsOpen());
  uint32_t size32 = 0;
  uint64_t size64 = 0;
  ASSERT_TRUE(in.Size32(&size32));
  ASSERT_TRUE(in.Size64(&size64));
  EXPECT_EQ(size32, 10u);
  EXPECT_EQ(size64, 10u);

  char buffer[16] = {};
  uint32_t got = 0;
  ASSERT_TRUE(in.Seek(7));
  ASSERT_TRUE(in.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "789");  // a short read at the end is not an error
  ASSERT_TRUE(in.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 0u);
}

#ifndef _WIN32
// A read fills its buffer unless the file ends, however little each of the OS's read calls
// gives: a file of /proc, a regular file, gives about a page a call. Both reads of File go
// through the same loop; Read and ReadAt are each shown.
TEST(PlatformFileReads, FillTheBufferWhenEachCallOfTheOsGivesAPage) {
  const char* path = "/proc/self/maps";
  std::vector<char> buffer(1u << 20);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const ssize_t once = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  ASSERT_GT(once, 0);

  const auto size = static_cast<uint32_t>(buffer.size());
  File in = File::OpenForReadAnsi(path);
  ASSERT_TRUE(in.IsOpen());
  uint32_t got = 0;
  ASSERT_TRUE(in.Read(buffer.data(), size, &got));
  EXPECT_GT(got, static_cast<uint32_t>(once));  // more than one call of the OS gives
  ASSERT_GT(got, 0u);
  EXPECT_EQ(buffer[got - 1], '\n');  // whole lines, up to the end
  uint32_t after = 1;
  ASSERT_TRUE(in.Read(buffer.data(), size, &after));
  EXPECT_EQ(after, 0u);

  File again = File::OpenForReadAnsi(path);
  ASSERT_TRUE(again.IsOpen());
  uint32_t gotAt = 0;
  ASSERT_TRUE(again.ReadAt(0, buffer.data(), size, &gotAt));
  EXPECT_GT(gotAt, static_cast<uint32_t>(once));
  ASSERT_GT(gotAt, 0u);
  EXPECT_EQ(buffer[gotAt - 1], '\n');
}
#endif

// A read at an offset reads there whatever the position, as a read at the position does at
// the end; a handle opened again reads the same file, even once its name is another file's.
TEST_F(PlatformFileTest, ReadsAtAnOffsetOnThisHandleAndOnOneOpenedAgain) {
  const std::u16string path = PathOf("data.bin");
  {
    File out = File::CreateReplacing(path);
    ASSERT_TRUE(out.Write("0123456789", 10));
  }
  File in = File::OpenForRead(path);
  ASSERT_TRUE(in.IsOpen());
  File again = in.OpenAgainForRead();
  ASSERT_TRUE(again.IsOpen());
  FileIdentity first, second;
  ASSERT_TRUE(in.Identity(&first));
  ASSERT_TRUE(again.Identity(&second));
  EXPECT_EQ(first, second);
  if (!kWindows) {  // Windows lets nobody replace a file that is open without delete sharing
    ASSERT_TRUE(RemoveFile(path));
    File out = File::CreateReplacing(path);
    ASSERT_TRUE(out.Write("another file", 12));
  }

  const struct {
    uint64_t offset;
    uint32_t size;
    const char* expected;
  } kReads[] = {
      {0, 4, "0123"},
      {7, 16, "789"},  // short at the end, not an error
      {10, 4, ""},     // at the end
      {uint64_t{1} << 33, 4, ""},  // far past it, beyond 32 bits
      {3, 0, ""},
  };
  for (File* file : {&in, &again}) {
    ASSERT_TRUE(file->Seek(5));
    for (const auto& read : kReads) {
      char buffer[16] = {};
      uint32_t got = 99;
      ASSERT_TRUE(file->ReadAt(read.offset, buffer, read.size, &got)) << read.offset;
      EXPECT_EQ(std::string(buffer, got), read.expected) << read.offset;
    }
  }
  EXPECT_FALSE(File().OpenAgainForRead().IsOpen());
}

TEST_F(PlatformFileTest, CreateReplacingTruncatesAndReadersShare) {
  const std::u16string path = PathOf("data.bin");
  {
    File out = File::CreateReplacing(path);
    ASSERT_TRUE(out.Write("a long first version", 20));
  }
  {
    File out = File::CreateReplacing(path);
    ASSERT_TRUE(out.Write("short", 5));
  }
  File first = File::OpenForRead(path), second = File::OpenForRead(path);
  ASSERT_TRUE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  uint32_t size = 0;
  ASSERT_TRUE(second.Size32(&size));
  EXPECT_EQ(size, 5u);
}

TEST_F(PlatformFileTest, MissingFilesAndFoldersAreReported) {
  const std::u16string missing = PathOf("missing.bin");
  EXPECT_FALSE(PathExists(missing));
  EXPECT_FALSE(PathExistsAnsi(WideToAnsi(missing)));
  File in = File::OpenForRead(missing);
  EXPECT_FALSE(in.IsOpen());
  EXPECT_NE(LastError(), 0u);
  EXPECT_FALSE(File::CreateReplacing(PathOf("no-such-folder/x.bin")).IsOpen());

  EXPECT_TRUE(PathExists(folder_.Path().u16string()));  // a folder exists too, but is no file
  EXPECT_FALSE(File::OpenForRead(folder_.Path().u16string()).IsOpen());
  EXPECT_TRUE(PathExistsAnsi(WideToAnsi(folder_.Path().u16string())));
}

// A device opens at once and is refused as no file to read: its size would say nothing of
// what it gives (a FIFO, which also opens without waiting, is in the operations' tests).
TEST(PlatformFileOpen, ADeviceIsNoFileToRead) {
  const std::u16string device = kWindows ? u"\\\\.\\NUL" : u"/dev/zero";
  EXPECT_FALSE(File::OpenForRead(device).IsOpen());
  EXPECT_EQ(LastError(), kWindows ? 50u : static_cast<uint32_t>(ENOTSUP));  // not supported
  EXPECT_FALSE(File::OpenForReadAnsi(WideToAnsi(device)).IsOpen());
  EXPECT_EQ(LastError(), kWindows ? 50u : static_cast<uint32_t>(ENOTSUP));
}

// Makes a file look as if nothing had written to it for two minutes.
void AgeTwoMinutes(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

// A temporary name of this host, as the process of id `process` would give its file ("w"
// in front of the id on Windows).
std::string NameOfProcess(const std::string& process, int number = 0) {
  const std::string own = TemporaryFileName();  // ".tavelin-<host>-<pid>-<n>.tmp"
  const size_t numberAt = own.rfind('-');
  const size_t processAt = own.rfind('-', numberAt - 1) + (kWindows ? 2 : 1);
  return own.substr(0, processAt) + process + "-" + std::to_string(number) + ".tmp";
}

// A process id that no system gives out.
constexpr const char* kGoneProcess = "2000000000";

// A writer removes from its folder what writers of this host left when they were killed
// (here: a process id that no system gives out), and nothing of another host's or of a
// process that runs (this one).
TEST_F(PlatformFileTest, AWriterRemovesTheLeftoversOfGoneProcessesOfThisHost) {
  std::string own;
  {
    TargetWriter writer = TargetWriter::Open(PathOf("a.bin"), {.namedOnly = true});
    ASSERT_TRUE(writer.IsOpen());
    const auto names = testing::TemporaryNames(folder_.Path());
    ASSERT_EQ(names.size(), 1u);
    own = names[0];  // ".tavelin-<host>-<pid>-<n>.tmp", the pid with a w on Windows
  }
  EXPECT_TRUE(testing::TemporaryNames(folder_.Path()).empty());
  const size_t numberAt = own.rfind('-');
  const size_t processAt = own.rfind('-', numberAt - 1) + (kWindows ? 2 : 1);
  const std::string start = own.substr(0, processAt);  // up to the process id
  const std::string running = own.substr(0, numberAt) + "-77.tmp";
  const std::string gone = start + kGoneProcess + "-0.tmp";
  const std::string elsewhere = ".tavelin-elsewhere.example-" + own.substr(processAt);
  for (const std::string& name : {running, gone, elsewhere}) {
    std::ofstream(folder_ / name) << "left";
    AgeTwoMinutes(folder_ / name);
  }
  ForgetSweptFolders();  // the first writer here has swept the folder already
  {
    TargetWriter writer = TargetWriter::Open(PathOf("b.bin"), {});
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Commit());
  }
  std::vector<std::string> kept{running, elsewhere};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(testing::TemporaryNames(folder_.Path()), kept) << "gone: " << gone;
}

// What a host sees of a target being written: the bytes in this process's temporary files
// in the folder, where they have a name (a named writer everywhere; every writer on
// Windows), and nothing of another process's file or once the target has its name.
TEST_F(PlatformFileTest, TheBytesOfTargetsBeingWrittenAreSeenInTheirFolder) {
  const std::string content(1000, 'x');
  for (const bool namedOnly : {true, false}) {
    SCOPED_TRACE(namedOnly ? "named" : "as it comes");
    std::ofstream(folder_ / ".tavelin-elsewhere.example-1-0.tmp") << "not ours";
    uint64_t bytes = 1;
    ASSERT_TRUE(TemporaryTargetBytes(folder_.Path().u16string(), &bytes));
    EXPECT_EQ(bytes, 0u);
    TargetWriter writer = TargetWriter::Open(PathOf("seen.bin"), {.namedOnly = namedOnly});
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Write(content.data(), static_cast<uint32_t>(content.size())));
    ASSERT_TRUE(TemporaryTargetBytes(folder_.Path().u16string(), &bytes));
    // POSIX writes an unnamed file where the file system has them, which nobody sees.
    if (namedOnly || kWindows) {
      EXPECT_EQ(bytes, content.size());
    }
    ASSERT_TRUE(writer.Commit());
    ASSERT_TRUE(TemporaryTargetBytes(folder_.Path().u16string(), &bytes));
    EXPECT_EQ(bytes, 0u);
  }
  uint64_t bytes = 0;
  EXPECT_FALSE(TemporaryTargetBytes((folder_ / "missing").u16string(), &bytes));
}

// A process lists a folder for leftovers once, however many targets it writes there: a
// leftover that appears after its first write stays, until it forgets what it swept.
TEST_F(PlatformFileTest, AProcessLooksForLeftoversInAFolderOnce) {
  ForgetSweptFolders();
  const auto write = [&](const char* name) {
    TargetWriter writer = TargetWriter::Open(PathOf(name), {});
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Commit());
  };
  write("first.bin");
  const std::string gone = NameOfProcess(kGoneProcess);
  std::ofstream(folder_ / gone) << "left";
  AgeTwoMinutes(folder_ / gone);
  write("second.bin");
  EXPECT_EQ(testing::TemporaryNames(folder_.Path()), std::vector<std::string>{gone});
  ForgetSweptFolders();
  write("third.bin");
  EXPECT_TRUE(testing::TemporaryNames(folder_.Path()).empty());
}

#ifndef _WIN32
// Takes the lock a writer holds on its temporary file while it may still commit it, on an
// opening of its own (the lock belongs to that opening, so it stands against this process's
// other openings as against another process's).
class HeldAsAWriterHoldsIt {
 public:
  explicit HeldAsAWriterHoldsIt(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldAsAWriterHoldsIt() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldAsAWriterHoldsIt(const HeldAsAWriterHoldsIt&) = delete;
  HeldAsAWriterHoldsIt& operator=(const HeldAsAWriterHoldsIt&) = delete;
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// What a sweep removes: only a file of a process that is gone, that nobody holds locked and
// that has not changed for a minute. A file a writer holds locked stays whatever its name
// says, as a writer's in another PID namespace, whose id names no process here; one that has
// just changed stays, as a writer's in the instant between creating its file and locking it.
TEST_F(PlatformFileTest, ASweepRemovesOnlyAFileNoWriterCanStillCommit) {
  struct Case {
    const char* name;
    std::string process;  // the id in the file's name
    bool locked;          // held as a running writer holds its file
    bool aged;            // unchanged for two minutes
    bool removed;
  };
  const std::string thisProcess = std::to_string(::getpid());
  const Case cases[] = {
      {"a gone writer's file, unchanged for two minutes", kGoneProcess, false, true, true},
      {"a gone writer's file that changed just now", kGoneProcess, false, false, false},
      {"a file a writer holds whose id names no process here", kGoneProcess, true, true, false},
      {"a running process's file (this one's)", thisProcess, false, true, false},
      {"a running process's file (process 1)", "1", false, true, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / ("row" + std::to_string(++row));
    fs::create_directories(folder);
    const std::string name = NameOfProcess(c.process, 900 + row);
    std::ofstream(folder / name) << "part of a target";
    if (c.aged) AgeTwoMinutes(folder / name);
    std::optional<HeldAsAWriterHoldsIt> held;
    if (c.locked) {
      held.emplace(folder / name);
      ASSERT_TRUE(held->Locked());
    }
    ForgetSweptFolders();
    TargetWriter writer = TargetWriter::Open((folder / "t.bin").u16string(), {});
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(!fs::exists(folder / name), c.removed);
  }
}

// The writer's own lock keeps its file from a sweep in a second process whose test of the
// name's id would call the writer gone: here the sweep runs in this process, and the id in
// the name is one no system gives out. The writer takes the named road, as on a file system
// without unnamed files, and commits whole after the sweep.
TEST_F(PlatformFileTest, AWritersLockKeepsItsFileFromASweep) {
  const fs::path folder = folder_ / "shared";
  fs::create_directories(folder);
  TargetWriter writer = TargetWriter::Open((folder / "slow.bin").u16string(), {.namedOnly = true});
  ASSERT_TRUE(writer.IsOpen());
  ASSERT_TRUE(writer.Write("the first half, ", 16));
  const auto names = testing::TemporaryNames(folder);
  ASSERT_EQ(names.size(), 1u);
  // The writer's file under a name whose process is gone, unchanged for two minutes: all
  // that would make it a leftover but the lock.
  const std::string renamed = NameOfProcess(kGoneProcess, 7);
  fs::rename(folder / names[0], folder / renamed);
  AgeTwoMinutes(folder / renamed);
  ForgetSweptFolders();
  {
    TargetWriter other = TargetWriter::Open((folder / "quick.bin").u16string(), {});
    ASSERT_TRUE(other.IsOpen());
    ASSERT_TRUE(other.Commit());
  }
  ASSERT_TRUE(fs::exists(folder / renamed)) << "the sweep took a running writer's file";
  fs::rename(folder / renamed, folder / names[0]);  // its own name again, for its commit
  ASSERT_TRUE(writer.Write("the second half", 15));
  ASSERT_TRUE(writer.Commit());
  std::ifstream in(folder / "slow.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "the first half, the second half");
}
#endif

#ifdef _WIN32
// What the new file takes over from the one it replaces: its access list, its attributes and
// its creation time; then it takes the old one's place.
TEST_F(PlatformFileTest, AReplacedFileKeepsItsAccessListAttributesAndCreationTime) {
  const std::u16string path = PathOf("kept.bin");
  const auto wide = [&] { return reinterpret_cast<const wchar_t*>(path.c_str()); };
  {
    File out = File::CreateReplacing(path);
    ASSERT_TRUE(out.Write("old", 3));
  }
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;BA)(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1, &wanted, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(wanted, &present, &acl, &defaulted));
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(wide()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(wanted);
  ASSERT_TRUE(SetFileAttributesW(wide(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const FILETIME created{0x12345600, 0x01D00000};  // some day in 2014
  {
    HANDLE file = CreateFileW(wide(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
  }
  struct Description {
    std::wstring accessList;
    DWORD attributes = 0;
    uint64_t created = 0;
  };
  const auto describe = [&] {
    Description description;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(wide(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
    if (text != nullptr) description.accessList = text;
    LocalFree(text);
    LocalFree(descriptor);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(wide(), GetFileExInfoStandard, &data));
    description.attributes = data.dwFileAttributes;
    description.created = (uint64_t{data.ftCreationTime.dwHighDateTime} << 32) |
                          data.ftCreationTime.dwLowDateTime;
    return description;
  };
  const Description before = describe();
  ASSERT_EQ(before.attributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Wine keeps neither an access list of one's own nor a creation time: it shows those it
  // makes up from the POSIX file, which the test then does not hold the writer to.
  const bool keepsAccessLists = before.accessList.starts_with(L"D:P");
  const bool keepsCreationTimes =
      before.created == ((uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime);
  if (!keepsAccessLists || !keepsCreationTimes) {
    std::cout << "[ note     ] this system keeps no access list or creation time of a file's own\n";
  }

  TargetWriter writer = TargetWriter::Open(path, {});
  ASSERT_TRUE(writer.IsOpen());
  ASSERT_TRUE(writer.Write("new content", 11));
  ASSERT_TRUE(writer.Commit());
  const Description after = describe();
  EXPECT_EQ(after.attributes, before.attributes);
  if (keepsAccessLists) EXPECT_TRUE(after.accessList == before.accessList);
  if (keepsCreationTimes) EXPECT_EQ(after.created, before.created);
  File in = File::OpenForRead(path);
  char buffer[16] = {};
  uint32_t got = 0;
  ASSERT_TRUE(in.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "new content");
}
#endif

// The words for the code of a failed call are the system's own, in English.
TEST_F(PlatformFileTest, AnErrorCodeHasTheSystemsWords) {
  EXPECT_FALSE(File::OpenForRead(PathOf("missing.bin")).IsOpen());
  const bool windows = kPathSeparator == '\\';
  const std::string words = ErrorText(LastError());
  if (windows) {
    // Windows' own message, or Wine's.
    EXPECT_TRUE(words == "The system cannot find the file specified" || words == "File not found")
        << words;
  } else {
    EXPECT_EQ(words, "No such file or directory");
  }
  // Windows has no message for a code it never gives; strerror says it does not know it.
  const uint32_t unknown = 0x3FFF0000u;
  EXPECT_EQ(ErrorText(unknown), windows ? "" : "Unknown error " + std::to_string(unknown));
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Room set aside for more than is written does not become content: the target holds what
// was written, on either road to it.
TEST_F(PlatformFileTest, AReservedTargetHoldsOnlyWhatWasWritten) {
  for (const bool namedOnly : {false, true}) {
    const std::u16string target = PathOf(namedOnly ? "named.bin" : "unnamed.bin");
    TargetWriter writer = TargetWriter::Open(target, {.namedOnly = namedOnly});
    ASSERT_TRUE(writer.IsOpen());
    writer.Reserve(1u << 20);  // a hint: whether the file system took it does not matter
    ASSERT_TRUE(writer.Write("plain", 5));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(Slurp(fs::path(target)), "plain") << "named only: " << namedOnly;
  }
}

// Both roads of the target writer: the unnamed file (or, on Windows, the file marked for
// deletion) and the named temporary file of a file system that offers neither.
TEST_F(PlatformFileTest, ATargetIsPutInPlaceWholeOrNotAtAll) {
  for (bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named temporary file" : "unnamed file");
    const std::u16string target = PathOf("target.bin");
    fs::remove(fs::path(target));
    {
      TargetWriter abandoned = TargetWriter::Open(target, {.namedOnly = namedOnly});
      ASSERT_TRUE(abandoned.IsOpen());
      ASSERT_TRUE(abandoned.Write("partial", 7));
    }
    EXPECT_TRUE(Names(folder_.Path()).empty());  // an abandoned writer leaves nothing behind
    {
      // A writer given another's place abandons what it held first.
      TargetWriter writer = TargetWriter::Open(target, {.namedOnly = namedOnly});
      ASSERT_TRUE(writer.Write("partial", 7));
      writer = TargetWriter::Open(PathOf("other.bin"), {.namedOnly = namedOnly});
      ASSERT_TRUE(writer.IsOpen());
    }
    EXPECT_TRUE(Names(folder_.Path()).empty());

    TargetWriter first = TargetWriter::Open(target, {.namedOnly = namedOnly});
    ASSERT_TRUE(first.Write("0123456789", 10));
    ASSERT_TRUE(first.Seek(2));
    ASSERT_TRUE(first.Write("ab", 2));
    ASSERT_TRUE(first.Commit());
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(Slurp(fs::path(target)), "01ab456789");

    TargetWriter second = TargetWriter::Open(target, {.namedOnly = namedOnly});
    ASSERT_TRUE(second.Write("new", 3));
    EXPECT_EQ(Slurp(fs::path(target)), "01ab456789");  // untouched until the commit
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(Slurp(fs::path(target)), "new");
    EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.bin"});
  }
}

TEST_F(PlatformFileTest, ATargetWriterRefusesWhatItMustNotReplace) {
  const std::u16string target = PathOf("target.bin");
  {
    File old = File::CreateReplacing(target);
    ASSERT_TRUE(old.Write("old", 3));
  }
  FileIdentity identity;
  {
    File opened = File::OpenForRead(target);
    ASSERT_TRUE(opened.Identity(&identity));
    FileIdentity again;
    File other = File::OpenForRead((folder_ / "." / "target.bin").u16string());
    ASSERT_TRUE(other.Identity(&again));
    EXPECT_EQ(again, identity);  // the same file by another spelling
  }
  EXPECT_FALSE(TargetWriter::Open(target, {.notOver = &identity}).IsOpen());
  EXPECT_FALSE(TargetWriter::Open(folder_.Path().u16string(), {}).IsOpen());
  EXPECT_FALSE(TargetWriter::Open(PathOf("missing/target.bin"), {}).IsOpen());
  EXPECT_FALSE(TargetWriter::Open(u"", {}).IsOpen());
  EXPECT_EQ(Slurp(fs::path(target)), "old");
  EXPECT_EQ(Names(folder_.Path()), std::vector<std::string>{"target.bin"});
}

// A secret's file is its owner's alone, even where it replaces a file that others could read.
TEST_F(PlatformFileTest, AnOwnerOnlyTargetIsNobodyElsesWhateverItReplaces) {
  if (kWindows) GTEST_SKIP() << "Windows keeps the folder's ACL";
  const std::u16string target = PathOf("secret");
  fs::perms others = fs::perms::group_all | fs::perms::others_all;
  for (bool namedOnly : {false, true}) {
    {
      File old = File::CreateReplacing(target);
      ASSERT_TRUE(old.Write("old", 3));
    }
    fs::permissions(fs::path(target), fs::perms(0666));
    TargetWriter writer = TargetWriter::Open(target, {.ownerOnly = true, .namedOnly = namedOnly});
    ASSERT_TRUE(writer.Write("new", 3));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(fs::status(fs::path(target)).permissions() & others, fs::perms::none);
    EXPECT_EQ(Slurp(fs::path(target)), "new");
  }
}

TEST_F(PlatformFileTest, AProtectedSecretReadsBackAndIsRefusedWhenItCannotBeTrusted) {
  const std::string path = WideToAnsi((folder_ / ProtectedSecretFileName("pin")).u16string());
  uint8_t out[17] = {};
  size_t length = 0;
  EXPECT_EQ(ReadProtectedSecret(path, out, 16, &length), SecretStatus::kMissing);

  const std::string pin = "12345678";
  ASSERT_TRUE(WriteProtectedSecret(path, reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
  ASSERT_EQ(ReadProtectedSecret(path, out, 16, &length), SecretStatus::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), pin);
  // The secret is not stored as it is, or only its owner may read it.
  std::string stored;
  {
    std::ifstream in(fs::path(AnsiToWide(path)), std::ios::binary);
    stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto perms = fs::status(fs::path(AnsiToWide(path))).permissions();
  EXPECT_TRUE(stored.find(pin) == std::string::npos ||
              (perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none);

  const std::string longPin(17, '7');
  ASSERT_TRUE(WriteProtectedSecret(path, reinterpret_cast<const uint8_t*>(longPin.data()), 17));
  EXPECT_EQ(ReadProtectedSecret(path, out, 16, &length), SecretStatus::kTooLong);

  // A folder in the secret's place is no secret file, on either OS.
  const std::string folder = WideToAnsi((folder_ / "pin-folder").u16string());
  fs::create_directory(fs::path(AnsiToWide(folder)));
  EXPECT_EQ(ReadProtectedSecret(folder, out, 16, &length), SecretStatus::kNotRegularFile);

  if (!kWindows) {  // POSIX: the file's permissions are the protection
    ASSERT_TRUE(WriteProtectedSecret(path, reinterpret_cast<const uint8_t*>(pin.data()), 8));
    fs::permissions(path, fs::perms::group_read, fs::perm_options::add);
    EXPECT_EQ(ReadProtectedSecret(path, out, 16, &length), SecretStatus::kTooOpen);
  } else {  // Windows: a damaged blob does not unprotect
    std::ofstream(fs::path(AnsiToWide(path)), std::ios::binary) << "not a protected blob";
    EXPECT_EQ(ReadProtectedSecret(path, out, 16, &length), SecretStatus::kUnreadable);
  }
}

TEST(PlatformText, AsciiSurvivesBothConversions) {
  const std::u16string wide = u"C:\\Apps\\cer\\cer.ini";
  EXPECT_EQ(WideToAnsi(wide), "C:\\Apps\\cer\\cer.ini");
  EXPECT_EQ(AnsiToWide("C:\\Apps\\cer\\cer.ini"), wide);
  EXPECT_EQ(WideToAnsi(u""), "");
}

TEST(PlatformText, Utf8AndUtf16ConvertBothWaysWhateverTheAnsiCodePage) {
  // Both columns are the compiler's encodings of one literal, independent of the code.
  const struct {
    const char* utf8;
    std::u16string_view utf16;
  } cases[] = {
      {"", u""},
      {"C:\\Apps\\cer.ini", u"C:\\Apps\\cer.ini"},
      {"caf\xC3\xA9", u"caf\u00E9"},                                    // café
      {"\xE6\x8A\xA5\xE5\x91\x8A.txt", u"\u62A5\u544A.txt"},           // 报告.txt
      {"\xF0\x9F\x93\x84 notes", u"\U0001F4C4 notes"},                   // a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(WideToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16);
  }
  // An unpaired surrogate becomes one replacement character; what surrounds it stays.
  const std::string replaced = WideToUtf8(std::u16string{u'a', char16_t{0xD800}, u'z'});
  ASSERT_GE(replaced.size(), 3u);
  EXPECT_EQ(replaced.front(), 'a');
  EXPECT_EQ(replaced.back(), 'z');
  EXPECT_EQ(replaced.find('\xED'), std::string::npos) << "a surrogate encoded as it is";
}

TEST_F(PlatformFileTest, SecretsAndProfilesAreReachedByWidePathsTheAnsiCodePageLacks) {
  // 报告 café: the Chinese characters are in no Western ANSI code page.
  const fs::path folder = folder_ / fs::path(u"\u62A5\u544A caf\u00E9");
  fs::create_directories(folder);
  const std::u16string secret = (folder / ProtectedSecretFileName("pin")).u16string();
  uint8_t out[17] = {};
  size_t length = 0;
  EXPECT_EQ(ReadProtectedSecret(secret, out, 16, &length), SecretStatus::kMissing);
  const std::string pin = "wide-pin";
  ASSERT_TRUE(WriteProtectedSecret(secret, reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
  ASSERT_EQ(ReadProtectedSecret(secret, out, 16, &length), SecretStatus::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), pin);
  // The file is the one the path names, not one under a name the code page made up.
  EXPECT_TRUE(fs::exists(fs::path(secret)));

  const fs::path ini = folder / "cer.ini";
  std::ofstream(ini, std::ios::binary) << "[CUR]\nid=01\n";
  EXPECT_EQ(ReadProfileString(ini.u16string(), "CUR", "id", "YAR", 50), "01");
  EXPECT_EQ(ReadProfileString(ini.u16string(), "CUR", "absent", "YAR", 50), "YAR");
  EXPECT_EQ(ReadProfileString((folder / "none.ini").u16string(), "CUR", "id", "YAR", 50), "YAR");
}

TEST(PlatformModule, TheModuleFileNameIsAFullPathThatExists) {
  const std::u16string name = OwnModuleFileName();
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(fs::path(name).is_absolute());
  EXPECT_TRUE(PathExists(name));
  EXPECT_EQ(SharedLibraryFileName(u"yaroutput").find(u"yaroutput"),
            kWindows ? 0u : 3u);
}

TEST(PlatformLibrary, AMissingLibraryDoesNotLoad) {
  const auto library = Library::LoadByPath(
      (fs::temp_directory_path() / SharedLibraryFileName(u"no-such-library")).u16string());
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Export("anything"), nullptr);
}

// What a helper thread did, seen by the thread that joins it.
struct HelperRun {
  std::thread::id ranOn;
  int runs = 0;
};

// A helper runs its body once on a thread of its own, with the stack it was given to use
// (here most of its small one), and has ended by the join: its writes are the joiner's to read.
TEST(PlatformThread, RunsItsBodyOnceOnAThreadOfItsOwnUntilTheJoin) {
  static_assert(Thread::kStackSize >= (160 << 10) + (64 << 10));
  HelperRun runs[3];
  {
    Thread threads[3];
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(threads[i].Start(
          [](void* argument) {
            volatile char deep[160 << 10];  // most of the stack it was given
            deep[0] = 1;
            deep[sizeof deep - 1] = deep[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto* run = static_cast<HelperRun*>(argument);
            run->ranOn = std::this_thread::get_id();
            run->runs += deep[sizeof deep - 1];
          },
          &runs[i]));
      EXPECT_TRUE(threads[i].IsRunning());
      EXPECT_FALSE(threads[i].Start([](void*) {}, nullptr));  // one body at a time
    }
    threads[0].Join();
    EXPECT_FALSE(threads[0].IsRunning());
    EXPECT_EQ(runs[0].runs, 1);
    threads[0].Join();  // joined already: nothing
  }  // the others are joined as they go
  for (const HelperRun& run : runs) {
    EXPECT_EQ(run.runs, 1);
    EXPECT_NE(run.ranOn, std::this_thread::get_id());
  }
  Thread never;
  EXPECT_FALSE(never.IsRunning());
  never.Join();
}

// While a test refuses thread starts, Start fails and the body never runs; afterwards it
// starts again.
TEST(PlatformThread, ARefusedStartRunsNothing) {
  int runs = 0;
  const Thread::Body count = [](void* argument) { ++*static_cast<int*>(argument); };
  {
    RefuseThreadStarts(true);
    Thread refused;
    EXPECT_FALSE(refused.Start(count, &runs));
    EXPECT_FALSE(refused.IsRunning());
    RefuseThreadStarts(false);
    EXPECT_TRUE(refused.Start(count, &runs));
  }
  EXPECT_EQ(runs, 1);
}

// Each condition wakes only its own waiters: a notification of condition 1 leaves the
// thread on condition 0 waiting until its own comes.
TEST(PlatformMonitor, AConditionWakesOnlyItsOwnWaiters) {
  struct Shared {
    Monitor monitor;
    bool ready[Monitor::kConditions] = {};
    int wakeups = 0;  // how often the waiter on condition 0 came back from Wait
    bool done = false;
  } shared;
  Thread waiter;
  ASSERT_TRUE(waiter.Start(
      [](void* argument) {
        auto& s = *static_cast<Shared*>(argument);
        Monitor::Held held(s.monitor);
        while (!s.ready[0]) {
          s.monitor.Wait(0);
          ++s.wakeups;
        }
        s.done = true;
      },
      &shared));
  for (int i = 0; i < 50; ++i) {
    Monitor::Held held(shared.monitor);
    shared.ready[1] = true;
    shared.monitor.NotifyAll(1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    Monitor::Held held(shared.monitor);
    EXPECT_FALSE(shared.done);
    // A wait may end without a notification now and then, never once for each of the 50.
    EXPECT_LT(shared.wakeups, 10);
    shared.ready[0] = true;
    shared.monitor.NotifyAll(0);
  }
  waiter.Join();
  EXPECT_TRUE(shared.done);
}

// Pages come zero-filled and writable, and go back whole. The allocation seam refuses
// exactly the request it names and counts every request.
TEST(PlatformMemory, PagesComeZeroedAndTheSeamRefusesTheNamedRequest) {
  constexpr size_t kSize = (1 << 20) + 16;
  auto* pages = static_cast<unsigned char*>(AllocatePages(kSize));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % 4096, 0u);
  EXPECT_EQ(pages[0] | pages[kSize - 1], 0);
  pages[kSize - 1] = 7;
  FreePages(pages, kSize);

  FailLargeAllocation(2);
  std::vector<bool> wentAhead;
  for (int i = 0; i < 4; ++i) wentAhead.push_back(LargeAllocationGoesAhead());
  EXPECT_EQ(wentAhead, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(LargeAllocationsCounted(), 4u);
  FailLargeAllocation(-1);
  EXPECT_TRUE(LargeAllocationGoesAhead());
}


// What the module registers runs once while the library loads, whether its registration (a
// static initializer) comes before the OS's load hook or after it, and its detach at unload.
int attachesSeen = 0;
int detachesSeen = 0;
void CountAttach() { ++attachesSeen; }
void CountDetach() { ++detachesSeen; }

TEST(PlatformProcessHooks, AttachRunsOnceWhicheverComesFirstAndDetachAtUnload) {
  for (const bool registeredFirst : {true, false}) {
    SCOPED_TRACE(registeredFirst ? "registered before the load hook" : "after the load hook");
    attachesSeen = detachesSeen = 0;
    if (registeredFirst) {
      SetProcessHooks({CountAttach, CountDetach});
      EXPECT_EQ(attachesSeen, 0);
      os::ProcessAttached();
    } else {
      os::ProcessAttached();
      SetProcessHooks({CountAttach, CountDetach});
    }
    EXPECT_EQ(attachesSeen, 1);
    EXPECT_EQ(detachesSeen, 0);
    os::ProcessDetaching();
    EXPECT_EQ(attachesSeen, 1);
    EXPECT_EQ(detachesSeen, 1);
    SetProcessHooks({});
  }
}

// Without a registration the hooks run nothing, and a later one waits for the next load.
TEST(PlatformProcessHooks, NothingRegisteredRunsNothing) {
  attachesSeen = detachesSeen = 0;
  os::ProcessAttached();
  os::ProcessDetaching();
  SetProcessHooks({CountAttach, CountDetach});
  EXPECT_EQ(attachesSeen, 0);
  EXPECT_EQ(detachesSeen, 0);
  SetProcessHooks({});
}

}  // namespace
}  // namespace tavelin::platform
