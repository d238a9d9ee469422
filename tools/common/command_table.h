// A program's commands and options in one table. The command line (command_line.h) builds
// its CLI11 application from it alone: each option with its spellings, its value, the
// number it takes and the option it goes with; each command with the options it takes and
// its operands. The help, the manual page and the bash completion take from it the
// commands, their operands and summaries, each option's name, value and wording, and which
// options each command lists, so that what is parsed and what is said cannot part. Both
// programs (tavelin, tavelin-devkit) hold one such table each.
//
// Each option row names its own place (its id, the program's Option enum): a table states
// RowsInPlace in a static_assert, so a row moved or left out does not compile, and no
// option can be read under another's meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::command_line {

class CommandLine;

// The options a command takes, one bit for each option's id.
using OptionSet = unsigned;
template <typename Id>
constexpr OptionSet Bit(Id option) {
  return 1u << static_cast<unsigned>(option);
}
template <typename Id>
constexpr unsigned Place(Id option) {
  return static_cast<unsigned>(option);
}

// No option: an option that goes with none.
inline constexpr unsigned kNoOption = ~0u;

// The whole numbers an option's value may be, in decimal digits. `problem` is the usage
// error for any other value, with "{lowest}", "{highest}" and "{value}" filled in; null:
// the option takes any text.
struct WholeNumber {
  uint32_t lowest = 0;
  uint32_t highest = 0;
  const char* problem = nullptr;
};

struct OptionEntry {
  unsigned id = kNoOption;       // its place in the table, Place(Option::k...)
  const char* name = nullptr;    // "--install"
  const char* alias = nullptr;   // a second spelling ("--jobs" for "-j"), or null
  const char* value = nullptr;   // the name of its value in the help ("DIR"), or null for a switch
  // What it does. Lines after the first stand under the first in the help; "{cores}"
  // becomes ", N here" with the number of cores of this computer (nothing in a manual page).
  const char* help = nullptr;
  WholeNumber number = {};
  // The option without which it is a usage error ("NAME goes with NEEDED"), or kNoOption.
  unsigned needs = kNoOption;
};

// Whether each row of `options` stands at the place its id names.
constexpr bool RowsInPlace(std::span<const OptionEntry> options) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].id != i) return false;
  }
  return true;
}

// An option that a command words its own way in its help.
struct OwnWording {
  unsigned option = kNoOption;
  const char* help = nullptr;  // null: none
};

struct CommandEntry {
  const char* name = nullptr;
  const char* operands = "";  // "SRC DST", as the program's list of commands shows them
  // The forms of its usage after "PROGRAM COMMAND ", one a line; null: its options (but
  // the help option) in table order, then its operands.
  const char* usage = nullptr;
  const char* summary = nullptr;      // its line in the program's list of commands
  const char* description = nullptr;  // the paragraph over its usage in its help
  const char* notes = nullptr;        // a paragraph after its options, or null
  const char* exitStatus = nullptr;   // the lines under "Exit status:" in its help, or null
  OptionSet options = 0;              // the options it takes (the version option stands alone)
  // The usage error when it is given any other; null when it ignores other options.
  const char* refusal = nullptr;
  OwnWording ownWording = {};

  bool Takes(size_t option) const { return (options & (1u << option)) != 0; }
};

// The "help" command, the same in every program.
inline constexpr CommandEntry kHelpCommand = {
    .name = "help",
    .operands = "[COMMAND]",
    .summary = "this text, or a command's",
    .description = "Prints the program's help, or a command's (as COMMAND --help does).\n"};

struct ProgramTable {
  const char* name;     // "tavelin"
  const char* version;  // "0.1.0"
  std::span<const OptionEntry> options;  // in the order the help lists them
  unsigned helpOption;                   // ids in `options`
  unsigned versionOption;
  // In the order the program's help lists them; one of them is "help".
  std::span<const CommandEntry> commands;
  // The program itself, before or without a command: its usage, summary (the manual
  // page's name line), description, the options it takes, the notes and exit status of
  // its help.
  CommandEntry program;
  // Lines the version option prints after "PROGRAM VERSION" (each ending in a line end),
  // or null for none.
  std::string (*versionDetails)(const CommandLine& line);

  // The command of that name, or null.
  const CommandEntry* FindCommand(std::string_view command) const {
    for (const CommandEntry& entry : commands) {
      if (command == entry.name) return &entry;
    }
    return nullptr;
  }
};

// The forms of a command's usage, one a line, after "PROGRAM COMMAND ": its own, or its
// options (but the help option) in table order, then its operands.
std::vector<std::string> UsageForms(const ProgramTable& table, const CommandEntry& entry);

// `text` with its "{cores}" replaced by `cores`: the help says how many this computer has,
// a manual page nothing.
std::string WithCoresAs(std::string text, const std::string& cores);

}  // namespace tavelin::command_line
