// What the operations make of a source that is not a regular file, or that gives more bytes
// than its size said: a FIFO with and without a writer, a device, a procfs file, a socket.
// None is waited on, none is sealed or taken for a container, and nothing is written: the
// result and the exact lines of an encrypting and a decrypting operation.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "platform/build_os.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

// The system error of a source that opens but is no regular file. (Windows has no such rows:
// a device's name is no path that exists to the entry check; the platform's tests open one.)
const std::string kNotAFile = std::to_string(ENOTSUP);

const std::vector<std::string> kEncryptNotOpened(const std::string& error) {
  return {"DataIsEncrypt 源文件打开失败", "FileEn - 源文件打开失败[" + error + "]",
          "DataEncrypt_Export 文件加密失败"};
}
const std::vector<std::string> kDecryptNotOpened{"DataIsEncrypt 源文件打开失败",
                                                 "DataDecrypt_Export 文件不是加密文件"};

struct SourceSituation {
  const char* name;
  // The source's path where this system has such a thing; empty where it has none.
  fs::path (*layOut)(const fs::path& folder, const std::string& container);
  std::vector<std::string> encryptLines;
  // A decrypting operation takes such a source for no container: result 3, these lines.
  std::vector<std::string> decryptLines = kDecryptNotOpened;
};

// The FIFOs' writers live as long as the test: each holds a container's bytes, so a reader
// that took them would find a container.
std::map<fs::path, std::unique_ptr<FilledFifo>> fifoWriters;

const SourceSituation kSituations[] = {
    {.name = "a FIFO without a writer",
     .layOut = [](const fs::path& folder, const std::string&) {
       return MakeFifo(folder / "fifo") ? folder / "fifo" : fs::path();
     },
     .encryptLines = kEncryptNotOpened(kNotAFile)},
    {.name = "a FIFO with a writer, holding a container",
     .layOut = [](const fs::path& folder, const std::string& container) {
       auto fifo = std::make_unique<FilledFifo>(folder / "filled", container);
       if (!fifo->Made()) return fs::path();
       fifoWriters[folder / "filled"] = std::move(fifo);
       return folder / "filled";
     },
     .encryptLines = kEncryptNotOpened(kNotAFile)},
    {.name = "a device (/dev/zero)",
     .layOut = [](const fs::path&, const std::string&) {
       return platform::kWindows ? fs::path() : fs::path("/dev/zero");
     },
     .encryptLines = kEncryptNotOpened(kNotAFile)},
    {.name = "a procfs file, whose size says 0 but which gives bytes",
     .layOut = [](const fs::path&, const std::string&) {
       return fs::exists("/proc/self/status") ? fs::path("/proc/self/status") : fs::path();
     },
     .encryptLines = {"FileEn - 文件读取长度错误", "DataEncrypt_Export 文件加密失败"},
     .decryptLines = {"DataDecrypt_Export 文件不是加密文件"}},
    {.name = "a socket",
     .layOut = [](const fs::path& folder, const std::string&) {
       return MakeSocket(folder / "socket") ? folder / "socket" : fs::path();
     },
     .encryptLines = kEncryptNotOpened(std::to_string(ENXIO))},
};

std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    entries[entry.path().filename().string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "(not a file)";
  }
  return entries;
}

TEST(SourceSituationsTest, NoSourceButARegularFileIsSealedOrOpened) {
  auto install = ProvisionedInstallation("sources");
  ScratchFolder scratch("sources");
  fs::create_directories(scratch / "out");
  const fs::path sealed =
      Protect(*install, Operation::kExportEncrypt, scratch.Path(), RandomContent(3000, 4), "c");
  const std::string container = ReadFile(sealed);

  for (const SourceSituation& situation : kSituations) {
    const fs::path source = situation.layOut(scratch.Path(), container);
    if (source.empty()) {
      std::cout << "[ skipped  ] " << situation.name << ": none here\n";
      continue;
    }
    for (const Operation operation : {Operation::kExportEncrypt, Operation::kExportDecrypt}) {
      const bool encrypts = operation == Operation::kExportEncrypt;
      SCOPED_TRACE(std::string(situation.name) + (encrypts ? ", encrypting" : ", decrypting"));
      const auto before = Entries(scratch / "out");
      const size_t from = install->LogLines().size();
      const int32_t result = install->Call(operation, source, scratch / "out" / "t");
      EXPECT_EQ(result, encrypts ? RESULT_FAILED : RESULT_NOT_PROTECTED);
      EXPECT_EQ(Messages(*install, from),
                encrypts ? situation.encryptLines : situation.decryptLines);
      EXPECT_EQ(Entries(scratch / "out"), before);  // no target, nothing left behind
    }
  }
  // Neither operation took a byte from the FIFO that had a writer.
  for (auto& [path, writer] : fifoWriters) EXPECT_EQ(writer->Unread(), container) << path;
  fifoWriters.clear();
}

}  // namespace
}  // namespace tavelin::testing
