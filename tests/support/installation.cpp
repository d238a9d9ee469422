#include "support/installation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "devkit/provisioning.h"
#include "platform/libraries.h"

namespace tavelin::testing {
namespace fs = std::filesystem;

fs::path BuildBinFolder() { return fs::path(platform::OwnModuleFileName()).parent_path(); }

Installation::Installation(const Options& options)
    : folder_(options.folder.empty() ? MakeScratchFolder("install") : options.folder) {
  fs::create_directories(folder_);
  const fs::path bin = BuildBinFolder();
  for (const char* name : {TAVELIN_LIBRARY_FILE, KEY_DEVICE_LIBRARY_FILE}) {
    fs::copy_file(bin / name, folder_ / name, fs::copy_options::overwrite_existing);
  }
  if (options.withOutputLibrary) {
    fs::copy_file(bin / OUTPUT_LIBRARY_FILE, folder_ / OUTPUT_LIBRARY_FILE,
                  fs::copy_options::overwrite_existing);
  }
}

bool Installation::Load() {
  if (library_.IsLoaded()) return true;
  library_ = platform::Library::LoadByPath((folder_ / TAVELIN_LIBRARY_FILE).u16string());
  if (!library_.IsLoaded()) return false;
  const char* names[4] = {"DataEncrypt_Export", "DataDecrypt_Export", "DataEncrypt_Import",
                          "DataDecrypt_Import"};
  for (int i = 0; i < 4; ++i) {
    operations_[i] = reinterpret_cast<TavelinOperation>(library_.Export(names[i]));
    if (operations_[i] == nullptr) return false;
  }
  return true;
}

int32_t Installation::Call(Operation operation, const fs::path* source, const fs::path* target) {
  if (!Load()) throw std::runtime_error("the system library did not load");
  const std::u16string sourceText = source ? source->u16string() : std::u16string();
  const std::u16string targetText = target ? target->u16string() : std::u16string();
  return operations_[static_cast<int>(operation)](source ? sourceText.c_str() : nullptr,
                                                  target ? targetText.c_str() : nullptr);
}

std::vector<LogLine> Installation::LogLines() const {
  std::vector<LogLine> lines;
  std::ifstream in(LogFile(), std::ios::binary);
  std::string text;
  while (std::getline(in, text)) {
    // <time> <level> <module> <source>:<line> <message>
    std::istringstream fields(text);
    std::string time, location;
    LogLine line;
    fields >> time >> line.level >> line.module >> location;
    const size_t colon = location.rfind(':');
    line.sourceFile = location.substr(0, colon);
    line.line = colon == std::string::npos ? 0 : std::stoi(location.substr(colon + 1));
    std::getline(fields >> std::ws, line.message);
    lines.push_back(line);
  }
  return lines;
}

namespace {
// Few PIN iterations: the tests open many containers.
constexpr uint32_t kTestPinIterations = 2000;
}  // namespace

std::unique_ptr<Installation> ProvisionedInstallation(const std::string& label) {
  const fs::path folder = MakeScratchFolder(label);
  const devkit::Outcome made = devkit::InitInstallation(folder, {false, kTestPinIterations});
  if (!made.ok) throw std::runtime_error(made.message);
  return std::make_unique<Installation>(Installation::Options{true, folder});
}

InstallationPair ProvisionedPair(const std::string& label) {
  const fs::path a = MakeScratchFolder(label + "-a"), b = MakeScratchFolder(label + "-b");
  const devkit::Outcome made = devkit::InitPair(a, b, {false, kTestPinIterations});
  if (!made.ok) throw std::runtime_error(made.message);
  return {std::make_unique<Installation>(Installation::Options{true, a}),
          std::make_unique<Installation>(Installation::Options{true, b})};
}

std::vector<std::string> Messages(const Installation& install, size_t from) {
  std::vector<std::string> messages;
  const std::vector<LogLine> lines = install.LogLines();
  for (size_t i = from; i < lines.size(); ++i) messages.push_back(lines[i].message);
  return messages;
}

std::string RandomContent(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  if (!bytes.empty() && bytes[0] == 'V') bytes[0] = 'W';
  return bytes;
}

fs::path Protect(Installation& install, Operation operation, const fs::path& folder,
                 const std::string& plain, const std::string& name) {
  const fs::path source = folder / (name + ".plain"), sealed = folder / (name + ".tvl");
  WriteFile(source, plain);
  EXPECT_EQ(install.Call(operation, source, sealed), RESULT_OK);
  return sealed;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tavelin::testing
