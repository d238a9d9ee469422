#include "paths.h"

#include <cstdlib>

#include "platform/platform.h"

namespace tavelin::cli {

fs::path ArgumentPath(const std::string& argument) {
  return fs::path(platform::AnsiToWide(argument));
}

std::string Display(const fs::path& path) { return platform::WideToAnsi(path.u16string()); }

std::string FolderForConfiguration(const fs::path& folder) {
  std::string text = Display(folder);
  while (text.size() > 1 && (text.back() == '/' || text.back() == platform::kPathSeparator)) {
    text.pop_back();
  }
  return text;
}

fs::path EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  return ArgumentPath(value);
}

bool FileSize(const fs::path& path, uint64_t* size) {
  platform::File file = platform::File::OpenForRead(path.u16string());
  return file.IsOpen() && file.Size64(size);
}

fs::path ProgramFolder() { return fs::path(platform::ProgramFileName()).parent_path(); }

}  // namespace tavelin::cli
