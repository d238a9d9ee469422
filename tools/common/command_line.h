// A program's command line as one CLI11 application: its options and commands are declared
// on the CLI::App (tools/cli/commands.cpp, tools/devkit/commands.cpp), and the help, the
// manual page and the bash completion walk that app, so that what is parsed and what is
// said cannot part. CommandTexts holds what CLI11 has no place for.
//
// Every option is the program's: it may stand before the command or after it (the commands
// fall through to the program for options) and a second one counts wherever it stands. A
// command names the options it takes; CLI11 excludes the others from it. "--" ends the
// options; an option's value follows it or its "="; a one-letter option's value may also be
// joined to it ("-j4"). A usage error is one line on standard error that ends by naming the
// help to read, and exit status 64.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::command_line {

// The exit status of a usage error (sysexits' EX_USAGE).
inline constexpr int kUsageError = 64;

// What the help and the manual page say of a command (or, named "", of the program) that a
// CLI11 app has no place for.
struct CommandTexts {
  const char* command = "";
  // Its line in the program's list; the program's: its manual page's name line.
  const char* summary = nullptr;
  // The forms of its usage after "PROGRAM COMMAND ", one a line; null: its options (but the
  // help option) in the order declared, then its operands.
  const char* usage = nullptr;
  const char* notes = nullptr;       // a paragraph after its options, or null
  const char* exitStatus = nullptr;  // the lines under "Exit status:", or null
  // The usage error when it is given an option it does not take; null: it ignores them.
  const char* refusal = nullptr;
  const char* ownOption = nullptr;   // an option (its name) it words its own way, and how
  const char* ownWording = nullptr;
};

// The whole numbers an option's value may be, in decimal digits. `problem` is the usage
// error for any other value, with "{lowest}", "{highest}" and "{value}" filled in.
struct WholeNumber {
  uint32_t lowest = 0;
  uint32_t highest = 0;
  const char* problem = nullptr;
};

// A command: a CLI11 subcommand that can say which of the program's options it takes
// (CLI11 keeps a subcommand's excluded options without a getter).
class Command : public CLI::App {
 public:
  Command(const std::string& name, const std::string& description) : CLI::App(description, name) {}
  bool Takes(const CLI::Option* option) const {
    return exclude_options_.count(const_cast<CLI::Option*>(option)) == 0;
  }
};

class Program {
 public:
  // `texts`: one for the program (named "") and one for each command that has any.
  Program(const char* name, const char* version, const char* description,
          std::span<const CommandTexts> texts);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // ---- Declaring, in the order the help lists them ----------------------------------------
  // An option; `value` names its value ("DIR"), null for a switch. In `help` lines after the
  // first stand under the first, and "{cores}" becomes ", N here" (the cores of this
  // computer; nothing in a manual page). `listed`: the program's own help lists it.
  CLI::Option* AddOption(const char* names, const char* value, const char* help, bool listed);
  void CheckNumber(CLI::Option* option, const WholeNumber& number);
  const CLI::Option* AddHelpOption(const char* names, const char* help);
  // `details`: the lines it prints after "PROGRAM VERSION", or none.
  void AddVersionOption(const char* names, const char* help, std::function<std::string()> details);
  // A command with its operands as its help shows them ("SRC DST") and the options it takes.
  Command* AddCommand(const char* name, const char* operands, const char* description,
                      std::initializer_list<const CLI::Option*> takes);
  // "help [COMMAND]", the same in every program; its last command.
  void AddHelpCommand();

  // ---- Parsing -----------------------------------------------------------------------------
  // Parses `argv` (the program's name first). True when a command other than "help" is to
  // run; false when the program is done, with its exit status in *status: a help or the
  // version printed (0), or a usage error (64).
  bool Parse(const std::vector<std::string>& argv, int* status);
  const std::string& CommandName() const { return command_; }
  const std::vector<std::string>& Operands() const { return operands_; }
  static bool Has(const CLI::Option* option) { return option->count() > 0; }
  // The value given, or empty for a switch or an option not given.
  static std::string Value(const CLI::Option* option);
  // The value of a given option that CheckNumber holds to its range.
  static uint32_t Number(const CLI::Option* option) {
    return static_cast<uint32_t>(std::stoul(Value(option)));
  }
  // Writes "PROGRAM: MESSAGE; see PROGRAM [COMMAND] --help" to standard error and returns 64.
  int UsageError(std::string_view command, const std::string& message) const;

  // ---- Walking: the help, the manual page, the completion --------------------------------
  const CLI::App& App() const { return app_; }
  const std::string& Name() const { return app_.get_name(); }
  const char* Version() const { return version_; }
  std::vector<const Command*> Commands() const;
  // The options the program's help lists, or those a command takes, in the order declared.
  std::vector<const CLI::Option*> OptionsOf(const CLI::App& app) const;
  const CommandTexts& TextsOf(const CLI::App& app) const;
  bool IsProgram(const CLI::App& app) const { return &app == &app_; }
  bool IsHelpOption(const CLI::Option* option) const { return option == help_; }
  // Its spellings as declared ("--help", "-h"): the first names it in messages.
  std::vector<std::string> SpellingsOf(const CLI::Option* option) const;
  std::string NameOf(const CLI::Option* option) const { return SpellingsOf(option).front(); }
  static std::string ValueOf(const CLI::Option* option) { return option->get_option_text(); }
  static std::string OperandsOf(const CLI::App& app);
  // Its usage forms, one a line, after "PROGRAM COMMAND ".
  std::vector<std::string> UsageForms(const CLI::App& app) const;
  // The help of the program or of a command, with "{cores}" as ", N here" (help_formatter.cpp).
  std::string Help(const CLI::App& app) const;

 private:
  bool Refused(std::string_view command, const std::string& problem, int* status) const;
  bool Dispatch(const std::string& checkProblem, int* status);

  CLI::App app_;
  const char* version_;
  std::span<const CommandTexts> texts_;
  std::map<const CLI::Option*, std::string> spellings_;  // CLI11 keeps short and long apart
  CLI::Option* help_ = nullptr;
  CLI::Option* versionOption_ = nullptr;
  std::function<std::string()> versionDetails_;
  std::string numberProblem_;  // the wording of the last number refused
  std::string command_;
  std::vector<std::string> operands_;
};

// `text` with its "{cores}" replaced by `cores`: the help says how many this computer has,
// a manual page nothing.
std::string WithCoresAs(std::string text, const std::string& cores);

}  // namespace tavelin::command_line
