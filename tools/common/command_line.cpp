#include "command_line.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/files.h"
#include "platform/host_services.h"
#include "program_app.h"
#include "text/utf.h"

namespace tavelin::command_line {
namespace {

// A word CLI11 could not place: an unknown option, or a word where the command stands.
// A word that looks like a file name rather than an option (it has an extension or a
// folder in it, or names something that exists) gets the hint how to name it.
std::string StrangerProblem(const std::string& word) {
  if (word.size() > 1 && word[0] == '-') {
    if (word.find_first_of("./\\") != std::string::npos ||
        platform::PathExists(platform::Utf8ToWide(word))) {
      return "unknown option " + word + " (for a file of that name write ./" + word +
             ", or put -- before it)";
    }
    return "unknown option " + word;
  }
  return "no such command: " + word;
}

// A name that is not UTF-8 would reach the system as another name: each byte that is no
// UTF-8 becomes U+FFFD on the way to UTF-16, and a target would be written under that name.
// The problem shows the name with each such byte as \xNN.
std::string NameProblem(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    std::string shown;
    bool invalid = false;
    for (size_t i = 0; i < word.size();) {
      const size_t length = text::DecodeUtf8(std::string_view(word).substr(i)).length;
      if (length != 0) {
        shown.append(word, i, length);
        i += length;
        continue;
      }
      invalid = true;
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(word[i]));
      shown += escaped;
      ++i;
    }
    if (invalid) {
      return "the name " + shown +
             " is not valid UTF-8, so the system would take it for another name; rename it";
    }
  }
  return {};
}

// What is wrong with how an option was given, or empty.
std::string OptionProblem(const OptionEntry& option, const CLI::results_t& values) {
  const std::string name = option.name;
  if (option.value == nullptr) {
    // A switch may be given more than once, never with a value.
    for (const std::string& value : values) {
      if (value != "true") return name + " takes no value";
    }
    return {};
  }
  if (values.size() > 1) return name + " is given twice";
  if (values.size() == 1 && values[0].empty()) return name + " needs a value";
  return {};
}

void Print(const std::string& text) { platform::WriteStandardOutput(text); }

}  // namespace

// The words of a command line as CLI11 placed them, and what the program makes of them.
class ParsedWords {
 public:
  ParsedWords(const ProgramTable& table, const std::vector<std::string>& argv)
      : table_(table), app_(table) {
    // "--" ends the options: every word after it is an operand, whatever it looks like. It
    // is split off here, since CLI11 places the words after it by how many operands a
    // command still expects.
    const auto end = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--");
    afterOptions_.assign(end == argv.end() ? end : end + 1, argv.end());
    // CLI11 takes the words last first, without the program's name.
    std::vector<std::string> reversed(std::make_reverse_iterator(end), argv.rend());
    if (!reversed.empty()) reversed.pop_back();
    try {
      app_.App().parse(reversed);
    } catch (const CLI::ValidationError& error) {
      checkProblem_ = app_.NumberProblem().empty() ? error.what() : app_.NumberProblem();
    } catch (const CLI::RequiresError& error) {
      checkProblem_ = app_.NeedsProblem(error);
    } catch (const CLI::ParseError& error) {
      wordsProblem_ = error.what();
    }
  }

  // The order of the checks is the order in which a usage error is named: first what CLI11
  // could not place, then how options were given and the names, then help and version, the
  // options the command does not take, and last what CLI11 checked (ranges, an option's
  // companion); a command checks its operands after that.
  bool Parse(CommandLine* line, int* status) {
    if (!wordsProblem_.empty()) return Refused({}, wordsProblem_, status);
    std::vector<std::string> strangers = app_.App().remaining();
    for (size_t i = 0; i < table_.commands.size(); ++i) {
      if (app_.Command(i).parsed() == 0) continue;
      command_ = table_.commands[i].name;
      line->operands_ = app_.OperandsOf(i);
      line->operands_.insert(line->operands_.end(), afterOptions_.begin(), afterOptions_.end());
      const std::vector<std::string> own = app_.Command(i).remaining();
      strangers.insert(strangers.end(), own.begin(), own.end());
    }
    // Operands without a command: the first stands where the command would.
    if (command_.empty()) strangers.insert(strangers.end(), afterOptions_.begin(), afterOptions_.end());
    if (!strangers.empty()) return Refused(command_, StrangerProblem(strangers[0]), status);

    line->command_ = command_;
    line->values_.resize(table_.options.size());
    for (const OptionEntry& option : table_.options) {
      const CLI::results_t& values = app_.OptionOf(option.id).results();
      const std::string problem = OptionProblem(option, values);
      if (!problem.empty()) return Refused(command_, problem, status);
      if (values.empty()) continue;
      line->given_ |= Bit(option.id);
      if (option.value != nullptr) line->values_[option.id] = values[0];
    }
    std::vector<std::string> names = line->operands_;
    names.insert(names.end(), line->values_.begin(), line->values_.end());
    if (const std::string problem = NameProblem(names); !problem.empty()) {
      return Refused(command_, problem, status);
    }
    return Dispatch(*line, status);
  }

 private:
  bool Refused(std::string_view command, const std::string& problem, int* status) {
    *status = UsageError(table_, command, problem);
    return false;
  }

  bool Dispatch(const CommandLine& line, int* status) {
    *status = 0;
    const std::vector<std::string>& operands = line.Operands();
    if (command_.empty()) {
      if (line.Has(table_.versionOption)) {
        Print(std::string(table_.name) + " " + table_.version + "\n" +
              (table_.versionDetails == nullptr ? "" : table_.versionDetails(line)));
      } else if (line.Has(table_.helpOption)) {
        Print(ProgramHelp(table_));
      } else {
        return Refused({}, "no command given", status);
      }
      return false;
    }
    // help takes no options: whatever else is given, it prints a help.
    if (command_ == "help") {
      const CommandEntry* entry = operands.empty() ? nullptr : table_.FindCommand(operands[0]);
      if (operands.empty()) {
        Print(ProgramHelp(table_));
      } else if (entry == nullptr) {
        return Refused({}, "no such command: " + operands[0], status);
      } else if (operands.size() > 1) {
        return Refused({}, "help takes one command", status);
      } else {
        Print(CommandHelp(table_, *entry));
      }
      return false;
    }
    const CommandEntry& entry = *table_.FindCommand(command_);
    if (line.Has(table_.helpOption)) {
      Print(CommandHelp(table_, entry));
      return false;
    }
    if (line.Has(table_.versionOption)) {
      return Refused(command_, std::string(table_.options[table_.versionOption].name) +
                                   " stands alone", status);
    }
    if ((line.given_ & ~entry.options) != 0 && entry.refusal != nullptr) {
      return Refused(command_, entry.refusal, status);
    }
    if (!checkProblem_.empty()) return Refused(command_, checkProblem_, status);
    return true;
  }

  const ProgramTable& table_;
  ProgramApp app_;
  std::vector<std::string> afterOptions_;
  std::string command_;
  std::string wordsProblem_;  // CLI11's own words for what it could not parse
  std::string checkProblem_;  // a check CLI11 made (a range, an option's companion)
};

bool ParseCommandLine(const ProgramTable& table, const std::vector<std::string>& argv,
                      CommandLine* line, int* status) {
  *line = CommandLine{};
  return ParsedWords(table, argv).Parse(line, status);
}

int UsageError(const ProgramTable& table, std::string_view command, const std::string& message) {
  const std::string program = table.name;
  const std::string help = table.FindCommand(command) == nullptr || command == "help"
                               ? program + " --help"
                               : program + " " + std::string(command) + " --help";
  platform::WriteStandardError(program + ": " + message + "; see " + help + "\n");
  return kUsageError;
}

std::string ProgramHelp(const ProgramTable& table) {
  ProgramApp app(table);
  return app.App().help();
}

std::string CommandHelp(const ProgramTable& table, const CommandEntry& command) {
  ProgramApp app(table);
  for (size_t i = 0; i < table.commands.size(); ++i) {
    if (&table.commands[i] == &command) return app.Command(i).help();
  }
  return {};
}

}  // namespace tavelin::command_line
