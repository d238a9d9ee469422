#include "help_formatter.h"

#include <algorithm>
#include <thread>

namespace tavelin::command_line {
namespace {

const std::string kOptionsGroup = "Options";
// The summary of a command in the program's list stands under its label, so that a long
// label (a command with its operands and switches) leaves the summary its whole line.
constexpr char kSummaryIndent[] = "      ";

// A command's line in the program's list: its operands and its own switches (the help
// option aside).
std::string ListLabel(const ProgramTable& table, const CommandEntry& entry) {
  std::string label = entry.name;
  if (*entry.operands != '\0') label += std::string(" ") + entry.operands;
  for (const OptionEntry& option : table.options) {
    if (option.value == nullptr && option.id != table.helpOption && entry.Takes(option.id)) {
      label += " [" + std::string(option.name) + "]";
    }
  }
  return label;
}

class TableFormatter : public CLI::Formatter {
 public:
  TableFormatter(const ProgramTable& table, const CommandEntry& entry,
                 const std::vector<CLI::Option*>& options)
      : table_(table), entry_(entry), isProgram_(&entry == &table.program) {
    size_t widest = 0;
    for (const OptionEntry& option : table.options) {
      if (!entry.Takes(option.id)) continue;
      const CLI::Option* shown = options[option.id];
      taken_.push_back(shown);
      const std::string value = option.value == nullptr ? "" : " " + std::string(option.value);
      widest = std::max(widest, shown->get_name(false, true).size() + value.size());
    }
    column_width(widest + 4);  // two spaces before the widest label, two after
    if (entry.ownWording.help != nullptr) ownWorded_ = options[entry.ownWording.option];
  }

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    std::string out = make_description(app) + make_usage(app, "");
    if (!taken_.empty()) out += make_group(get_label(kOptionsGroup), false, taken_);
    if (isProgram_) out += make_subcommands(app, mode);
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

  std::string make_option_desc(const CLI::Option* option) const override {
    if (option == ownWorded_) return WithCores(entry_.ownWording.help);
    return option->get_description();
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    const CommandEntry* command = table_.FindCommand(sub->get_name());
    return "  " + ListLabel(table_, *command) + "\n" + kSummaryIndent + command->summary + "\n";
  }

 private:
  const ProgramTable& table_;
  const CommandEntry& entry_;
  const bool isProgram_;
  std::vector<const CLI::Option*> taken_;  // the options it takes, in table order
  const CLI::Option* ownWorded_ = nullptr;  // the one it words its own way
};

}  // namespace

std::string WithCores(const std::string& text) {
  const unsigned cores = std::thread::hardware_concurrency();
  return WithCoresAs(text, ", " + std::to_string(cores == 0 ? 1 : cores) + " here");
}

std::shared_ptr<CLI::Formatter> HelpFormatter(const ProgramTable& table, const CommandEntry& entry,
                                              const std::vector<CLI::Option*>& options) {
  return std::make_shared<TableFormatter>(table, entry, options);
}

}  // namespace tavelin::command_line
