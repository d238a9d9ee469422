#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <stdexcept>

#include "support/command_line_win32.h"
#include "support/file_access.h"

namespace tavelin::testing {
namespace fs = std::filesystem;

Ownership OwnershipOf(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw std::runtime_error("cannot read the attributes of " + path.string());
  }
  return {0, 0, (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u};
}

bool FileModesApply() { return false; }
uint32_t NewFileMode() { return 0666; }
bool CanChangeOwners() { return false; }
void ChangeOwner(const fs::path&, uint32_t, uint32_t) {
  throw std::runtime_error("owners are not changed on this OS");
}
uint32_t OrdinaryUserId() { return 0; }

bool OrdinaryUserDiffers() { return false; }
int RunAsOrdinaryUser(const std::function<int()>& call) { return call(); }

// Mounting a small volume needs rights and tools a test program lacks here.
bool MountSmallFileSystem(const fs::path&, uint64_t) { return false; }
void UnmountSmallFileSystem(const fs::path&) {}

bool MakeFifo(const fs::path&) { return false; }
void ReleaseFifoReader(const fs::path&) {}
bool CanMakeFifos() { return false; }
bool MakeSocket(const fs::path&) { return false; }
bool MakeNullDevice(const fs::path&) { return false; }
bool CanMakeDeviceNodes() { return false; }
FilledFifo::FilledFifo(const fs::path&, const std::string&) {}
FilledFifo::~FilledFifo() = default;
std::string FilledFifo::Unread() { return {}; }

HeldOpenFile::HeldOpenFile(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(file);
}

HeldOpenFile::~HeldOpenFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string HeldOpenFile::Read() {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  std::string bytes;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

uint64_t PeakMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args) {
  std::wstring line = WindowsCommandLine(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                     nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    handle_ = reinterpret_cast<intptr_t>(process.hProcess);
  }
}

ChildProcess::~ChildProcess() {
  if (handle_ < 0) return;
  Kill();
  Wait();
}

bool ChildProcess::Started() const { return handle_ >= 0; }

bool ChildProcess::Running() {
  return handle_ >= 0 && WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill() {
  if (handle_ >= 0) TerminateProcess(reinterpret_cast<HANDLE>(handle_), 255);
}

int ChildProcess::Wait() {
  if (handle_ < 0) return -1;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code == 255 ? -1 : static_cast<int>(code);
}

uint32_t ChildProcess::Id() const { return GetProcessId(reinterpret_cast<HANDLE>(handle_)); }

// A file marked for deletion on close keeps its name until it goes: the system's temporary
// names in the folder, with their size so far.
int64_t ChildProcess::PendingBytesIn(const fs::path& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder / L".tavelin-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  FindClose(search);
  return (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

}  // namespace tavelin::testing
