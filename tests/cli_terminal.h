// Runs a program on a pseudo-terminal of its own, as a person at a terminal would (POSIX
// only): its standard input, output and error are the terminal, each answer is typed once
// its prompt has shown, and everything the terminal showed is kept, echo and all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::testing {

struct Exchange {
  std::string prompt;  // shown by the program
  std::string answer;  // then typed, with its line end
};

struct TerminalRun {
  int status = -1;    // the exit status; -1 when it did not end by itself in time
  std::string shown;  // what the terminal showed
  int signal = 0;     // the signal that ended it, or 0
  bool echoesAtEnd = false;  // whether the terminal echoed typing once the program had ended
};

TerminalRun RunOnTerminal(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::vector<Exchange>& dialogue);

}  // namespace tavelin::testing
