#include "command_table.h"

#include <sstream>

namespace tavelin::command_line {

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
  for (const OptionEntry& option : table.options) {
    if (option.id == table.helpOption || !entry.Takes(option.id)) continue;
    form += "[" + std::string(option.name) +
            (option.value == nullptr ? "" : " " + std::string(option.value)) + "] ";
  }
  form += entry.operands;
  if (!form.empty() && form.back() == ' ') form.pop_back();  // a command without operands
  forms.push_back(form);
  return forms;
}

}  // namespace tavelin::command_line
