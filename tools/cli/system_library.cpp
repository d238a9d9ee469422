#include "system_library.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "library_image.h"
#include "paths.h"
#include "platform/files.h"
#include "platform/host_services.h"
#include "platform/libraries.h"

namespace tavelin::cli {

const OperationInfo* FindOperation(std::string_view command) {
  for (const OperationInfo& operation : kOperations) {
    if (command == operation.command) return &operation;
  }
  return nullptr;
}

const char* ResultMeaning(int32_t result) {
  switch (result) {
    case RESULT_OK: return "the target was written";
    case RESULT_FAILED: return "the operation failed";
    case RESULT_ALREADY_PROTECTED: return "the source already is a protected container";
    case RESULT_NOT_PROTECTED: return "the source is not a protected container";
    default: return "an unknown result";
  }
}

const char* SystemLibraryFileName() { return TAVELIN_LIBRARY_FILE; }

std::vector<std::string> DamagedLibraries(const fs::path& installFolder) {
  const std::pair<const char*, const char*> libraries[] = {
      {"the system library", SystemLibraryFileName()},
      {"the output library", OUTPUT_LIBRARY_FILE},
      {"the key device library", KEY_DEVICE_LIBRARY_FILE}};
  std::vector<std::string> damaged;
  for (const auto& [role, name] : libraries) {
    if (auto fault = LibraryImageFault(installFolder / name, role)) damaged.push_back(*fault);
  }
  return damaged;
}

bool SystemLibrary::Load(const fs::path& installFolder, std::string* problem) {
  const fs::path file = installFolder / SystemLibraryFileName();
  // The loader maps what the headers promise and faults on what a cut file lacks.
  if (std::vector<std::string> damaged = DamagedLibraries(installFolder); !damaged.empty()) {
    *problem = std::move(damaged.front());
    return false;
  }
  library_ = platform::Library::LoadByPath(fs::absolute(file).u16string());
  if (!library_.IsLoaded()) {
    // The loader's words name what was missing or wrong (a library it needs, the wrong
    // architecture), which an error number alone does not.
    *problem = "the system library " + Display(file) + " did not load: " +
               platform::LibraryLoadErrorText() + " (the key device library must stand beside it)";
    return false;
  }
  for (const OperationInfo& operation : kOperations) {
    operations_[operation.index] =
        reinterpret_cast<TavelinOperation>(library_.Export(operation.exportName));
    if (operations_[operation.index] == nullptr) {
      *problem = Display(file) + " does not export " + operation.exportName;
      return false;
    }
  }
  // Loaded for the rest of the process, as hosts keep it: the system and its key device
  // are never unloaded while their state (a crypto library's pools) may still be in use.
  library_.Leak();
  return true;
}

int32_t SystemLibrary::Call(const OperationInfo& operation, const std::u16string& source,
                            const std::u16string& target) const {
  return operations_[operation.index](source.c_str(), target.c_str());
}

LogCapture::LogCapture(const fs::path& installFolder) {
  file_ = EnvironmentPath("YAROUTPUT_LOG");
  if (file_.empty()) file_ = installFolder / "yaroutput.log";
}

void LogCapture::Mark() {
  if (!FileSize(file_, &mark_)) mark_ = 0;
}

std::vector<std::string> LogCapture::LinesSinceMark() const {
  std::vector<std::string> lines;
  platform::File file = platform::File::OpenForRead(file_.u16string());
  uint64_t size = 0;
  if (!file.IsOpen() || !file.Size64(&size) || size <= mark_ || !file.Seek(mark_)) return lines;

  // One read: it fills the buffer unless the log ends first (cut since the size was taken),
  // and on a failure still counts the bytes that came before it.
  std::string text(static_cast<size_t>(std::min<uint64_t>(size - mark_, UINT32_MAX)), '\0');
  uint32_t got = 0;
  (void)file.Read(text.data(), static_cast<uint32_t>(text.size()), &got);
  text.resize(got);

  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tavelin::cli
