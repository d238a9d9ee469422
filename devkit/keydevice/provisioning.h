// Provisioning of the development key device: what the project's tools use to make an
// enterprise's key files and to manage them. Link the static library `ipk2qzt_core`.
// Every function returns an Ipk2qztResult (ipk2qzt_errors.h), IPK_OK on success, and writes
// its output only on success. Nothing here touches the file system but the two Check*File
// functions, which read: the caller writes the returned text and bytes where the
// installation wants them (*.pks / *.pkm, *.vkd).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipk2qzt_errors.h"

namespace ipk2qzt {

// PBKDF2-HMAC-SHA256 iterations for a PIN when the caller has no reason to choose; tests
// may pass as few as kLowestPinIterations to make many containers quickly. The highest
// count is also the most a container may carry for the device to open it.
constexpr uint32_t kDefaultPinIterations = 200000;
constexpr uint32_t kLowestPinIterations = 1000;
constexpr uint32_t kHighestPinIterations = 10000000;

struct Enterprise {
  std::string publicKeyFile;           // text of the public-key file, at least 512 bytes
  std::vector<uint8_t> containerFile;  // bytes of the key container file
};

// Makes a new enterprise: fresh X25519 and Ed25519 key pairs, the public-key file for
// `identity` (0 to 256 bytes) stamped with the current time, and the container holding the
// private keys and the identity sealed under `pin` (1 to 256 bytes; the system passes at
// most 16 ASCII characters). IPK_ERR_BAD_ARGUMENT for an identity, PIN or iteration count
// out of range; IPK_ERR_CRYPTO_FAILURE when libgcrypt fails.
int32_t CreateEnterprise(std::span<const uint8_t> identity, std::string_view pin,
                         uint32_t iterations, Enterprise& out);
// The same with a given creation time, seconds since 1970-01-01T00:00:00Z (>= 0).
int32_t CreateEnterpriseAt(std::span<const uint8_t> identity, std::string_view pin,
                           uint32_t iterations, int64_t createdUnixSeconds, Enterprise& out);

// Re-seals a container under `newPin` with a fresh salt and nonce; `iterations` 0 keeps
// the container's count. IPK_ERR_FILE_MALFORMED, IPK_ERR_WRONG_PIN (oldPin does not open
// it), IPK_ERR_BAD_ARGUMENT (new PIN or count out of range) or IPK_ERR_CRYPTO_FAILURE.
int32_t ChangeContainerPin(std::span<const uint8_t> containerFile, std::string_view oldPin,
                           std::string_view newPin, uint32_t iterations,
                           std::vector<uint8_t>& out);

struct PublicKeyFileInfo {
  std::vector<uint8_t> identity;  // the identity bytes the file was made for
  std::string created;            // "YYYY-MM-DDTHH:MM:SSZ"
};

// Checks a public-key file's text (format and self-signature) and reads what it names:
// IPK_ERR_FILE_MALFORMED or IPK_ERR_FILE_SIGNATURE_BAD for a damaged file.
int32_t ReadPublicKeyFileInfo(std::string_view text, PublicKeyFileInfo& out);

// What the device itself makes of an installation's key files, read as its operations
// read them (regular files only, never waiting; a narrow path, in the ANSI code page on
// Windows). IPK_ERR_FILE_MISSING, IPK_ERR_FILE_UNREADABLE (no regular file, or reading
// failed) and IPK_ERR_FILE_MALFORMED for both; a key container's layout is checked as
// DevOpen checks it, without a PIN; a public-key file as ReadPublicKeyFileInfo checks it.
int32_t CheckKeyContainerFile(const char* path);
int32_t CheckPublicKeyFile(const char* path, PublicKeyFileInfo& out);

// Fills `out` from the device's random generator (the one its keys are drawn from), for a
// tool's identities and PINs.
void FillRandom(std::span<uint8_t> out);

// The enumerator's name for a result code ("IPK_ERR_WRONG_PIN"), "unknown" for others.
const char* ResultName(int32_t code);

}  // namespace ipk2qzt
