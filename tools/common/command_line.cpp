#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "help_formatter.h"
#include "platform/platform.h"
#include "text/utf.h"

namespace tavelin::command_line {
namespace {

// `text` with each "{name}" of `fields` replaced by its value.
std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [name, value] : fields) {
    const std::string marker = "{" + name + "}";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      text.replace(at, marker.size(), value);
      at += value.size();
    }
  }
  return text;
}

// CLI::Range over the number that an option's digits spell, worded by its row. CLI11 reads
// a number as strtoll does (0x10 is 16, 010 is 8, " 5" is 5), so only decimal digits are
// let through to it, without their leading zeros. *problem keeps the wording, since CLI11
// puts the option's name before a validator's words. CLI11 checks values before it checks
// that an option has its companion (`needs`); a number whose companion is missing is left
// to that check, which names the missing one first.
CLI::Validator NumberCheck(const WholeNumber& number, const CLI::Option* companion,
                           std::string* problem) {
  const CLI::Range range(number.lowest, number.highest);
  return CLI::Validator(
      [range, number, companion, problem](std::string& value) {
        if (companion != nullptr && companion->count() == 0) return std::string();
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        std::string significant = digits ? value.substr(std::min(value.find_first_not_of('0'),
                                                                 value.size() - 1))
                                         : value;
        if (digits && range(significant).empty()) return std::string();
        *problem = Filled(number.problem, {{"lowest", std::to_string(number.lowest)},
                                           {"highest", std::to_string(number.highest)},
                                           {"value", value}});
        return *problem;
      },
      "");
}

// The program's table as one CLI11 application. Every option is the program's, so that it
// may stand before the command or after it (the commands fall through to the program for
// options) and a second one counts wherever it stands; each command holds its operands.
class ProgramApp {
 public:
  explicit ProgramApp(const ProgramTable& table)
      : table_(table), app_(WithCores(table.program.description), table.name),
        operands_(table.commands.size()) {
    app_.set_help_flag();  // the table's own help option stands in for CLI11's
    app_.allow_extras();   // strangers are named below, in the program's words
    app_.require_subcommand(0, 1);
    for (const OptionEntry& option : table.options) options_.push_back(AddOption(option));
    for (const OptionEntry& option : table.options) {
      CLI::Option* companion = option.needs == kNoOption ? nullptr : options_[option.needs];
      if (companion != nullptr) options_[option.id]->needs(companion);
      if (option.number.problem != nullptr) {
        options_[option.id]->check(NumberCheck(option.number, companion, &numberProblem_));
      }
    }
    Describe(&app_, table.program);
    for (size_t i = 0; i < table.commands.size(); ++i) {
      const CommandEntry& command = table.commands[i];
      CLI::App* sub = app_.add_subcommand(command.name, command.summary);
      sub->group("Commands");
      sub->fallthrough();
      sub->description(WithCores(command.description));
      operandOptions_.push_back(sub->add_option("operands", operands_[i])->group(""));
      Describe(sub, command);
      commands_.push_back(sub);
    }
  }

  CLI::App& App() { return app_; }
  CLI::App& Command(size_t index) { return *commands_[index]; }
  const CLI::Option& OptionOf(unsigned id) const { return *options_[id]; }
  // As given: the values CLI11 binds are filled only once every check has passed.
  const std::vector<std::string>& OperandsOf(size_t command) const {
    return operandOptions_[command]->results();
  }
  const std::string& NumberProblem() const { return numberProblem_; }

  // The program's words for CLI11's complaint that an option lacks the one it goes with.
  std::string NeedsProblem(const CLI::RequiresError& error) const {
    for (const OptionEntry& option : table_.options) {
      if (option.needs == kNoOption) continue;
      const CLI::RequiresError own(options_[option.id]->get_name(),
                                   options_[option.needs]->get_name());
      if (std::string(own.what()) == error.what()) {
        return std::string(option.name) + " goes with " + table_.options[option.needs].name;
      }
    }
    return error.what();
  }

 private:
  CLI::Option* AddOption(const OptionEntry& option) {
    const std::string names =
        option.name + (option.alias == nullptr ? "" : "," + std::string(option.alias));
    const std::string help = WithCores(option.help);
    if (option.value == nullptr) return app_.add_flag(names, help);
    // Any number of times, each with its value or without: ParseCommandLine says what is
    // wrong with a second one or a missing one, in the program's words.
    return app_.add_option(names, CLI::callback_t{}, help, false)
        ->type_name(option.value)
        ->option_text(option.value)  // the help shows neither its checks nor its companion
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }

  // The help of the program or of a command: the table's layout and its footer.
  void Describe(CLI::App* app, const CommandEntry& entry) {
    app->formatter(HelpFormatter(table_, entry, options_));
    std::string footer = entry.notes == nullptr ? "" : entry.notes;
    if (entry.exitStatus != nullptr) {
      footer += (footer.empty() ? "" : "\n") + std::string("Exit status:\n") + entry.exitStatus;
    }
    if (!footer.empty()) footer.pop_back();  // CLI11 ends the footer with its own line end
    app->footer(footer);
  }

  const ProgramTable& table_;
  CLI::App app_;
  std::vector<CLI::Option*> options_;               // by id
  std::vector<std::vector<std::string>> operands_;  // one list for each command
  std::vector<CLI::Option*> operandOptions_;        // and the option that takes it
  std::vector<CLI::App*> commands_;
  std::string numberProblem_;
};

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
