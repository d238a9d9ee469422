// The standard streams and the environment of host programs on POSIX, where text is UTF-8
// throughout and a terminal takes it as it is.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace tavelin::platform {

namespace {

void WriteStandard(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void WriteStandardOutput(std::string_view text) { WriteStandard(stdout, text); }

void WriteStandardError(std::string_view text) { WriteStandard(stderr, text); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool ReadLineUnechoed(std::string_view prompt, std::string* line) {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;  // the line end shows, so the next output starts on a line of its own
  // TCSANOW, not TCSAFLUSH: what was typed ahead is kept for this line or the next.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return false;
  WriteStandardError(prompt);
  line->clear();
  bool ended = false;
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    if (c == '\n') {
      ended = true;
      break;
    }
    line->push_back(static_cast<char>(c));
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return ended || !line->empty();
}

std::u16string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::u16string() : AnsiToWide(value);
}

}  // namespace tavelin::platform
