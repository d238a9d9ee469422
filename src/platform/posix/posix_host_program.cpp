// The standard streams and the environment of host programs on POSIX, where text is UTF-8
// throughout and a terminal takes it as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/ansi_text.h"
#include "platform/host_services.h"

namespace tavelin::platform {

namespace {

void WriteStandard(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The terminal's settings from before the prompt turned its echo off, for a signal that ends
// the program while it waits: the shell would otherwise be left without echo.
termios gEchoingTerminal{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kEndingSignals)];

void RestoreEchoAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gEchoingTerminal);  // async-signal-safe
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) ::sigaction(signal, &gPreviousActions[i], nullptr);
  }
  // The signal's own course (usually the end of the process, by that signal, as the shell
  // expects), now that the terminal is as it was.
  ::raise(signal);
}

// While alive, the ending signals restore the terminal first.
class EchoRestoredOnSignal {
 public:
  explicit EchoRestoredOnSignal(const termios& saved) {
    gEchoingTerminal = saved;
    struct sigaction action {};
    action.sa_handler = RestoreEchoAndEnd;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &action, &gPreviousActions[i]);
    }
  }
  ~EchoRestoredOnSignal() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
    }
  }
  EchoRestoredOnSignal(const EchoRestoredOnSignal&) = delete;
  EchoRestoredOnSignal& operator=(const EchoRestoredOnSignal&) = delete;
};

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
  const EchoRestoredOnSignal restoredOnSignal(saved);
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

bool MayWrite(std::u16string_view path) {
  const std::string native = WideToAnsi(path);
  struct stat status {};
  // A folder takes new names only where it may also be searched.
  const int wanted =
      ::stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? W_OK | X_OK : W_OK;
  if (::faccessat(AT_FDCWD, native.c_str(), wanted, AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

std::string LibraryLoadErrorText() {
  const char* text = ::dlerror();
  return text == nullptr ? std::string() : std::string(text);
}

std::u16string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::u16string() : AnsiToWide(value);
}

}  // namespace tavelin::platform
