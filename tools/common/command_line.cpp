#include "command_line.h"

#include <cstdio>

#include "platform/host_services.h"
#include "platform/platform.h"
#include "table_app.h"

namespace tavelin::command_line {
namespace {

// A word that looks like a file name rather than an option: it has an extension or a
// folder in it, or names something that exists.
bool LooksLikeAFile(const std::string& word) {
  return word.find_first_of("./\\") != std::string::npos ||
         platform::PathExists(platform::Utf8ToWide(word));
}

// A word CLI11 could not place: an unknown option, or a word where the command stands.
std::string StrangerProblem(const std::string& word) {
  if (word.size() > 1 && word[0] == '-') {
    if (LooksLikeAFile(word)) {
      return "unknown option " + word + " (for a file of that name write ./" + word +
             ", or put -- before it)";
    }
    return "unknown option " + word;
  }
  return "no such command: " + word;
}

// A byte string as the user may read it: valid UTF-8 as it is, any other byte as \xNN.
// Empty when the whole string is valid UTF-8.
std::string InvalidUtf8Shown(const std::string& text) {
  std::string shown;
  bool invalid = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                          : (lead >> 3) == 0x1E ? 4 : 0;
    bool valid = length != 0 && i + length <= text.size();
    char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                 : lead & 0x07;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    // The shortest form only, and a scalar value: no surrogate, nothing past U+10FFFF.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && value >= kSmallest[length] && value <= 0x10FFFF &&
            (value < 0xD800 || value > 0xDFFF);
    if (valid) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    invalid = true;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
    shown += escaped;
    ++i;
  }
  return invalid ? shown : std::string();
}

// A name that is not UTF-8 would reach the system as another name: each byte that is no
// UTF-8 becomes U+FFFD on the way to UTF-16, and a target would be written under that name.
std::string NameProblem(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    const std::string shown = InvalidUtf8Shown(word);
    if (!shown.empty()) {
      return "the name " + shown +
             " is not valid UTF-8, so the system would take it for another name; rename it";
    }
  }
  return {};
}

// What is wrong with how an option was given, or empty.
std::string OptionProblem(const OptionEntry& option, const std::vector<std::string>& values) {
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

int Print(const std::string& text) {
  platform::WriteStandardOutput(text);
  return 0;
}

}  // namespace

bool ParseCommandLine(const ProgramTable& table, const std::vector<std::string>& argv,
                      CommandLine* line, int* status) {
  Words words;
  std::string problem;
  if (!SplitWords(table, argv, &words, &problem)) {
    *status = UsageError(table, {}, problem);
    return false;
  }
  const std::string& command = words.command;
  if (!words.strangers.empty()) {
    *status = UsageError(table, command, StrangerProblem(words.strangers[0]));
    return false;
  }
  *line = CommandLine{};
  line->values_.resize(table.options.size());
  for (size_t i = 0; i < table.options.size(); ++i) {
    const std::vector<std::string>& values = words.values[i];
    problem = OptionProblem(table.options[i], values);
    if (!problem.empty()) {
      *status = UsageError(table, command, problem);
      return false;
    }
    if (values.empty()) continue;
    line->given_ |= Bit(i);
    if (table.options[i].value != nullptr) line->values_[i] = values[0];
  }
  line->command_ = command;
  line->operands_ = words.operands;
  std::vector<std::string> names = words.operands;
  for (const std::string& value : line->values_) names.push_back(value);
  problem = NameProblem(names);
  if (!problem.empty()) {
    *status = UsageError(table, command, problem);
    return false;
  }

  *status = 0;
  const std::vector<std::string>& operands = line->Operands();
  if (command.empty()) {
    if (line->Has(table.versionOption)) {
      Print(std::string(table.name) + " " + table.version + "\n" +
            (table.versionDetails == nullptr ? "" : table.versionDetails(*line)));
    } else if (line->Has(table.helpOption)) {
      Print(ProgramHelp(table));
    } else {
      *status = UsageError(table, {}, "no command given");
    }
    return false;
  }
  // help takes no options: whatever else is given, it prints a help.
  if (command == "help") {
    const CommandEntry* entry = operands.empty() ? nullptr : table.FindCommand(operands[0]);
    if (operands.empty()) {
      Print(ProgramHelp(table));
    } else if (entry == nullptr) {
      *status = UsageError(table, {}, "no such command: " + operands[0]);
    } else if (operands.size() > 1) {
      *status = UsageError(table, {}, "help takes one command");
    } else {
      Print(CommandHelp(table, *entry));
    }
    return false;
  }
  const CommandEntry& entry = *table.FindCommand(command);
  if (line->Has(table.helpOption)) {
    Print(CommandHelp(table, entry));
    return false;
  }
  if (line->Has(table.versionOption)) {
    *status = UsageError(table, command,
                         std::string(table.options[table.versionOption].name) + " stands alone");
    return false;
  }
  if (!line->TakenBy(entry) && entry.refusal != nullptr) {
    *status = UsageError(table, command, entry.refusal);
    return false;
  }
  return true;
}

int UsageError(const ProgramTable& table, std::string_view command, const std::string& message) {
  const std::string program = table.name;
  const std::string help = table.FindCommand(command) == nullptr || command == "help"
                               ? program + " --help"
                               : program + " " + std::string(command) + " --help";
  platform::WriteStandardError(program + ": " + message + "; see " + help + "\n");
  return kUsageError;
}

std::string ProgramHelp(const ProgramTable& table) { return HelpText(table, nullptr); }

std::string CommandHelp(const ProgramTable& table, const CommandEntry& command) {
  return HelpText(table, &command);
}

}  // namespace tavelin::command_line
