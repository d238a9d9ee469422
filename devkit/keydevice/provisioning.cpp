#include "provisioning.h"

#include <chrono>
#include <utility>

#include "key_container.h"
#include "primitives.h"
#include "public_key_file.h"
#include "secure_bytes.h"

namespace ipk2qzt {

static_assert(kLowestPinIterations == kMinimumPinIterations);
static_assert(kHighestPinIterations == kMaximumPinIterations);

int32_t CreateEnterpriseAt(std::span<const uint8_t> identity, std::string_view pin,
                           uint32_t iterations, int64_t createdUnixSeconds, Enterprise& out) {
  if (identity.size() > kMaximumIdentitySize || pin.empty() || pin.size() > kMaximumPinLength ||
      iterations < kMinimumPinIterations || iterations > kMaximumPinIterations ||
      createdUnixSeconds < 0) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  if (!EnsureCryptoReady()) return IPK_ERR_CRYPTO_FAILURE;
  SecureBytes x25519Secret(kX25519KeySize);
  SecureBytes ed25519Secret(kEd25519KeySize);
  if (!x25519Secret.ok() || !ed25519Secret.ok()) return IPK_ERR_CRYPTO_FAILURE;
  PublicKeyRecord record;
  RandomBytes(x25519Secret.data(), kX25519KeySize);
  if (!X25519Public(x25519Secret.data(), record.x25519) ||
      !Ed25519Generate(ed25519Secret.data(), record.ed25519)) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  record.identity.assign(identity.begin(), identity.end());
  record.created = FormatUtc(createdUnixSeconds);

  EnterpriseKeys keys;
  if (!keys.Assign(x25519Secret.data(), record.x25519, ed25519Secret.data(), record.ed25519,
                   identity)) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  Enterprise made;
  made.publicKeyFile = WritePublicKeyFile(record, ed25519Secret.data());
  if (made.publicKeyFile.empty()) return IPK_ERR_CRYPTO_FAILURE;
  int32_t sealed = SealContainer(keys, pin, iterations, made.containerFile);
  if (sealed != IPK_OK) return sealed;
  out = std::move(made);
  return IPK_OK;
}

int32_t CreateEnterprise(std::span<const uint8_t> identity, std::string_view pin,
                         uint32_t iterations, Enterprise& out) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return CreateEnterpriseAt(identity, pin, iterations, now, out);
}

int32_t ChangeContainerPin(std::span<const uint8_t> containerFile, std::string_view oldPin,
                           std::string_view newPin, uint32_t iterations,
                           std::vector<uint8_t>& out) {
  if (CheckContainer(containerFile) != IPK_OK) return IPK_ERR_FILE_MALFORMED;
  if (newPin.empty() || newPin.size() > kMaximumPinLength ||
      (iterations != 0 &&
       (iterations < kMinimumPinIterations || iterations > kMaximumPinIterations))) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  if (iterations == 0) {
    const uint8_t* p = containerFile.data() + kContainerIterationsOffset;
    iterations = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  EnterpriseKeys keys;
  int32_t opened = OpenContainer(containerFile, oldPin, keys);
  if (opened != IPK_OK) return opened;
  std::vector<uint8_t> resealed;
  // A kept count below today's minimum still re-seals: the container was accepted with it.
  const uint32_t count = iterations < kMinimumPinIterations ? kMinimumPinIterations : iterations;
  int32_t sealed = SealContainer(keys, newPin, count, resealed);
  if (sealed != IPK_OK) return sealed;
  out = std::move(resealed);
  return IPK_OK;
}

int32_t ReadPublicKeyFileInfo(std::string_view text, PublicKeyFileInfo& out) {
  PublicKeyRecord record;
  int32_t parsed = ParsePublicKeyFile(text, record);
  if (parsed != IPK_OK) return parsed;
  out.identity = std::move(record.identity);
  out.created = std::move(record.created);
  return IPK_OK;
}

int32_t CheckKeyContainerFile(const char* path) {
  std::vector<uint8_t> bytes;
  return LoadContainerFile(path, bytes);
}

int32_t CheckPublicKeyFile(const char* path, PublicKeyFileInfo& out) {
  PublicKeyRecord record;
  const int32_t loaded = LoadPublicKeyFile(path, record);
  if (loaded != IPK_OK) return loaded;
  out.identity = std::move(record.identity);
  out.created = std::move(record.created);
  return IPK_OK;
}

const char* ResultName(int32_t code) {
  switch (code) {
    case IPK_OK: return "IPK_OK";
    case IPK_ERR_BAD_ARGUMENT: return "IPK_ERR_BAD_ARGUMENT";
    case IPK_ERR_UNKNOWN_ALGORITHM: return "IPK_ERR_UNKNOWN_ALGORITHM";
    case IPK_ERR_BAD_KEY_LENGTH: return "IPK_ERR_BAD_KEY_LENGTH";
    case IPK_ERR_OUTPUT_TOO_SMALL: return "IPK_ERR_OUTPUT_TOO_SMALL";
    case IPK_ERR_BAD_CIPHERTEXT_LENGTH: return "IPK_ERR_BAD_CIPHERTEXT_LENGTH";
    case IPK_ERR_BAD_PADDING: return "IPK_ERR_BAD_PADDING";
    case IPK_ERR_FILE_MISSING: return "IPK_ERR_FILE_MISSING";
    case IPK_ERR_FILE_MALFORMED: return "IPK_ERR_FILE_MALFORMED";
    case IPK_ERR_FILE_SIGNATURE_BAD: return "IPK_ERR_FILE_SIGNATURE_BAD";
    case IPK_ERR_BUSY: return "IPK_ERR_BUSY";
    case IPK_ERR_NOT_OPEN: return "IPK_ERR_NOT_OPEN";
    case IPK_ERR_WRONG_PIN: return "IPK_ERR_WRONG_PIN";
    case IPK_ERR_NOT_UNLOCKED: return "IPK_ERR_NOT_UNLOCKED";
    case IPK_ERR_DECRYPTION_FAILED: return "IPK_ERR_DECRYPTION_FAILED";
    case IPK_ERR_CRYPTO_FAILURE: return "IPK_ERR_CRYPTO_FAILURE";
    case IPK_ERR_SIGNATURE_BAD: return "IPK_ERR_SIGNATURE_BAD";
    case IPK_ERR_BAD_SELECTOR: return "IPK_ERR_BAD_SELECTOR";
    case IPK_ERR_FILE_UNREADABLE: return "IPK_ERR_FILE_UNREADABLE";
    case IPK_ERR_BAD_KEY_BLOCK: return "IPK_ERR_BAD_KEY_BLOCK";
  }
  return "unknown";
}

void FillRandom(std::span<uint8_t> out) { RandomBytes(out.data(), out.size()); }

}  // namespace ipk2qzt
