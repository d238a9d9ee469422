#include "table_app.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

namespace tavelin::command_line {
namespace {

// The group of the options a command takes; the others stay in the unnamed group, which
// CLI11 parses but never shows.
const std::string kShown = "Options";
const std::string kHidden;
// The summary of a command in the program's list stands under its label, so that a long
// label (a command with its operands and switches) leaves the summary its whole line.
constexpr char kSummaryIndent[] = "      ";

std::string WithCores(const std::string& text) {
  const unsigned cores = std::thread::hardware_concurrency();
  return WithCoresAs(text, ", " + std::to_string(cores == 0 ? 1 : cores) + " here");
}

// "[--install DIR]", "[--json]".
std::string Optional(const OptionEntry& option) {
  const std::string value = option.value == nullptr ? "" : " " + std::string(option.value);
  return "[" + std::string(option.name) + value + "]";
}

}  // namespace

std::string WithCoresAs(std::string text, const std::string& cores) {
  const std::string marker = "{cores}";
  const size_t at = text.find(marker);
  if (at == std::string::npos) return text;
  return text.replace(at, marker.size(), cores);
}

std::vector<std::string> UsageForms(const ProgramTable& table, const CommandEntry& entry) {
  std::vector<std::string> forms;
  if (entry.usage != nullptr) {
    std::istringstream lines(entry.usage);
    for (std::string line; std::getline(lines, line);) forms.push_back(line);
    return forms;
  }
  std::string form;
  for (size_t i = 0; i < table.options.size(); ++i) {
    if (i != table.helpOption && entry.Takes(i)) form += Optional(table.options[i]) + " ";
  }
  form += entry.operands;
  if (!form.empty() && form.back() == ' ') form.pop_back();  // a command without operands
  forms.push_back(form);
  return forms;
}

namespace {

// A command's line in the program's list: its operands and its own switches (the help
// option aside).
std::string ListLabel(const ProgramTable& table, const CommandEntry& entry) {
  std::string label = entry.name;
  if (*entry.operands != '\0') label += std::string(" ") + entry.operands;
  for (size_t i = 0; i < table.options.size(); ++i) {
    const OptionEntry& option = table.options[i];
    if (option.value == nullptr && i != table.helpOption && entry.Takes(i)) {
      label += " " + Optional(option);
    }
  }
  return label;
}

// CLI11's layout (the description, the usage, the options in one column beside their
// labels, the commands, the footer) with the usage and the list of commands from the table.
class TableFormatter : public CLI::Formatter {
 public:
  TableFormatter(const ProgramTable& table, const CommandEntry& entry, bool isProgram)
      : table_(table), entry_(entry), isProgram_(isProgram) {}

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    std::string out = make_description(app) + make_usage(app, "");
    const std::vector<const CLI::Option*> shown = app->get_options(
        [](const CLI::Option* option) { return option->get_group() == kShown; });
    if (!shown.empty()) out += make_group(get_label(kShown), false, shown);
    out += make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) out += "\n" + footer;
    return out;
  }

  std::string make_usage(const CLI::App*, std::string) const override {
    const std::string name =
        std::string(table_.name) + (isProgram_ ? "" : " " + std::string(entry_.name));
    const std::string first = get_label("Usage") + ": ";
    std::string out;
    for (const std::string& form : UsageForms(table_, entry_)) {
      out += (out.empty() ? first : std::string(first.size(), ' ')) + name + " " + form + "\n";
    }
    return out;
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    const CommandEntry* command = table_.FindCommand(sub->get_name());
    return "  " + ListLabel(table_, *command) + "\n" + kSummaryIndent + command->summary + "\n";
  }

 private:
  const ProgramTable& table_;
  const CommandEntry& entry_;
  const bool isProgram_;
};

// The program's table as one CLI11 application.
class TableApp {
 public:
  explicit TableApp(const ProgramTable& table)
      : app_(WithCores(table.program.description), table.name),
        operands_(table.commands.size()) {
    app_.set_help_flag();  // the table's own help option stands in for CLI11's
    app_.allow_extras();   // strangers are named by command_line.cpp
    app_.require_subcommand(0, 1);
    options_.push_back(AddOptions(&app_, table, table.program, true));
    for (size_t i = 0; i < table.commands.size(); ++i) {
      const CommandEntry& command = table.commands[i];
      CLI::App* sub = app_.add_subcommand(command.name, command.summary);
      sub->group("Commands");
      sub->description(WithCores(command.description));
      options_.push_back(AddOptions(sub, table, command, false));
      sub->add_option("operands", operands_[i])->group(kHidden);
      subcommands_.push_back(sub);
    }
  }

  CLI::App& App() { return app_; }
  CLI::App& Command(size_t index) { return *subcommands_[index]; }
  const std::vector<CLI::App*>& Commands() const { return subcommands_; }
  // The options of the program (0) or of command `index - 1`, in table order.
  const std::vector<CLI::Option*>& OptionsOf(size_t index) const { return options_[index]; }
  const std::vector<std::string>& OperandsOf(size_t command) const { return operands_[command]; }

 private:
  static std::vector<CLI::Option*> AddOptions(CLI::App* app, const ProgramTable& table,
                                              const CommandEntry& entry, bool isProgram) {
    std::vector<CLI::Option*> added;
    size_t widest = 0;
    for (size_t i = 0; i < table.options.size(); ++i) {
      const OptionEntry& option = table.options[i];
      const bool own = entry.ownWording.help != nullptr && entry.ownWording.option == i;
      const std::string help = WithCores(own ? entry.ownWording.help : option.help);
      const std::string alias = option.alias == nullptr ? "" : "," + std::string(option.alias);
      const std::string names = option.name + alias;
      CLI::Option* added_option = nullptr;
      if (option.value == nullptr) {
        added_option = app->add_flag(names, help);
      } else {
        // Any number of times, each with its value or without: command_line.cpp says
        // what is wrong with a second one or a missing one, in the program's words.
        added_option = app->add_option(names, CLI::callback_t{}, help, false)
                           ->type_name(option.value)
                           ->expected(0, 1)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
      }
      added_option->group(entry.Takes(i) ? kShown : kHidden);
      if (entry.Takes(i)) {
        const std::string label = added_option->get_name(false, true) +
                                  (option.value == nullptr ? "" : " " + std::string(option.value));
        widest = std::max(widest, label.size());
      }
      added.push_back(added_option);
    }
    auto formatter = std::make_shared<TableFormatter>(table, entry, isProgram);
    formatter->column_width(widest + 4);  // two spaces before the widest label, two after
    app->formatter(formatter);
    // Set on every command, since a command would otherwise show the program's.
    std::string footer = entry.notes == nullptr ? "" : entry.notes;
    if (entry.exitStatus != nullptr) {
      footer += (footer.empty() ? "" : "\n") + std::string("Exit status:\n") + entry.exitStatus;
    }
    if (!footer.empty()) footer.pop_back();  // CLI11 ends the footer with its own line end
    app->footer(footer);
    return added;
  }

  CLI::App app_;
  std::vector<std::vector<std::string>> operands_;  // one list for each command
  std::vector<CLI::App*> subcommands_;
  std::vector<std::vector<CLI::Option*>> options_;
};

}  // namespace

bool SplitWords(const ProgramTable& table, const std::vector<std::string>& argv, Words* words,
                std::string* problem) {
  TableApp parsed(table);
  // "--" ends the options: every word after it is an operand, whatever it looks like. It is
  // split off here, since CLI11 places the words after it by how many operands a command
  // still expects.
  const auto end = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--");
  const std::vector<std::string> afterOptions(end == argv.end() ? end : end + 1, argv.end());
  // CLI11 takes the words last first, without the program's name.
  std::vector<std::string> reversed(std::make_reverse_iterator(end), argv.rend());
  if (!reversed.empty()) reversed.pop_back();
  try {
    parsed.App().parse(reversed);
  } catch (const CLI::ParseError& error) {
    *problem = error.what();
    return false;
  }

  *words = Words{};
  words->values.resize(table.options.size());
  words->strangers = parsed.App().remaining();
  auto collect = [&](size_t app) {
    for (size_t i = 0; i < table.options.size(); ++i) {
      const CLI::results_t& given = parsed.OptionsOf(app)[i]->results();
      words->values[i].insert(words->values[i].end(), given.begin(), given.end());
    }
  };
  collect(0);
  for (size_t i = 0; i < parsed.Commands().size(); ++i) {
    if (parsed.Command(i).parsed() == 0) continue;
    words->command = table.commands[i].name;
    words->operands = parsed.OperandsOf(i);
    words->operands.insert(words->operands.end(), afterOptions.begin(), afterOptions.end());
    const std::vector<std::string> strangers = parsed.Command(i).remaining();
    words->strangers.insert(words->strangers.end(), strangers.begin(), strangers.end());
    collect(i + 1);
  }
  // Operands without a command: the first stands where the command would.
  if (words->command.empty()) {
    words->strangers.insert(words->strangers.end(), afterOptions.begin(), afterOptions.end());
  }
  return true;
}

std::string HelpText(const ProgramTable& table, const CommandEntry* command) {
  TableApp app(table);
  if (command == nullptr) return app.App().help();
  for (size_t i = 0; i < table.commands.size(); ++i) {
    if (&table.commands[i] == command) return app.Command(i).help();
  }
  return {};
}

}  // namespace tavelin::command_line
