// The system's log channel connected to the development output library, writing to a log
// file in a scratch folder of the test's own: for the unit tests of the content steps, which
// link the content layer and read back what the steps logged.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/log_channel.h"
#include "platform/ansi_text.h"
#include "platform/libraries.h"
#include "support/common.h"

namespace tavelin::testing {

class ConnectedLog {
 public:
  // Makes the folder and connects the channel (once a process: the output library stays
  // loaded). `outputLibraryFile` is the library's file name beside the test program.
  ConnectedLog(const std::string& label, const char* outputLibraryFile)
      : folder_(std::make_unique<ScratchFolder>(label)) {
    SetProcessVariable("YAROUTPUT_LOG", platform::WideToAnsi(LogFile().u16string()).c_str());
    const std::filesystem::path bin =
        std::filesystem::path(platform::OwnModuleFileName()).parent_path();
    ConnectOutputLibrary((bin / outputLibraryFile).u16string());
    EXPECT_NE(GetOutputHolder().object, nullptr);
  }

  const ScratchFolder& Folder() const { return *folder_; }
  std::filesystem::path LogFile() const { return *folder_ / "log.txt"; }

  // Empties the log: what Read returns next is what was logged after this.
  void Clear() const { std::ofstream(LogFile(), std::ios::binary | std::ios::trunc); }

  struct Line {
    std::string level;
    std::string message;
  };
  // The lines logged since the last Clear. Each line of the file reads
  // "<time> <level> <module> <file>:<line> <message>".
  std::vector<Line> Read() const {
    std::vector<Line> lines;
    std::ifstream in(LogFile(), std::ios::binary);
    for (std::string text; std::getline(in, text);) {
      size_t at = text.find(' ');
      const size_t levelEnd = text.find(' ', at + 1);
      Line line;
      line.level = text.substr(at + 1, levelEnd - at - 1);
      for (int field = 0; field < 3 && at != std::string::npos; ++field) {
        at = text.find(' ', at + 1);
      }
      line.message = at == std::string::npos ? text : text.substr(at + 1);
      lines.push_back(line);
    }
    return lines;
  }

 private:
  std::unique_ptr<ScratchFolder> folder_;
};

}  // namespace tavelin::testing
