#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "support/common.h"

namespace tavelin::testing {
namespace fs = std::filesystem;

namespace {

// Removes `folder` with all it holds, also what a test left read-only: each entry (not
// what a link leads to) is made its owner's to change first.
void RemoveAll(const fs::path& folder) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder, ignored);
}

// Every scratch folder of the process, removed when the process ends.
std::mutex scratchLock;
std::vector<fs::path>* scratchFolders = nullptr;

void RemoveScratchFolders() {
  std::lock_guard<std::mutex> guard(scratchLock);
  for (const fs::path& folder : *scratchFolders) RemoveAll(folder);
}

}  // namespace

fs::path MakeScratchFolder(const std::string& label) {
  static std::atomic<int> counter{0};
  const fs::path temporary = fs::temp_directory_path();
  fs::path folder;
  // Another test program may run at the same moment: a name already taken is passed over.
  do {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder = temporary / ("tavelin-" + label + "-" + std::to_string(stamp) + "-" +
                          std::to_string(counter.fetch_add(1)));
  } while (!fs::create_directory(folder));
  std::lock_guard<std::mutex> guard(scratchLock);
  if (scratchFolders == nullptr) {
    scratchFolders = new std::vector<fs::path>();
    std::atexit(RemoveScratchFolders);
  }
  scratchFolders->push_back(folder);
  return folder;
}

ScratchFolder::ScratchFolder(const std::string& label) : path_(MakeScratchFolder(label)) {}

ScratchFolder::~ScratchFolder() { RemoveAll(path_); }

std::vector<std::string> TemporaryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".tavelin-") && name.ends_with(".tmp")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tavelin::testing
