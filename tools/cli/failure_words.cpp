#include "failure_words.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "format/container_check.h"
#include "inspect.h"
#include "log/shown_log_texts.h"
#include "log_explanation.h"
#include "log_meanings.h"
#include "platform/host_services.h"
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

// A short read of a source under 12 bytes tells the protection check only that it is no
// container: harmless for an encryption, which goes on.
bool IsHarmless(const FailedCall& call, const std::string& line) {
  return call.operation->encrypting &&
         MessageOfLogLine(line) == std::string_view(text::kProtectionCheckShortRead);
}

// What the installation check found on the things a line is about.
std::vector<const Missing*> FindingsFor(const FailedCall& call, std::string_view message) {
  std::vector<const Missing*> findings;
  const InstallationStatus* status = call.installation;
  if (status == nullptr) return findings;
  const std::optional<MatchedLogLine> matched = MatchLogMessage(message);
  if (!matched) return findings;
  const std::string_view entry = matched->entry->line;
  const int current = status->currentSlot;
  const auto add = [&](Need need, int slot) {
    if (const Missing* finding = status->Finding(need, slot)) findings.push_back(finding);
  };
  const auto any = [&](std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
      if (entry == line) return true;
    }
    return false;
  };
  if (any({text::kPinSettingMissing, text::kPinSettingUnreadable, text::kPinSettingNotRegularFile,
           text::kPinSettingForeignOwner, text::kPinSettingTooOpen, text::kPinSettingTooLong})) {
    add(Need::kPinSetting, -1);
  } else if (any({text::kExportDecryptBadConfig, text::kImportEncryptBadConfig})) {
    add(Need::kCurrentId, -1);
    add(Need::kPublicKeyFile, current);
  } else if (any({text::kExportEncryptBadConfig})) {
    add(Need::kPublicKeyFile, 0);
  } else if (any({text::kExportEncryptKeyBlockFailed})) {
    add(Need::kPublicKeyFile, 0);
    add(Need::kPublicKeyFile, 1);
  } else if (any({text::kKeyDeviceRefused})) {
    add(Need::kKeyContainerFile, current);
    add(Need::kPinSetting, -1);
    add(Need::kPublicKeyFile, current);
  } else if (any({text::kImportEncryptNoFingerprint, text::kImportEncryptSignFailed})) {
    // A signature the device made but that does not verify, too: the public-key file is
    // not the container's.
    add(Need::kPublicKeyFile, current);
  } else if (any({text::kImportDecryptBadSignature})) {
    add(Need::kPublicKeyFile, 0);
    add(Need::kPublicKeyFile, 1);
  }
  return findings;
}

// A container the reading operations refuse as damaged: said so, with where to look.
std::string DamagedWords(const FailedCall& call, std::string_view message) {
  if (message != std::string_view(text::kExportDecryptBadContent) &&
      message != std::string_view(text::kImportDecryptBadContent)) {
    return {};
  }
  const Inspection inspection = InspectContainer(call.source, InstallationLookup{});
  if (!inspection.container.readable || inspection.Faults().empty()) return {};
  const std::string shown = call.shownSource.empty() ? Display(call.source) : call.shownSource;
  return "    the container " + shown + " is damaged (" +
         FaultKindWord(inspection.Faults().front().kind) + "): tavelin inspect " + shown +
         " shows where\n";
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

std::string AlsoLacksWords(const InstallationStatus& installation,
                           const std::vector<const Missing*>& shown) {
  std::string text;
  for (const Missing& finding : installation.missing) {
    if (std::find(shown.begin(), shown.end(), &finding) != shown.end()) continue;
    text += std::string(shown.empty() ? "  the installation lacks: " : "  the installation also lacks: ") +
            finding.words + "\n";
  }
  return text;
}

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

std::string NoLinesWords(const fs::path& logFile, const InstallationStatus* installation) {
  if (installation != nullptr && !installation->outputLibrary.present) {
    return "  no line came: the output library " + Display(installation->outputLibrary.path) +
           " is missing (it is looked for beside the system library), so the system logs "
           "nothing; tavelin status names what else the installation lacks\n";
  }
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
  std::vector<const Missing*> shown;
  // A folder the code page cannot hold is the cause of whatever else went wrong.
  if (call.installation != nullptr) {
    if (const Missing* folder = call.installation->Finding(Need::kFolderName)) {
      text += "  the cause: " + folder->words + "\n";
      shown.push_back(folder);
    }
  }
  std::vector<std::string> harmless;
  for (const std::string& line : call.lines) {
    if (IsCipherSuccess(line)) continue;
    if (IsHarmless(call, line)) {
      harmless.push_back(line);
      continue;
    }
    text += ExplainedLogLines({line});
    for (const Missing* finding : FindingsFor(call, MessageOfLogLine(line))) {
      if (std::find(shown.begin(), shown.end(), finding) != shown.end()) continue;
      text += "    found: " + finding->words + "\n";
      shown.push_back(finding);
    }
    text += DamagedWords(call, MessageOfLogLine(line));
  }
  if (call.linesKnown && call.lines.empty()) text += NoLinesWords(logFile, call.installation);
  for (const std::string& line : harmless) {
    text += ExplainedLogLines({line});
    text += "    (not the cause: an encryption goes on past this test)\n";
  }
  if (WriteFailed(call.lines)) text += DiskFullWords(call);
  // What else the installation lacks, when no line pointed at it; a source that is or is
  // not a container (results 2 and 3) owes nothing to the installation.
  if (call.result == RESULT_FAILED && call.installation != nullptr) {
    text += AlsoLacksWords(*call.installation, shown);
  }
  return text;
}

}  // namespace tavelin::cli
