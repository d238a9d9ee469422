#include "platform/temporary_names.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "platform/build_os.h"
#include "platform/os_calls.h"

namespace tavelin::platform {
namespace {

constexpr std::string_view kPrefix = ".tavelin-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kProcessMark = kWindows ? "w" : "";

std::string SafeHostName() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string safe;
  for (const char c : os::HostName()) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '.' || byte == '-') {
      safe += c;
    } else {
      safe += '_';
      safe += kHex[byte >> 4];
      safe += kHex[byte & 15];
    }
  }
  return safe;
}

// ".tavelin-<host>-" and the process mark: what every name of this host and OS starts with.
const std::string& OwnStart() {
  static const std::string start =
      std::string(kPrefix) + SafeHostName() + "-" + std::string(kProcessMark);
  return start;
}

// Reads the decimal number at the front of `text` and moves past it.
bool TakeNumber(std::string_view* text, uint32_t* value) {
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), *value);
  if (error != std::errc() || end == text->data()) return false;
  text->remove_prefix(static_cast<size_t>(end - text->data()));
  return true;
}

// The process id in such a name of this host and OS; false for any other name.
bool ProcessOfName(std::string_view name, uint32_t* process) {
  if (!name.starts_with(OwnStart()) || !name.ends_with(kSuffix)) return false;
  name.remove_prefix(OwnStart().size());
  name.remove_suffix(kSuffix.size());
  uint32_t number = 0;
  if (!TakeNumber(&name, process) || !name.starts_with('-')) return false;
  name.remove_prefix(1);
  return TakeNumber(&name, &number) && name.empty();
}

// The folders this process has swept, by identity. Released with the library: a host that
// loads and unloads it again and again holds nothing of it afterwards.
constexpr size_t kSweptFoldersKept = 4096;
struct SweptFolders {
  std::mutex mutex;
  std::unordered_set<std::string> identities;
};
SweptFolders& Swept() {
  static SweptFolders swept;
  return swept;
}

}  // namespace

std::string TemporaryFileName() {
  static std::atomic<uint32_t> counter{0};
  return OwnStart() + std::to_string(os::ProcessId()) + "-" +
         std::to_string(counter.fetch_add(1)) + std::string(kSuffix);
}

bool IsLeftoverName(std::string_view name) {
  uint32_t process = 0;
  return ProcessOfName(name, &process) && process != os::ProcessId() &&
         os::ProcessIsGone(process);
}

bool IsOwnTemporaryName(std::string_view name) {
  uint32_t process = 0;
  return ProcessOfName(name, &process) && process == os::ProcessId();
}

bool FirstSweepOf(const std::string& folder) {
  SweptFolders& swept = Swept();
  const std::lock_guard<std::mutex> hold(swept.mutex);
  if (swept.identities.contains(folder)) return false;
  if (swept.identities.size() >= kSweptFoldersKept) swept.identities.clear();
  swept.identities.insert(folder);
  return true;
}

void ForgetSweptFolders() {
  SweptFolders& swept = Swept();
  const std::lock_guard<std::mutex> hold(swept.mutex);
  swept.identities.clear();
}

}  // namespace tavelin::platform
