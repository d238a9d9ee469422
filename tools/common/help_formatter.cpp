// CLI11's help layout (the description, the usage, the options in one column beside their
// labels, the commands, the footer) over what the app holds: the usage forms, the options a
// command takes in the order declared with its own wording where it has one, and each
// command of the program's list with its operands and switches, its summary under it.
#include <algorithm>
#include <thread>

#include "command_line.h"

namespace tavelin::command_line {
namespace {

// The summary of a command in the program's list stands under its label, so that a long
// label (a command with its operands and switches) leaves the summary its whole line.
constexpr char kSummaryIndent[] = "      ";

class ProgramFormatter : public CLI::Formatter {
 public:
  ProgramFormatter(const Program& program, const CLI::App& app)
      : program_(program), app_(app), taken_(program.OptionsOf(app)) {
    size_t widest = 0;
    for (const CLI::Option* option : taken_) {
      const std::string value = Program::ValueOf(option);
      widest = std::max(widest, option->get_name(false, true).size() +
                                    (value.empty() ? 0 : value.size() + 1));
    }
    column_width(widest + 4);  // two spaces before the widest label, two after
  }

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    std::string out = make_description(app) + make_usage(app, "");
    if (!taken_.empty()) out += make_group(get_label("Options"), false, taken_);
    if (program_.IsProgram(*app)) out += make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) out += "\n" + footer;
    return out;
  }

  std::string make_usage(const CLI::App* app, std::string) const override {
    const std::string name =
        program_.Name() + (program_.IsProgram(*app) ? "" : " " + app->get_name());
    const std::string first = get_label("Usage") + ": ";
    std::string out;
    for (const std::string& form : program_.UsageForms(*app)) {
      out += (out.empty() ? first : std::string(first.size(), ' ')) + name + " " + form + "\n";
    }
    return out;
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    const CommandTexts& texts = program_.TextsOf(app_);
    if (texts.ownWording != nullptr && program_.NameOf(option) == texts.ownOption) {
      return texts.ownWording;
    }
    return option->get_description();
  }

  // A command's line in the program's list: its operands and its own switches (the help
  // option aside), its summary under it.
  std::string make_subcommand(const CLI::App* command) const override {
    std::string label = command->get_name();
    const std::string operands = Program::OperandsOf(*command);
    if (!operands.empty()) label += " " + operands;
    for (const CLI::Option* option : program_.OptionsOf(*command)) {
      if (Program::ValueOf(option).empty() && !program_.IsHelpOption(option)) {
        label += " [" + program_.NameOf(option) + "]";
      }
    }
    return "  " + label + "\n" + kSummaryIndent + program_.TextsOf(*command).summary + "\n";
  }

 private:
  const Program& program_;
  const CLI::App& app_;  // whose help it is
  const std::vector<const CLI::Option*> taken_;
};

}  // namespace

std::string Program::Help(const CLI::App& app) const {
  ProgramFormatter formatter(*this, app);
  const unsigned cores = std::thread::hardware_concurrency();
  return WithCoresAs(formatter.make_help(&app, "", CLI::AppFormatMode::Normal),
                     ", " + std::to_string(cores == 0 ? 1 : cores) + " here");
}

}  // namespace tavelin::command_line
