// The key container file (*.vkd): the enterprise's private keys and identity, sealed with
// ChaCha20-Poly1305 under a key derived from the PIN with PBKDF2-HMAC-SHA256. All integers
// little-endian.
//
//   offset size  field
//        0    8  magic "IPK2QZTK"
//        8    1  format version, 1
//        9    1  key derivation, 1 = PBKDF2-HMAC-SHA256
//       10    1  cipher, 1 = ChaCha20-Poly1305
//       11    1  reserved, 0
//       12    4  PBKDF2 iteration count
//       16   16  PBKDF2 salt
//       32   12  AEAD nonce
//       44    4  payload length P
//       48    P  sealed payload (the bytes 0..47 are its associated data)
//     48+P   16  AEAD tag
//
// The payload, once opened:
//
//        0   32  X25519 secret key
//       32   32  X25519 public key
//       64   32  Ed25519 secret seed
//       96   32  Ed25519 public key
//      128    2  identity length L
//      130    L  identity bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "primitives.h"
#include "secure_bytes.h"

namespace ipk2qzt {

constexpr uint8_t kContainerMagic[8] = {'I', 'P', 'K', '2', 'Q', 'Z', 'T', 'K'};
constexpr uint8_t kContainerVersion = 1;
constexpr uint8_t kContainerKdfPbkdf2Sha256 = 1;
constexpr uint8_t kContainerAeadChaCha20Poly1305 = 1;
constexpr size_t kContainerSaltSize = 16;
constexpr size_t kContainerHeaderSize = 8 + 1 + 1 + 1 + 1 + 4 + kContainerSaltSize +
                                        kAeadNonceSize + 4;  // = 48, the associated data
constexpr size_t kContainerIterationsOffset = 12;
constexpr size_t kContainerSaltOffset = 16;
constexpr size_t kContainerNonceOffset = 32;
constexpr size_t kContainerPayloadLengthOffset = 44;

constexpr size_t kPayloadX25519SecretOffset = 0;
constexpr size_t kPayloadX25519PublicOffset = 32;
constexpr size_t kPayloadEd25519SecretOffset = 64;
constexpr size_t kPayloadEd25519PublicOffset = 96;
constexpr size_t kPayloadIdentityLengthOffset = 128;
constexpr size_t kPayloadFixedSize = 130;
constexpr size_t kPayloadMaximumIdentity = 256;

// Iteration counts a container may carry; provisioning refuses fewer than the minimum. The
// derivation runs on every DevVerifyPin, before the tag can tell a wrong PIN, under the
// device's one lock: the maximum (50 times the default) bounds how long a container made
// elsewhere can hold the device, and provisioning refuses more as well.
constexpr uint32_t kMinimumPinIterations = 1000;
constexpr uint32_t kMaximumPinIterations = 10000000;
constexpr size_t kMaximumPinLength = 256;

constexpr size_t kMaximumContainerSize =
    kContainerHeaderSize + kPayloadFixedSize + kPayloadMaximumIdentity + kAeadTagSize;

// An enterprise's private keys and identity, in secure memory; empty until filled.
class EnterpriseKeys {
 public:
  // False when the identity is too long or secure memory is exhausted.
  bool Assign(const uint8_t x25519Secret[kX25519KeySize],
              const uint8_t x25519Public[kX25519KeySize],
              const uint8_t ed25519Secret[kEd25519KeySize],
              const uint8_t ed25519Public[kEd25519KeySize], std::span<const uint8_t> identity);
  // Takes an opened payload; false (and stays empty) when its inner lengths disagree.
  bool AdoptPayload(SecureBytes payload);

  bool empty() const { return payload_.size() == 0; }
  const uint8_t* x25519Secret() const { return payload_.data() + kPayloadX25519SecretOffset; }
  const uint8_t* x25519Public() const { return payload_.data() + kPayloadX25519PublicOffset; }
  const uint8_t* ed25519Secret() const { return payload_.data() + kPayloadEd25519SecretOffset; }
  const uint8_t* ed25519Public() const { return payload_.data() + kPayloadEd25519PublicOffset; }
  std::span<const uint8_t> identity() const;
  std::span<const uint8_t> payload() const { return {payload_.data(), payload_.size()}; }
  void Clear() { payload_.reset(); }

 private:
  SecureBytes payload_;
};

// Checks the layout of a container file (nothing secret is needed for that):
// IPK_OK or IPK_ERR_FILE_MALFORMED.
int32_t CheckContainer(std::span<const uint8_t> file);

// Reads the container file at `path` (ReadKeyFile) and checks its layout: IPK_OK with its
// bytes in `out`, or ReadKeyFile's codes and IPK_ERR_FILE_MALFORMED.
int32_t LoadContainerFile(const char* path, std::vector<uint8_t>& out);

// Opens a container checked by CheckContainer with `pin`: IPK_OK, IPK_ERR_WRONG_PIN (the
// tag does not match: wrong PIN or damaged file, which can't be told apart),
// IPK_ERR_FILE_MALFORMED or IPK_ERR_CRYPTO_FAILURE. `keys` is written only on success.
int32_t OpenContainer(std::span<const uint8_t> file, std::string_view pin, EnterpriseKeys& keys);

// Seals `keys` under `pin` with a fresh salt and nonce: IPK_OK, IPK_ERR_BAD_ARGUMENT (an
// empty or too long PIN, an iteration count out of range) or IPK_ERR_CRYPTO_FAILURE.
int32_t SealContainer(const EnterpriseKeys& keys, std::string_view pin, uint32_t iterations,
                      std::vector<uint8_t>& file);

}  // namespace ipk2qzt
