#include "program_app.h"

#include <algorithm>

#include "help_formatter.h"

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

}  // namespace

ProgramApp::ProgramApp(const ProgramTable& table)
    : table_(table), app_(WithCores(table.program.description), table.name),
      operands_(table.commands.size()) {
  app_.set_help_flag();  // the table's own help option stands in for CLI11's
  app_.allow_extras();   // command_line.cpp names strangers in the program's words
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

std::string ProgramApp::NeedsProblem(const CLI::RequiresError& error) const {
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

CLI::Option* ProgramApp::AddOption(const OptionEntry& option) {
  const std::string names =
      option.name + (option.alias == nullptr ? "" : "," + std::string(option.alias));
  const std::string help = WithCores(option.help);
  if (option.value == nullptr) return app_.add_flag(names, help);
  // Any number of times, each with its value or without: command_line.cpp says what is
  // wrong with a second one or a missing one, in the program's words.
  return app_.add_option(names, CLI::callback_t{}, help, false)
      ->type_name(option.value)
      ->option_text(option.value)  // the help shows neither its checks nor its companion
      ->expected(0, 1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void ProgramApp::Describe(CLI::App* app, const CommandEntry& entry) {
  app->formatter(HelpFormatter(table_, entry, options_));
  std::string footer = entry.notes == nullptr ? "" : entry.notes;
  if (entry.exitStatus != nullptr) {
    footer += (footer.empty() ? "" : "\n") + std::string("Exit status:\n") + entry.exitStatus;
  }
  if (!footer.empty()) footer.pop_back();  // CLI11 ends the footer with its own line end
  app->footer(footer);
}

}  // namespace tavelin::command_line
