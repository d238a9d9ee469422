#include "public_key_file.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "hex.h"
#include "ipk2qzt_errors.h"
#include "key_file_io.h"
#include "secure_bytes.h"

namespace ipk2qzt {

namespace {

constexpr std::string_view kX25519Field = "x25519: ";
constexpr std::string_view kEd25519Field = "ed25519: ";
constexpr std::string_view kIdentityField = "identity: ";
constexpr std::string_view kCreatedField = "created: ";
constexpr std::string_view kSignatureField = "signature: ";

// Explains the file to whoever opens it; its length also keeps every file above the
// minimum size whatever the identity's length.
constexpr std::string_view kComment =
    "# Development key device: public-key file of one enterprise.\n"
    "# x25519 is the enterprise's encryption key, ed25519 its verification key,\n"
    "# identity the enterprise identity (hexadecimal) the file was made for.\n"
    "# The signature line is Ed25519 by the ed25519 key over every byte above it;\n"
    "# a file edited in any way is refused.\n";

// Days since 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's
// well-known algorithm, so that no per-OS gmtime variant is needed.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsDigits(std::string_view text, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

int Number(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool IsUtcTimestamp(std::string_view t) {
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != 'Z') {
    return false;
  }
  if (!IsDigits(t, 0, 4) || !IsDigits(t, 5, 2) || !IsDigits(t, 8, 2) || !IsDigits(t, 11, 2) ||
      !IsDigits(t, 14, 2) || !IsDigits(t, 17, 2)) {
    return false;
  }
  const int month = Number(t, 5, 2), day = Number(t, 8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(t, 11, 2) <= 23 &&
         Number(t, 14, 2) <= 59 && Number(t, 17, 2) <= 60;
}

bool FixedHex(std::string_view text, uint8_t* out, size_t size) {
  std::vector<uint8_t> bytes;
  if (text.size() != 2 * size || !FromHex(text, bytes)) return false;
  std::memcpy(out, bytes.data(), size);
  return true;
}

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string FormatUtc(int64_t unixSeconds) {
  int64_t days = unixSeconds / 86400;
  int64_t rest = unixSeconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<long long>(year), month, day, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

std::string WritePublicKeyFile(const PublicKeyRecord& record,
                               const uint8_t ed25519Secret[kEd25519KeySize]) {
  if (record.identity.size() > kMaximumIdentitySize || !IsUtcTimestamp(record.created)) {
    return {};
  }
  std::string text;
  text += kPublicKeyFileFormatLine;
  text += '\n';
  text += kX25519Field;
  text += ToHex(record.x25519);
  text += '\n';
  text += kEd25519Field;
  text += ToHex(record.ed25519);
  text += '\n';
  text += kIdentityField;
  text += ToHex(record.identity);
  text += '\n';
  text += kCreatedField;
  text += record.created;
  text += '\n';
  text += kComment;
  const size_t signatureLine = kSignatureField.size() + 2 * kEd25519SignatureSize + 1;
  while (text.size() + signatureLine < kMinimumPublicKeyFileSize) text += "#\n";

  uint8_t signature[kEd25519SignatureSize];
  const auto* signedBytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!Ed25519Sign(ed25519Secret, {signedBytes, text.size()}, signature)) {
    return {};
  }
  text += kSignatureField;
  text += ToHex(signature);
  text += '\n';
  return text;
}

int32_t ParsePublicKeyFile(std::string_view text, PublicKeyRecord& out) {
  if (text.size() < kMinimumPublicKeyFileSize || text.size() > kMaximumPublicKeyFileSize ||
      text.back() != '\n') {
    return IPK_ERR_FILE_MALFORMED;
  }
  // Fields in their fixed order; comment lines ("#...") may stand between them.
  enum Step { kFormat, kX25519, kEd25519, kIdentity, kCreated, kSignature, kDone };
  Step step = kFormat;
  PublicKeyRecord record;
  uint8_t signature[kEd25519SignatureSize] = {};
  size_t signedLength = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos) {
      return IPK_ERR_FILE_MALFORMED;
    }
    if (step == kDone) return IPK_ERR_FILE_MALFORMED;  // nothing may follow the signature
    if (step != kFormat && !line.empty() && line[0] == '#') {
      start = end + 1;
      continue;
    }
    bool ok = false;
    switch (step) {
      case kFormat:
        ok = line == kPublicKeyFileFormatLine;
        break;
      case kX25519:
        ok = StartsWith(line, kX25519Field) &&
             FixedHex(line.substr(kX25519Field.size()), record.x25519, kX25519KeySize);
        break;
      case kEd25519:
        ok = StartsWith(line, kEd25519Field) &&
             FixedHex(line.substr(kEd25519Field.size()), record.ed25519, kEd25519KeySize);
        break;
      case kIdentity:
        ok = StartsWith(line, kIdentityField) &&
             line.size() - kIdentityField.size() <= 2 * kMaximumIdentitySize &&
             FromHex(line.substr(kIdentityField.size()), record.identity);
        break;
      case kCreated:
        ok = StartsWith(line, kCreatedField) &&
             IsUtcTimestamp(line.substr(kCreatedField.size()));
        if (ok) record.created = std::string(line.substr(kCreatedField.size()));
        break;
      case kSignature:
        ok = StartsWith(line, kSignatureField) &&
             FixedHex(line.substr(kSignatureField.size()), signature, kEd25519SignatureSize);
        signedLength = start;
        break;
      case kDone:
        break;
    }
    if (!ok) return IPK_ERR_FILE_MALFORMED;
    step = static_cast<Step>(step + 1);
    start = end + 1;
  }
  if (step != kDone) return IPK_ERR_FILE_MALFORMED;
  // A key the verification cannot take is no key of this format, and its file is refused
  // before its signature is checked with it.
  if (!EnsureCryptoReady()) return IPK_ERR_CRYPTO_FAILURE;
  if (!Ed25519KeyUsable(record.ed25519)) return IPK_ERR_FILE_MALFORMED;
  const auto* signedBytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!Ed25519Verify(record.ed25519, {signedBytes, signedLength}, signature)) {
    return IPK_ERR_FILE_SIGNATURE_BAD;
  }
  out = std::move(record);
  return IPK_OK;
}

int32_t LoadPublicKeyFile(const char* path, PublicKeyRecord& out) {
  std::vector<uint8_t> bytes;
  int32_t result = ReadKeyFile(path, kMaximumPublicKeyFileSize, bytes);
  if (result != IPK_OK) return result;
  return ParsePublicKeyFile({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, out);
}

}  // namespace ipk2qzt
