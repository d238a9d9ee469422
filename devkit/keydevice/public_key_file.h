// The enterprise's public-key file: a signed text file that carries the enterprise's
// X25519 encryption key and Ed25519 verification key. The layout is in README.md; in short,
// LF-terminated lines
//
//   ipk2qzt public-key file 1
//   x25519: <64 hex digits>
//   ed25519: <64 hex digits>
//   identity: <2 hex digits per identity byte, possibly none>
//   created: <YYYY-MM-DDTHH:MM:SSZ>
//   # comment lines, padding the file to at least kMinimumPublicKeyFileSize bytes
//   signature: <128 hex digits>
//
// where the signature is Ed25519, by the file's own ed25519 key, over every byte before
// the "signature: " line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "primitives.h"

namespace ipk2qzt {

constexpr char kPublicKeyFileFormatLine[] = "ipk2qzt public-key file 1";
// The system fingerprints the file and refuses one shorter than this; the device refuses
// it as well, so a file that works with one works with the other.
constexpr size_t kMinimumPublicKeyFileSize = 512;
constexpr size_t kMaximumPublicKeyFileSize = 16384;
constexpr size_t kMaximumIdentitySize = 256;

struct PublicKeyRecord {
  uint8_t x25519[kX25519KeySize] = {};
  uint8_t ed25519[kEd25519KeySize] = {};
  std::vector<uint8_t> identity;
  std::string created;  // ISO 8601 UTC, "YYYY-MM-DDTHH:MM:SSZ"
};

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970-01-01T00:00:00Z (from year 1970 on).
std::string FormatUtc(int64_t unixSeconds);

// The complete file text, signed with `ed25519Secret`, whose public key must be
// record.ed25519. Empty when signing fails or the identity is longer than allowed.
std::string WritePublicKeyFile(const PublicKeyRecord& record,
                               const uint8_t ed25519Secret[kEd25519KeySize]);

// Parses and checks the file: IPK_OK, IPK_ERR_FILE_MALFORMED (also for an ed25519 key the
// verification cannot take, see Ed25519KeyUsable), IPK_ERR_FILE_SIGNATURE_BAD, or
// IPK_ERR_CRYPTO_FAILURE when libgcrypt can't start.
// `out` is written only on success.
int32_t ParsePublicKeyFile(std::string_view text, PublicKeyRecord& out);

// Reads the file at `path` (narrow, ANSI code page) and parses it; adds
// IPK_ERR_FILE_MISSING and IPK_ERR_FILE_UNREADABLE to the codes above.
int32_t LoadPublicKeyFile(const char* path, PublicKeyRecord& out);

}  // namespace ipk2qzt
