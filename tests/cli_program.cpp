#include "cli_program.h"

#include <atomic>

#include "cli_child.h"
#include "platform/host_services.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {

namespace fs = std::filesystem;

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

std::string Arg(const fs::path& path) { return platform::WideToUtf8(path.u16string()); }

fs::path PathFromUtf8(const std::string& text) { return fs::path(platform::Utf8ToWide(text)); }

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& scratch, const std::string& input) {
  static std::atomic<int> counter{0};
  const std::string stem = "run" + std::to_string(counter.fetch_add(1));
  const fs::path out = scratch / (stem + ".out"), err = scratch / (stem + ".err");
  fs::path in;
  if (!input.empty()) {
    in = scratch / (stem + ".in");
    WriteFile(in, input);
  }
  ProgramRun run;
  run.status = RunToEnd(program, args, in, out, err);
  run.out = Unix(ReadFile(out));
  run.err = Unix(ReadFile(err));
  return run;
}

}  // namespace tavelin::testing
