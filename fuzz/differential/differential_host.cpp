// differential_host INSTALL_FOLDER: a host that stays up for many calls, so that comparing
// the Linux library with the DLL under Wine pays one process start per side, not one per
// input. It loads the system library of the installation by path, as every host does, and
// then answers requests from standard input, one per line:
//
//   OPERATION <tab> SOURCE <tab> TARGET        (OPERATION 0 to 3 in the order of tavelin.h)
//
// with the result code and the lines the development output library appended during the
// call, without their time stamps (the file $YAROUTPUT_LOG names, else yaroutput.log in the
// installation folder):
//
//   result N
//   line LEVEL MODULE SOURCE:LINE MESSAGE      (each line, in order)
//   end
//
// Paths and lines are UTF-8. The target stays where the request named it, for the caller to
// compare and remove. A line that is no request ends the program with status 64.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/build_os.h"
#include "platform/files.h"
#include "platform/host_services.h"
#include "platform/libraries.h"
#include "tavelin.h"

namespace tavelin::platform {
namespace {

constexpr const char* kExports[4] = {"DataEncrypt_Export", "DataDecrypt_Export",
                                     "DataEncrypt_Import", "DataDecrypt_Import"};

std::u16string LogFilePath(const std::u16string& folder) {
  std::u16string named = EnvironmentValue("YAROUTPUT_LOG");
  return named.empty() ? folder + (kWindows ? u"\\" : u"/") + u"yaroutput.log" : named;
}

uint64_t SizeOf(const std::u16string& path) {
  File file = File::OpenForRead(path);
  uint64_t size = 0;
  return file.IsOpen() && file.Size64(&size) ? size : 0;
}

// The lines appended after `from`, time stamps cut off.
std::vector<std::string> LinesAfter(const std::u16string& path, uint64_t from) {
  std::vector<std::string> lines;
  File file = File::OpenForRead(path);
  uint64_t size = 0;
  if (!file.IsOpen() || !file.Size64(&size) || size <= from) return lines;
  std::string text(static_cast<size_t>(size - from), '\0');
  uint32_t got = 0;
  if (!file.ReadAt(from, text.data(), static_cast<uint32_t>(text.size()), &got)) return lines;
  text.resize(got);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t stamp = line.find(' ');
    lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
  }
  if (start < text.size()) lines.push_back("(unended) " + text.substr(start));
  return lines;
}

bool SplitRequest(const std::string& line, int* operation, std::string* source,
                  std::string* target) {
  const size_t first = line.find('\t');
  const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
  if (second == std::string::npos || first != 1 || line[0] < '0' || line[0] > '3') return false;
  *operation = line[0] - '0';
  *source = line.substr(first + 1, second - first - 1);
  *target = line.substr(second + 1);
  if (!target->empty() && target->back() == '\r') target->pop_back();
  return true;
}

}  // namespace

int ProgramMain(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    WriteStandardError("usage: differential_host INSTALL_FOLDER (requests on standard input)\n");
    return 64;
  }
  const std::u16string folder = Utf8ToWide(arguments[1]);
  Library library = Library::LoadByPath(folder + (kWindows ? u"\\" : u"/") +
                                        Utf8ToWide(TAVELIN_LIBRARY_FILE));
  if (!library.IsLoaded()) {
    WriteStandardError("differential_host: the system library did not load: " +
                       LibraryLoadErrorText() + "\n");
    return 69;
  }
  TavelinOperation operations[4] = {};
  for (int i = 0; i < 4; ++i) {
    operations[i] = reinterpret_cast<TavelinOperation>(library.Export(kExports[i]));
    if (operations[i] == nullptr) {
      WriteStandardError(std::string("differential_host: no export ") + kExports[i] + "\n");
      return 69;
    }
  }
  library.Leak();
  const std::u16string log = LogFilePath(folder);
  std::cout << "ready" << std::endl;

  std::string request, source, target;
  int operation = 0;
  while (std::getline(std::cin, request)) {
    if (!SplitRequest(request, &operation, &source, &target)) {
      WriteStandardError("differential_host: not a request: " + request + "\n");
      return 64;
    }
    const uint64_t mark = SizeOf(log);
    const std::u16string wideSource = Utf8ToWide(source), wideTarget = Utf8ToWide(target);
    const int32_t result = operations[operation](wideSource.c_str(), wideTarget.c_str());
    std::string answer = "result " + std::to_string(result) + "\n";
    for (const std::string& line : LinesAfter(log, mark)) answer += "line " + line + "\n";
    std::cout << answer << "end" << std::endl;
  }
  return 0;
}

}  // namespace tavelin::platform
