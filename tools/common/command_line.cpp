#include "command_line.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

#include "platform/files.h"
#include "platform/host_services.h"
#include "text/utf.h"

namespace tavelin::command_line {
namespace {

// The group of the options that the program's own help lists; the others stand in a group
// of their own, listed only by the commands that take them.
const std::string kListed = "Options";
const std::string kCommandsOnly = "Command options";

constexpr CommandTexts kHelpTexts = {.command = "help", .summary = "this text, or a command's"};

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
std::string OptionProblem(const std::string& name, bool isSwitch, const CLI::results_t& values) {
  if (isSwitch) {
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

// `text` with each "{name}" of `fields` replaced by its value.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [name, value] : fields) {
    const std::string marker = "{" + name + "}";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
      text.replace(at, marker.size(), value);
      at += value.size();
    }
  }
  return text;
}

void Print(const std::string& text) { platform::WriteStandardOutput(text); }

// The footer of a help: its notes, then its exit status.
std::string Footer(const CommandTexts& texts) {
  std::string footer = texts.notes == nullptr ? "" : texts.notes;
  if (texts.exitStatus != nullptr) {
    footer += (footer.empty() ? "" : "\n") + std::string("Exit status:\n") + texts.exitStatus;
  }
  if (!footer.empty()) footer.pop_back();  // CLI11 ends the footer with its own line end
  return footer;
}

}  // namespace

Program::Program(const char* name, const char* version, const char* description,
                 std::span<const CommandTexts> texts)
    : app_(description, name), version_(version), texts_(texts) {
  app_.set_help_flag();  // the program's own help option stands in for CLI11's
  app_.allow_extras();   // Parse names strangers in the program's words
  app_.require_subcommand(0, 1);
  app_.footer(Footer(TextsOf(app_)));
}

CLI::Option* Program::AddOption(const char* names, const char* value, const char* help,
                                bool listed) {
  CLI::Option* option;
  const std::string description = help;
  if (value == nullptr) {
    option = app_.add_flag(names, description);
  } else {
    // Any number of times, each with its value or without: Parse says what is wrong with a
    // second one or a missing one, in the program's words.
    option = app_.add_option(names, CLI::callback_t{}, description, false)
                 ->type_name(value)
                 ->option_text(value)  // the help shows neither its checks nor its companion
                 ->expected(0, 1)
                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  option->group(listed ? kListed : kCommandsOnly);
  spellings_[option] = names;
  return option;
}

// CLI::Range over the number that an option's digits spell, worded by `number`. CLI11 reads
// a number as strtoll does (0x10 is 16, 010 is 8, " 5" is 5), so only decimal digits are
// let through to it, without their leading zeros. The wording is kept here, since CLI11 puts
// the option's name before a validator's words.
void Program::CheckNumber(CLI::Option* option, const WholeNumber& number) {
  const CLI::Range range(number.lowest, number.highest);
  std::string* problem = &numberProblem_;
  option->check(CLI::Validator(
      [range, number, problem](std::string& value) {
        const bool digits =
            !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        std::string significant = digits ? value.substr(std::min(value.find_first_not_of('0'),
                                                                 value.size() - 1))
                                         : value;
        if (digits && range(significant).empty()) return std::string();
        *problem = Filled(number.problem, {{"lowest", std::to_string(number.lowest)},
                                           {"highest", std::to_string(number.highest)},
                                           {"value", value}});
        return *problem;
      },
      ""));
}

const CLI::Option* Program::AddHelpOption(const char* names, const char* help) {
  help_ = AddOption(names, nullptr, help, true);
  return help_;
}

void Program::AddVersionOption(const char* names, const char* help,
                               std::function<std::string()> details) {
  versionOption_ = AddOption(names, nullptr, help, true);
  versionDetails_ = std::move(details);
}

Command* Program::AddCommand(const char* name, const char* operands, const char* description,
                             std::initializer_list<const CLI::Option*> takes) {
  auto command = std::make_shared<Command>(name, description);
  // As the program's: none of CLI11's help flag, strangers named by Parse, options found on
  // the program, one command at most.
  command->set_help_flag();
  command->group("Commands");
  command->allow_extras();
  command->fallthrough();
  command->require_subcommand(0, 1);
  // As given: the values CLI11 binds are filled only once every check has passed.
  command->add_option("operands", CLI::callback_t{}, "", false)
      ->type_name(operands)
      ->expected(CLI::detail::expected_max_vector_size)
      ->group("");
  for (CLI::Option* option : app_.get_options()) {
    if (std::find(takes.begin(), takes.end(), option) == takes.end()) command->excludes(option);
  }
  command->footer(Footer(TextsOf(*command)));
  return static_cast<Command*>(app_.add_subcommand(std::move(command)));
}

void Program::AddHelpCommand() {
  AddCommand("help", "[COMMAND]",
             "Prints the program's help, or a command's (as COMMAND --help does).\n", {});
}

std::string Program::Value(const CLI::Option* option) {
  const CLI::results_t& values = option->results();
  return values.empty() || option->get_option_text().empty() ? std::string() : values[0];
}

// The order of the checks is the order in which a usage error is named: first what CLI11
// could not place, then how options were given and the names, then help and version, the
// options the command does not take, and last what CLI11 checked (an option's companion,
// ranges); a command checks its operands after that.
bool Program::Parse(const std::vector<std::string>& argv, int* status) {
  // "--" ends the options: every word after it is an operand, whatever it looks like. It is
  // split off here, since CLI11 hands the words after it back to the program once the
  // command holds an operand.
  const auto end = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--");
  const std::vector<std::string> afterOptions(end == argv.end() ? end : end + 1, argv.end());
  std::vector<const char*> words = {Name().c_str()};
  for (auto word = argv.begin() + (argv.empty() ? 0 : 1); word < end; ++word) {
    words.push_back(word->c_str());
  }
  numberProblem_.clear();
  std::string checkProblem;
  try {
    app_.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::ValidationError&) {
    checkProblem = numberProblem_;  // the only values checked are numbers
  } catch (const CLI::RequiresError&) {
    // Named below from the options' companions.
  } catch (const CLI::ExcludesError&) {
    // Named below by the command's refusal.
  } catch (const CLI::ParseError& error) {
    return Refused({}, error.what(), status);
  }

  std::vector<std::string> strangers = app_.remaining();
  const std::vector<CLI::App*> parsed = app_.get_subcommands();
  const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
  if (command != nullptr) {
    command_ = command->get_name();
    operands_ = command->get_option("operands")->results();
    operands_.insert(operands_.end(), afterOptions.begin(), afterOptions.end());
    const std::vector<std::string> own = command->remaining();
    strangers.insert(strangers.end(), own.begin(), own.end());
  } else {
    // Operands without a command: the first stands where the command would.
    strangers.insert(strangers.end(), afterOptions.begin(), afterOptions.end());
  }
  if (!strangers.empty()) return Refused(command_, StrangerProblem(strangers[0]), status);

  std::vector<std::string> names = operands_;
  for (const CLI::Option* option : app_.get_options()) {
    const std::string problem =
        OptionProblem(NameOf(option), ValueOf(option).empty(), option->results());
    if (!problem.empty()) return Refused(command_, problem, status);
    names.push_back(Value(option));
  }
  if (const std::string problem = NameProblem(names); !problem.empty()) {
    return Refused(command_, problem, status);
  }
  // An option without its companion is named before a number out of range.
  for (const CLI::Option* option : app_.get_options()) {
    for (const CLI::Option* needed : option->get_needs()) {
      if (Has(option) && !Has(needed)) {
        checkProblem = NameOf(option) + " goes with " + NameOf(needed);
      }
    }
  }
  return Dispatch(checkProblem, status);
}

bool Program::Dispatch(const std::string& checkProblem, int* status) {
  *status = 0;
  if (command_.empty()) {
    if (Has(versionOption_)) {
      Print(Name() + " " + version_ + "\n" + (versionDetails_ ? versionDetails_() : ""));
    } else if (Has(help_)) {
      Print(Help(app_));
    } else {
      return Refused({}, "no command given", status);
    }
    return false;
  }
  // help takes no options: whatever else is given, it prints a help.
  if (command_ == "help") {
    const CLI::App* asked = nullptr;
    for (const Command* each : Commands()) {
      if (!operands_.empty() && each->get_name() == operands_[0]) asked = each;
    }
    if (operands_.empty()) {
      Print(Help(app_));
    } else if (asked == nullptr) {
      return Refused({}, "no such command: " + operands_[0], status);
    } else if (operands_.size() > 1) {
      return Refused({}, "help takes one command", status);
    } else {
      Print(Help(*asked));
    }
    return false;
  }
  const Command& command = *static_cast<const Command*>(app_.get_subcommand(command_));
  if (Has(help_)) {
    Print(Help(command));
    return false;
  }
  if (Has(versionOption_)) {
    return Refused(command_, NameOf(versionOption_) + " stands alone", status);
  }
  const char* refusal = TextsOf(command).refusal;
  for (const CLI::Option* option : app_.get_options()) {
    if (Has(option) && !command.Takes(option) && refusal != nullptr) {
      return Refused(command_, refusal, status);
    }
  }
  if (!checkProblem.empty()) return Refused(command_, checkProblem, status);
  return true;
}

bool Program::Refused(std::string_view command, const std::string& problem, int* status) const {
  *status = UsageError(command, problem);
  return false;
}

int Program::UsageError(std::string_view command, const std::string& message) const {
  const std::string& program = Name();
  bool known = false;
  for (const Command* each : Commands()) known = known || each->get_name() == command;
  const std::string help = !known || command == "help"
                               ? program + " --help"
                               : program + " " + std::string(command) + " --help";
  platform::WriteStandardError(program + ": " + message + "; see " + help + "\n");
  return kUsageError;
}

std::vector<const Command*> Program::Commands() const {
  std::vector<const Command*> commands;
  for (const CLI::App* command : app_.get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(static_cast<const Command*>(command));
  }
  return commands;
}

std::vector<const CLI::Option*> Program::OptionsOf(const CLI::App& app) const {
  return app_.get_options([this, &app](const CLI::Option* option) {
    return IsProgram(app) ? option->get_group() == kListed
                          : static_cast<const Command&>(app).Takes(option);
  });
}

const CommandTexts& Program::TextsOf(const CLI::App& app) const {
  const std::string name = IsProgram(app) ? "" : app.get_name();
  for (const CommandTexts& texts : texts_) {
    if (name == texts.command) return texts;
  }
  if (name == kHelpTexts.command) return kHelpTexts;
  static const CommandTexts kNone;
  return kNone;
}

std::vector<std::string> Program::SpellingsOf(const CLI::Option* option) const {
  std::vector<std::string> spellings;
  std::istringstream names(spellings_.at(option));
  for (std::string name; std::getline(names, name, ',');) spellings.push_back(name);
  return spellings;
}

std::string Program::OperandsOf(const CLI::App& app) {
  const CLI::Option* operands = app.get_option_no_throw("operands");
  return operands == nullptr ? std::string() : operands->get_type_name();
}

std::vector<std::string> Program::UsageForms(const CLI::App& app) const {
  std::vector<std::string> forms;
  if (const char* usage = TextsOf(app).usage; usage != nullptr) {
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) forms.push_back(line);
    return forms;
  }
  std::string form;
  for (const CLI::Option* option : OptionsOf(app)) {
    if (IsHelpOption(option)) continue;
    form += "[" + NameOf(option) + (ValueOf(option).empty() ? "" : " " + ValueOf(option)) + "] ";
  }
  form += OperandsOf(app);
  if (!form.empty() && form.back() == ' ') form.pop_back();  // a command without operands
  forms.push_back(form);
  return forms;
}

std::string WithCoresAs(std::string text, const std::string& cores) {
  return Filled(std::move(text), {{"cores", cores}});
}

}  // namespace tavelin::command_line
