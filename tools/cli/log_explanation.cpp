#include "log_explanation.h"

#include <limits>

#include "key_device_codes.h"
#include "log_meanings.h"
#include "platform/host_services.h"

namespace tavelin::cli {
namespace {

// What the number of a matched line is, or empty when nothing more can be said of it.
std::string NumberWords(const MatchedLogLine& line) {
  if (!line.number) return {};
  const int64_t number = *line.number;
  switch (line.entry->number) {
    case LogNumber::kSystemError:
      // Zero is no error: the system recorded none for this failure.
      if (number <= 0 || number > std::numeric_limits<uint32_t>::max()) return {};
      return platform::ErrorText(static_cast<uint32_t>(number));
    case LogNumber::kKeyDevice:
      if (const KeyDeviceCode* code = FindKeyDeviceCode(number)) {
        std::string words = std::string("the development key device's ") + code->name;
        if (*code->when != '\0') words += std::string(" (") + code->when + ")";
        return words;
      }
      return {};
    case LogNumber::kNone:
    case LogNumber::kCount:
      return {};
  }
  return {};
}

}  // namespace

std::string ExplainedLogLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "  log: " + line + "\n";
    const std::optional<MatchedLogLine> matched = MatchLogMessage(MessageOfLogLine(line));
    if (!matched) continue;
    text += std::string("    means: ") + matched->entry->meaning + "\n";
    const std::string words = NumberWords(*matched);
    if (!words.empty()) text += "    n = " + std::to_string(*matched->number) + ": " + words + "\n";
  }
  return text;
}

}  // namespace tavelin::cli
