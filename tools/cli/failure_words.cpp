#include "failure_words.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "log/shown_log_texts.h"
#include "log_explanation.h"
#include "log_meanings.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "source_checks.h"

namespace tavelin::cli {
namespace {

namespace text = shown_log_text;

// The lines that say a target could not be written whole.
constexpr std::string_view kWriteFailures[] = {text::kExportEncryptWriteTargetFailed,
                                               text::kImportEncryptWriteTargetFailed,
                                               text::kDecryptTargetNotWritten};

bool WriteFailed(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string_view message = MessageOfLogLine(line);
    for (std::string_view failure : kWriteFailures) {
      if (message == failure) return true;
    }
  }
  return false;
}

// The content cipher's line with result 0 is logged on success as on failure.
bool IsCipherSuccess(const std::string& line) {
  const std::optional<MatchedLogLine> matched = MatchLogMessage(MessageOfLogLine(line));
  if (!matched || matched->number != 0) return false;
  const std::string_view entry = matched->entry->line;
  return entry == text::kEncryptCipherResult || entry == text::kDecryptCipherResult;
}

// A container holds its source, a header and key blocks of a few hundred bytes, and up to
// one cipher block of padding; a plaintext is at most its container's size.
constexpr uint64_t kContainerOverhead = 1024;

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::snprintf(text, sizeof text, mib < 10 ? "%.1f MiB" : "%.0f MiB", mib);
  return text;
}

}  // namespace

std::string DiskFullWords(const FailedCall& call) {
  uint64_t sourceSize = 0;
  if (!FileSize(call.source, &sourceSize)) return {};
  const uint64_t needed = sourceSize + (call.operation->encrypting ? kContainerOverhead : 0);
  const fs::path folder = TargetFolder(call.target);
  std::error_code error;
  const fs::space_info space = fs::space(folder, error);
  if (error || space.available >= needed) return {};
  return "  the disk holding " + Display(folder) + " is full (" + Mebibytes(space.available) +
         " free, about " + Mebibytes(needed) + " needed)\n";
}

std::string NoLinesWords(const fs::path& logFile) {
  const std::string shown = Display(logFile);
  if (!platform::MayAppendTo(fs::absolute(logFile).u16string())) {
    return "  no reason was logged: the development output library writes its lines to " +
           shown + ", which this user may not write (YAROUTPUT_LOG names another file)\n";
  }
  return "  no reason was logged in " + shown +
         ", the development output library's file (an output library of another kind writes "
         "elsewhere; YAROUTPUT_LOG names another file)\n";
}

std::string FailureReport(const FailedCall& call, const fs::path& logFile) {
  std::string text = std::string("tavelin ") + call.operation->command + ": " +
                     (call.shownSource.empty() ? "" : call.shownSource + ": ") + "result " +
                     std::to_string(call.result) + ": " + ResultMeaning(call.result) + "\n";
  std::vector<std::string> reasons;
  for (const std::string& line : call.lines) {
    if (!IsCipherSuccess(line)) reasons.push_back(line);
  }
  text += ExplainedLogLines(reasons);
  if (call.linesKnown && call.lines.empty()) text += NoLinesWords(logFile);
  if (WriteFailed(call.lines)) text += DiskFullWords(call);
  return text;
}

}  // namespace tavelin::cli
