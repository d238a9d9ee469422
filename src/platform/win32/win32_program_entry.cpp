// The entry of a host program on Windows. The program is linked with -municode, so the C
// runtime splits the command line into UTF-16 words and calls wmain, just as it would split
// a narrow one for main; the words reach the program as UTF-8 whatever the ANSI code page.
#include <string>
#include <vector>

#include "platform/host_services.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(
        tavelin::platform::WideToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return tavelin::platform::ProgramMain(arguments);
}
