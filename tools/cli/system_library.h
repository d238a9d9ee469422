// The system as a host sees it: an installation folder, the system library loaded from it
// by path, the four operations called through their exports, and the lines the
// development output library appends to its file while a call runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/libraries.h"
#include "tavelin.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

struct OperationInfo {
  const char* command;     // "export-encrypt"
  const char* exportName;  // "DataEncrypt_Export"
  bool encrypting;
  int index;               // position in kOperations
};

inline constexpr OperationInfo kOperations[4] = {
    {"export-encrypt", "DataEncrypt_Export", true, 0},
    {"export-decrypt", "DataDecrypt_Export", false, 1},
    {"import-encrypt", "DataEncrypt_Import", true, 2},
    {"import-decrypt", "DataDecrypt_Import", false, 3},
};

// The operation a command names, or null.
const OperationInfo* FindOperation(std::string_view command);

// What a result code means, in a few words.
const char* ResultMeaning(int32_t result);

// The file name of the system library on this platform (Tavelin.dll, libtavelin.so).
const char* SystemLibraryFileName();

// Each of the system library and the libraries it loads from beside it (the output library,
// the key device) whose file lacks what its headers promise, as a sentence that names it;
// none when each is intact or missing (the loader names a missing one).
std::vector<std::string> DamagedLibraries(const fs::path& installFolder);

class SystemLibrary {
 public:
  // Loads the system library of the installation and looks up the four exports.
  bool Load(const fs::path& installFolder, std::string* problem);

  // Calls an operation with UTF-16 paths. Safe from several threads at once: the system
  // keeps no state between calls (and serialises its key-container calls itself).
  int32_t Call(const OperationInfo& operation, const std::u16string& source,
               const std::u16string& target) const;

 private:
  platform::Library library_;
  TavelinOperation operations_[4] = {};
};

// The file the development output library appends to: $YAROUTPUT_LOG, or yaroutput.log in
// the installation folder. A deployed output library writes no such file, and then there
// is never anything to show.
class LogCapture {
 public:
  explicit LogCapture(const fs::path& installFolder);

  const fs::path& File() const { return file_; }

  // Remembers how long the file is now.
  void Mark();

  // The whole lines appended since Mark(), without their line ends.
  std::vector<std::string> LinesSinceMark() const;

 private:
  fs::path file_;
  uint64_t mark_ = 0;
};

}  // namespace tavelin::cli
