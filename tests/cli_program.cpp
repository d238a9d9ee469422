#include "cli_program.h"

#include <atomic>
#include <cstdlib>

#include "platform/platform.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {

namespace fs = std::filesystem;

// std::system hands the line to cmd.exe on Windows and to sh elsewhere; the two quote
// differently, and only sh reports a wait status rather than the exit status itself.
constexpr bool kCommandProcessor = platform::kPathSeparator == '\\';

std::string Quote(const std::string& word) {
  if (kCommandProcessor) return "\"" + word + "\"";
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Windows writes a line end of text mode as CR LF; the tests compare LF-ended lines, and a
// CR of its own (a progress line) stays visible.
std::string Unix(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

fs::path HostProgram() { return BuildBinFolder() / CLI_PROGRAM_FILE; }

fs::path DevkitProgram() { return BuildBinFolder() / DEVKIT_PROGRAM_FILE; }

std::string Arg(const fs::path& path) { return platform::WideToAnsi(path.u16string()); }

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& scratch, const std::string& input) {
  static std::atomic<int> counter{0};
  const std::string stem = "run" + std::to_string(counter.fetch_add(1));
  const fs::path out = scratch / (stem + ".out"), err = scratch / (stem + ".err");
  std::string command = Quote(Arg(program));
  for (const std::string& arg : args) command += " " + Quote(arg);
  if (input.empty()) {
    command += kCommandProcessor ? " <NUL" : " </dev/null";
  } else {
    const fs::path in = scratch / (stem + ".in");
    WriteFile(in, input);
    command += " <" + Quote(Arg(in));
  }
  command += " >" + Quote(Arg(out)) + " 2>" + Quote(Arg(err));
  // cmd.exe takes off the first and the last quote of a line that holds several.
  if (kCommandProcessor) command = "\"" + command + "\"";

  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = kCommandProcessor ? raw : (raw >> 8) & 0xFF;
  run.out = Unix(ReadFile(out));
  run.err = Unix(ReadFile(err));
  return run;
}

}  // namespace tavelin::testing
