// The program's commands and options in one table. The parser knows an option only from
// it, each command refuses by it the options it does not take, and the help texts take
// from it the commands, their operands and summaries, each option's name, value and
// wording, and which options each command lists, so that what is parsed and what the help
// says cannot part.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tavelin::cli {

// In the order the help lists them.
enum class Option { kInstall, kOutDir, kJobs, kJson, kHelp, kVersion };
inline constexpr size_t kOptionCount = 6;

using OptionSet = unsigned;
constexpr OptionSet Bit(Option option) { return 1u << static_cast<unsigned>(option); }

struct OptionEntry {
  Option option;
  const char* name;   // "--install"
  const char* alias;  // a second spelling the parser takes and the help leaves out, or null
  const char* value;  // the name of its value in the help ("DIR"), or null for a switch
  // What it does. Lines after the first stand under the first in the help; "{cores}"
  // becomes the number of cores of this computer.
  const char* help;
};

// An option that a command words its own way in its help.
struct OwnWording {
  Option option = Option::kHelp;
  const char* help = nullptr;  // null: none
};

struct CommandEntry {
  const char* name;
  const char* operands;     // "SRC DST"
  const char* summary;      // its line in the program's list of commands
  const char* description;  // the paragraph under its usage in its help
  const char* notes;        // a paragraph after its options, or null
  const char* exitStatus;   // the lines under "exit status:" in its help, or null
  OptionSet options;        // the options it takes (--version stands alone for all)
  // The usage error when it is given any other; null when it ignores other options.
  const char* refusal;
  OwnWording ownWording;

  bool Takes(Option option) const { return (options & Bit(option)) != 0; }
};

std::span<const OptionEntry> Options();
const OptionEntry& OptionEntryOf(Option option);

// The option a word names, by its name or its alias, or null.
const OptionEntry* FindOption(std::string_view name);

// The commands in the order the program's help lists them.
std::span<const CommandEntry> Commands();

// The command of that name, or null.
const CommandEntry* FindCommand(std::string_view name);

// The program itself, before or without a command: the options it takes, its description.
const CommandEntry& ProgramEntry();

}  // namespace tavelin::cli
