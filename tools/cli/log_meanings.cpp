#include "log_meanings.h"

#include <charconv>
#include <string>

#include "log/shown_log_texts.h"

namespace tavelin::cli {
namespace {

namespace text = shown_log_text;

// The table of docs/log-lines.md, row by row; a row naming two lines ("DataEncrypt_Export ... /
// DataEncrypt_Import ...") gives two entries. Each line is the system's own text, by its
// name in the system's list of texts, so that the two cannot drift apart.
constexpr LogMeaning kLogMeanings[] = {
    {text::kExportEncryptAlreadyProtected, "the source already is a container (result 2)",
     LogNumber::kNone},
    {text::kImportEncryptAlreadyProtected, "the source already is a container (result 2)",
     LogNumber::kNone},
    {text::kExportDecryptNotProtected, "the source is not a container (result 3)",
     LogNumber::kNone},
    {text::kImportDecryptNotProtected, "the source is not a container (result 3)",
     LogNumber::kNone},
    {text::kProtectionCheckOpenFailed,
     "the source could not be opened for the container test, or is no regular file",
     LogNumber::kNone},
    {text::kProtectionCheckShortRead, "the source holds fewer than 12 bytes", LogNumber::kNone},
    {text::kExportEncryptBadConfig, "slot 0's public-key file was not found", LogNumber::kNone},
    {text::kExportEncryptKeyBlockFailed,
     "the key device could not encrypt the file key (its code n)", LogNumber::kKeyDevice},
    {text::kExportEncryptContentFailed, "the content could not be encrypted (see the FileEn lines)",
     LogNumber::kNone},
    {text::kExportEncryptOpenTargetFailed,
     "the target cannot be written (see docs/targets.md)", LogNumber::kNone},
    {text::kExportEncryptWriteTargetFailed,
     "the target could not be written completely; nothing was put in its place", LogNumber::kNone},
    {text::kEncryptSourceNotOpened,
     "the source could not be opened, or is no regular file but a FIFO, a device or the like "
     "(system error n)",
     LogNumber::kSystemError},
    {text::kEncryptSourceSizeUnknown, "the source's size could not be read (system error n)",
     LogNumber::kSystemError},
    {text::kEncryptSourceTooLarge,
     "the source is larger than its container can hold (see docs/targets.md) and is "
     "refused before anything is read",
     LogNumber::kNone},
    {text::kEncryptNoMemory,
     "not enough memory for the source and its ciphertext (or, in pieces, for the buffers)",
     LogNumber::kNone},
    {text::kEncryptSourceWrongLength,
     "the source did not end where its size said: shorter, or longer (it grew while it was "
     "read, or its size says nothing, as in /proc); nothing is written",
     LogNumber::kNone},
    {text::kEncryptCipherResult, "the content cipher's result (0 is success)",
     LogNumber::kKeyDevice},
    {text::kDecryptTargetNotOpened,
     "the target cannot be written, or is the container itself; nothing was decrypted",
     LogNumber::kNone},
    {text::kDecryptNoMemory,
     "not enough memory for the plaintext (or, in pieces, for the buffers); nothing was put "
     "in the target's place",
     LogNumber::kNone},
    {text::kDecryptCipherResult, "the content cipher's result (0 is success)",
     LogNumber::kKeyDevice},
    {text::kDecryptTargetNotWritten,
     "the plaintext could not be written completely; nothing was put in the target's place",
     LogNumber::kNone},
    {text::kExportDecryptBadConfig,
     "the current id names no slot, or its public-key file is missing", LogNumber::kNone},
    {text::kExportDecryptOpenSourceFailed, "the source could not be opened", LogNumber::kNone},
    {text::kExportDecryptTooShort, "the source is shorter than 28 bytes", LogNumber::kNone},
    {text::kExportDecryptNoMemory, "not enough memory for the source", LogNumber::kNone},
    {text::kExportDecryptShortRead, "the source could not be read whole", LogNumber::kNone},
    {text::kExportDecryptBadSlot,
     "never logged: a current profile that loads has slot 0 or 1 (a current id that names no "
     "slot gives DataDecrypt_Export 配置文件不对)",
     LogNumber::kNone},
    {text::kExportDecryptBadContent,
     "wrong magic or checksum, or a key block or the content outside the file", LogNumber::kNone},
    {text::kKeyDeviceRefused,
     "the key device refused to open the container, take the PIN, decrypt or sign (its code n)",
     LogNumber::kKeyDevice},
    {text::kPinSettingMissing, "there is no PIN setting", LogNumber::kNone},
    {text::kPinSettingUnreadable,
     "the PIN setting could not be read or unprotected (system error n)", LogNumber::kSystemError},
    {text::kPinSettingNotRegularFile,
     "the PIN setting is a folder, a FIFO, a device or the like, not a plain file", LogNumber::kNone},
    {text::kPinSettingForeignOwner,
     "(Linux) the PIN setting belongs to another user than the one the host runs as",
     LogNumber::kNone},
    {text::kPinSettingTooOpen,
     "(Linux) others than its owner may read or write the PIN setting", LogNumber::kNone},
    {text::kPinSettingTooLong, "the PIN setting holds more than 16 characters",
     LogNumber::kNone},
    {text::kImportEncryptBadConfig,
     "the current id names no slot, or its public-key file is missing", LogNumber::kNone},
    {text::kImportEncryptNoFingerprint,
     "the public-key file has no fingerprint (shorter than 512 bytes, unreadable)",
     LogNumber::kNone},
    {text::kImportEncryptSignFailed,
     "the key container did not sign, or its signature does not verify against the current "
     "enterprise's public-key file (replaced, damaged or grown); after its KeyDe line, "
     "nothing written",
     LogNumber::kNone},
    {text::kImportEncryptSignatureTooLong,
     "the signature (n bytes) is longer than a record can describe", LogNumber::kCount},
    {text::kImportEncryptContentFailed, "the content could not be encrypted (see the FileEn lines)",
     LogNumber::kNone},
    {text::kImportEncryptOpenTargetFailed,
     "the target cannot be written (see docs/targets.md)", LogNumber::kNone},
    {text::kImportEncryptWriteTargetFailed,
     "the target could not be written completely; nothing was put in its place", LogNumber::kNone},
    {text::kImportDecryptTooShort, "the source is shorter than 20 bytes", LogNumber::kNone},
    {text::kImportDecryptNoMemory, "not enough memory for the source", LogNumber::kNone},
    {text::kImportDecryptShortRead, "the source could not be read whole", LogNumber::kNone},
    {text::kImportDecryptBadContent,
     "wrong magic or checksum, a range outside the file, a slot other than 0 or 1, or no "
     "public-key file for the signer's slot",
     LogNumber::kNone},
    {text::kImportDecryptNoFingerprint, "the signer's public-key file has no fingerprint",
     LogNumber::kNone},
    {text::kImportDecryptBadSignature, "the signature does not match the signer's public-key file",
     LogNumber::kNone},
};

constexpr std::string_view kNumberMark = "[n]";

// The number a message holds where its entry says "[n]": the digits between the entry's
// text and a closing bracket that ends the message.
std::optional<int64_t> NumberAfter(std::string_view message, std::string_view prefix) {
  if (!message.starts_with(prefix) || !message.ends_with(']')) return std::nullopt;
  const std::string_view digits = message.substr(prefix.size(), message.size() - prefix.size() - 1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::span<const LogMeaning> LogMeanings() { return kLogMeanings; }

std::optional<MatchedLogLine> MatchLogMessage(std::string_view message) {
  for (const LogMeaning& entry : kLogMeanings) {
    const std::string_view line = entry.line;
    if (entry.number == LogNumber::kNone) {
      if (message == line) return MatchedLogLine{&entry, std::nullopt};
      continue;
    }
    // "KeyDe[n]" and the like: the text up to and with the bracket, then the number.
    const std::string_view prefix = line.substr(0, line.size() - kNumberMark.size() + 1);
    if (const std::optional<int64_t> number = NumberAfter(message, prefix)) {
      return MatchedLogLine{&entry, number};
    }
  }
  return std::nullopt;
}

std::string_view MessageOfLogLine(std::string_view line) {
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = line.find(' ', field == 0 ? 0 : at + 1);
    if (at == std::string_view::npos) return {};
  }
  return line.substr(at + 1);
}

}  // namespace tavelin::cli
