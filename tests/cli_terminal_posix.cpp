#include "cli_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace tavelin::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads what the terminal shows until `until` appears after `from` or the time is up;
// false at the end of the output (the program closed the terminal) or on time-out.
bool ReadUntil(int master, std::string* shown, size_t from, const std::string& until,
               Clock::time_point limit) {
  for (;;) {
    if (!until.empty() && shown->find(until, from) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO once the program's side is closed
    shown->append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

TerminalRun RunOnTerminal(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::vector<Exchange>& dialogue) {
  TerminalRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  const std::string side = ::ptsname(master);
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    // A session of its own, whose controlling terminal is the new one.
    ::setsid();
    const int terminal = ::open(side.c_str(), O_RDWR);
    if (terminal < 0) ::_exit(127);
    ::dup2(terminal, 0);
    ::dup2(terminal, 1);
    ::dup2(terminal, 2);
    ::close(master);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto limit = Clock::now() + std::chrono::seconds(60);
  size_t from = 0;
  for (const Exchange& exchange : dialogue) {
    if (!ReadUntil(master, &run.shown, from, exchange.prompt, limit)) break;
    from = run.shown.find(exchange.prompt, from) + exchange.prompt.size();
    const std::string typed = exchange.answer + "\n";
    if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
  }
  ReadUntil(master, &run.shown, from, {}, limit);  // the rest, until the program ends
  int status = 0;
  if (Clock::now() >= limit) ::kill(child, SIGKILL);
  if (::waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  // The terminal's settings outlive the program on the master's side of the pair.
  termios settings{};
  run.echoesAtEnd = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  ::close(master);
  return run;
}

}  // namespace tavelin::testing
