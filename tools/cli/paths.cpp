#include "paths.h"

#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/files.h"
#include "platform/host_services.h"

namespace tavelin::cli {

fs::path ArgumentPath(const std::string& argument) {
  return fs::path(platform::Utf8ToWide(argument));
}

std::string Display(const fs::path& path) { return platform::WideToUtf8(path.u16string()); }

std::string FolderForConfiguration(const fs::path& folder) {
  std::string text = platform::WideToAnsi(folder.u16string());
  while (text.size() > 1 && (text.back() == '/' || text.back() == platform::kPathSeparator)) {
    text.pop_back();
  }
  return text;
}

std::string FromConfiguration(const std::string& text) {
  return platform::WideToUtf8(platform::AnsiToWide(text));
}

fs::path EnvironmentPath(const char* name) { return fs::path(platform::EnvironmentValue(name)); }

bool FileSize(const fs::path& path, uint64_t* size) {
  platform::File file = platform::File::OpenForRead(path.u16string());
  return file.IsOpen() && file.Size64(size);
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

fs::path ProgramFolder() { return fs::path(platform::ProgramFileName()).parent_path(); }

}  // namespace tavelin::cli
