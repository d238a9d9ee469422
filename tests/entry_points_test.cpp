// The four operations as a host sees them before any body runs: the protection check, the
// path checks, the result codes and the exact lines in the output library's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/installation.h"
#include "platform/build_os.h"
#include "platform/libraries.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

// Whether the library at this path is mapped into the process, without loading it.
bool LibraryIsLoaded(const fs::path& library) {
#if defined(_WIN32)
  return GetModuleHandleW(library.wstring().c_str()) != nullptr;
#else
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
#endif
}

struct OperationCase {
  Operation operation;
  const char* name;
  bool encrypts;
};

const OperationCase kOperations[] = {
    {.operation = Operation::kExportEncrypt, .name = "DataEncrypt_Export", .encrypts = true},
    {.operation = Operation::kExportDecrypt, .name = "DataDecrypt_Export", .encrypts = false},
    {.operation = Operation::kImportEncrypt, .name = "DataEncrypt_Import", .encrypts = true},
    {.operation = Operation::kImportDecrypt, .name = "DataDecrypt_Import", .encrypts = false},
};

const char kAlreadyProtected[] = " 文件已经是加密文件";
const char kNotProtected[] = " 文件不是加密文件";
const char kShortRead[] = "DataIsEncrypt 文件读取长度错误";

// A file that starts with the container magic and is otherwise no container at all.
std::string MagicOnly() { return std::string("V") + std::string(40, 'x'); }

class EntryPointTest : public ::testing::Test {
 protected:
  Installation install_;
  fs::path scratch_ = MakeScratchFolder("entry");
};

TEST_F(EntryPointTest, EveryLineNamesTheModuleTheSourceAndTheLevel) {
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "out.bin";
  WriteFile(source, MagicOnly());
  ASSERT_EQ(install_.Call(Operation::kExportEncrypt, source, target), RESULT_ALREADY_PROTECTED);
  const auto lines = install_.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].module, "Tavelin");  // the module name arrived before the first line
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_EQ(lines[0].sourceFile, ".\\Tavelin");
  EXPECT_GT(lines[0].line, 0);
  EXPECT_EQ(lines[0].message, "DataEncrypt_Export 文件已经是加密文件");
}

TEST_F(EntryPointTest, ASourceStartingWithTheMagicIsAlreadyProtectedForEncryption) {
  for (const auto& op : kOperations) {
    if (!op.encrypts) continue;
    SCOPED_TRACE(op.name);
    const fs::path source = scratch_ / "magic.bin", target = scratch_ / "magic.out";
    WriteFile(source, MagicOnly());
    const size_t before = install_.LogLines().size();
    EXPECT_EQ(install_.Call(op.operation, source, target), RESULT_ALREADY_PROTECTED);
    EXPECT_FALSE(fs::exists(target));
    const auto lines = install_.LogLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back().message, std::string(op.name) + kAlreadyProtected);
  }
}

TEST_F(EntryPointTest, ElevenBytesAreShortReadThenNotProtectedForDecryption) {
  for (const auto& op : kOperations) {
    if (op.encrypts) continue;
    SCOPED_TRACE(op.name);
    const fs::path source = scratch_ / "eleven.bin", target = scratch_ / "eleven.out";
    WriteFile(source, "V0123456789");  // 11 bytes, even with the magic
    const size_t before = install_.LogLines().size();
    EXPECT_EQ(install_.Call(op.operation, source, target), RESULT_NOT_PROTECTED);
    EXPECT_FALSE(fs::exists(target));
    const auto lines = install_.LogLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before].message, kShortRead);
    EXPECT_EQ(lines[before].level, 1);
    EXPECT_EQ(lines[before + 1].message, std::string(op.name) + kNotProtected);
  }
}

TEST_F(EntryPointTest, ASourceThatCannotBeOpenedIsLoggedAndIsNoContainer) {
  const fs::path folder = scratch_ / "a-folder", target = scratch_ / "out.bin";
  fs::create_directories(folder);  // exists, but opens as no file
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    const size_t before = install_.LogLines().size();
    const int32_t result = install_.Call(op.operation, folder, target);
    const auto lines = install_.LogLines();
    ASSERT_GT(lines.size(), before);
    EXPECT_EQ(lines[before].message, "DataIsEncrypt 源文件打开失败");
    if (!op.encrypts) {
      EXPECT_EQ(result, RESULT_NOT_PROTECTED);
      ASSERT_EQ(lines.size(), before + 2);
      EXPECT_EQ(lines[before + 1].message, std::string(op.name) + kNotProtected);
    } else {
      EXPECT_EQ(result, RESULT_FAILED);  // the body cannot read it either
    }
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(EntryPointTest, AShortSourceIsLoggedAndEncryptionGoesOn) {
  for (const auto& op : kOperations) {
    if (!op.encrypts) continue;
    SCOPED_TRACE(op.name);
    const fs::path source = scratch_ / "five.bin", target = scratch_ / "five.out";
    WriteFile(source, "Vabcd");  // 5 bytes: too short to be looked at, so not a container
    const size_t before = install_.LogLines().size();
    const int32_t result = install_.Call(op.operation, source, target);
    EXPECT_NE(result, RESULT_ALREADY_PROTECTED);
    const auto lines = install_.LogLines();
    ASSERT_GT(lines.size(), before);
    EXPECT_EQ(lines[before].message, kShortRead);
  }
}

TEST_F(EntryPointTest, MissingPathsAndSourcesAreAnsweredAsTheOrderOfChecksSays) {
  const fs::path plain = scratch_ / "plain.txt", container = scratch_ / "container.bin";
  const fs::path missing = scratch_ / "missing.txt", target = scratch_ / "target.bin";
  WriteFile(plain, "an ordinary file of some length");
  WriteFile(container, MagicOnly());

  struct Case {
    const char* what;
    bool encrypts;
    const fs::path* source;
    const fs::path* target;
    int32_t result;
    bool logsNotProtected;
  };
  const Case cases[] = {
      // The protection check comes first: a null or missing source is no container.
      {.what = "null source, encrypting", .encrypts = true,
       .source = nullptr, .target = &target,
       .result = RESULT_FAILED, .logsNotProtected = false},
      {.what = "null source, decrypting", .encrypts = false,
       .source = nullptr, .target = &target,
       .result = RESULT_NOT_PROTECTED, .logsNotProtected = true},
      {.what = "missing source, encrypting", .encrypts = true,
       .source = &missing, .target = &target,
       .result = RESULT_FAILED, .logsNotProtected = false},
      {.what = "missing source, decrypting", .encrypts = false,
       .source = &missing, .target = &target,
       .result = RESULT_NOT_PROTECTED, .logsNotProtected = true},
      // Then the paths: a null target fails silently.
      {.what = "null target, plain source, encrypting", .encrypts = true,
       .source = &plain, .target = nullptr,
       .result = RESULT_FAILED, .logsNotProtected = false},
      {.what = "null target, container, decrypting", .encrypts = false,
       .source = &container, .target = nullptr,
       .result = RESULT_FAILED, .logsNotProtected = false},
  };
  for (const auto& op : kOperations) {
    for (const Case& c : cases) {
      if (c.encrypts != op.encrypts) continue;
      SCOPED_TRACE(std::string(op.name) + ": " + c.what);
      const size_t before = install_.LogLines().size();
      EXPECT_EQ(install_.Call(op.operation, c.source, c.target), c.result);
      const auto lines = install_.LogLines();
      ASSERT_EQ(lines.size(), before + (c.logsNotProtected ? 1 : 0));
      if (c.logsNotProtected) {
        EXPECT_EQ(lines.back().message, std::string(op.name) + kNotProtected);
      }
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST(EntryPointWithoutOutputLibrary, ResultsAreTheSameAndNothingIsWritten) {
  Installation install(Installation::Options{.withOutputLibrary = false, .folder = {}});
  const fs::path scratch = MakeScratchFolder("silent");
  const fs::path magic = scratch / "magic.bin", eleven = scratch / "eleven.bin";
  const fs::path target = scratch / "out.bin";
  WriteFile(magic, MagicOnly());
  WriteFile(eleven, "V0123456789");

  EXPECT_EQ(install.Call(Operation::kExportEncrypt, magic, target), RESULT_ALREADY_PROTECTED);
  EXPECT_EQ(install.Call(Operation::kImportEncrypt, magic, target), RESULT_ALREADY_PROTECTED);
  EXPECT_EQ(install.Call(Operation::kExportDecrypt, eleven, target), RESULT_NOT_PROTECTED);
  EXPECT_EQ(install.Call(Operation::kImportDecrypt, eleven, target), RESULT_NOT_PROTECTED);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(install.LogFile()));
  EXPECT_FALSE(fs::exists(BuildBinFolder() / "yaroutput.log"));
}

// An output library whose object is laid out by hand (a table of six functions, thiscall
// on 32-bit x86) receives the module name once, before any line, and each line in the
// slot of its kind: wide lines in the fifth, narrow ones in the sixth.
TEST(EntryPointWithAForeignOutputLibrary, MemberCallsReachTheirSlots) {
  const fs::path folder = MakeScratchFolder("recording");
  fs::copy_file(BuildBinFolder() / RECORDING_OUTPUT_LIBRARY_FILE, folder / OUTPUT_LIBRARY_FILE);
  Installation install(Installation::Options{.withOutputLibrary = false, .folder = folder});
  const fs::path eleven = folder / "eleven.bin", target = folder / "out.bin";
  WriteFile(eleven, "V0123456789");
  EXPECT_EQ(install.Call(Operation::kExportDecrypt, eleven, target), RESULT_NOT_PROTECTED);

  const platform::Library recorder =
      platform::Library::LoadByPath((folder / OUTPUT_LIBRARY_FILE).u16string());
  using Recorded = size_t (*)(char*, size_t);
  const auto recorded = reinterpret_cast<Recorded>(recorder.Export("RecordedOutputCalls"));
  ASSERT_NE(recorded, nullptr);
  char buffer[4096];
  recorded(buffer, sizeof buffer);

  std::vector<std::string> calls;
  std::istringstream lines(buffer);
  for (std::string line; std::getline(lines, line);) {
    // The line numbers are the calling statements'; only their presence is checked here.
    const std::regex location(":[0-9]+ ");
    calls.push_back(std::regex_replace(line, location, ":N "));
  }
  const std::vector<std::string> expected = {
      "name Tavelin",
      "W 1 .\\Tavelin:N DataIsEncrypt ????????",                 // wide: the fifth slot
      "A 1 .\\Tavelin:N 44617461446563727970745f4578706f727420cec4bcfeb2bbcac7bcd3c3dccec4bcfe",  // narrow, in code page 936: the sixth
  };
  EXPECT_EQ(calls, expected);
}

// A folder path past the classic 260-character limit: a module directory cut short would
// name another folder, and the output library beside the system would not be found.
TEST(EntryPointInALongFolder, TheModuleDirectoryIsNotCut) {
  fs::path folder = MakeScratchFolder("long");
  while (folder.native().size() < 300) folder /= "a-folder-name-of-forty-characters-length";
  Installation install(Installation::Options{.withOutputLibrary = true, .folder = folder});
  // POSIX has no such limit; a Windows loader may have one.
  if (!install.Load() && platform::kWindows) {
    GTEST_SKIP() << "this system cannot load a library from a path of "
                 << folder.native().size() << " characters";
  }
  const fs::path source = folder / "magic.bin", target = folder / "out.bin";
  WriteFile(source, MagicOnly());
  EXPECT_EQ(install.Call(Operation::kExportEncrypt, source, target), RESULT_ALREADY_PROTECTED);
  ASSERT_EQ(install.LogLines().size(), 1u);
}

// A host may unload the library between calls (tavelin.h): it is then gone from the
// process, and a new load finds its folder and its output library again and works as the
// first did. Each step loads the library afresh and unloads it when it ends.
TEST(EntryPointAcrossUnloading, ALibraryLoadedAgainWorksAsTheFirstLoad) {
  const std::unique_ptr<Installation> install = ProvisionedInstallation("reload");
  const fs::path scratch = MakeScratchFolder("reload");
  const fs::path plain = scratch / "plain.bin", sealed = scratch / "sealed.tvl";
  const fs::path back = scratch / "back.bin";
  const std::string content = RandomContent(5000, 3);
  WriteFile(plain, content);
  const fs::path library = install->Folder() / TAVELIN_LIBRARY_FILE;
  ASSERT_FALSE(LibraryIsLoaded(library));
  struct Step {
    const char* exportName;
    fs::path source, target;
    const char* cipherLine;
  } steps[] = {
      {"DataEncrypt_Export", plain, sealed, "FileEn - Sym_Encrypt[0]"},
      {"DataDecrypt_Export", sealed, back, "FileDe - Sym_Decrypt[0]"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.exportName);
    {
      const platform::Library loaded = platform::Library::LoadByPath(library.u16string());
      ASSERT_TRUE(loaded.IsLoaded());
      EXPECT_TRUE(LibraryIsLoaded(library));
      const auto operation = reinterpret_cast<TavelinOperation>(loaded.Export(step.exportName));
      ASSERT_NE(operation, nullptr);
      const size_t logged = install->LogLines().size();
      EXPECT_EQ(operation(step.source.u16string().c_str(), step.target.u16string().c_str()),
                RESULT_OK);
      EXPECT_EQ(Messages(*install, logged), std::vector<std::string>{step.cipherLine});
    }
    EXPECT_FALSE(LibraryIsLoaded(library)) << "unloading left the library in the process";
  }
  EXPECT_TRUE(ReadFile(back) == content);
}

}  // namespace
}  // namespace tavelin::testing
