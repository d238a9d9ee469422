#include "key_block.h"

#include <cstring>
#include <vector>

#include "ipk2qzt_errors.h"
#include "secure_bytes.h"

namespace ipk2qzt {

namespace {

bool BlockKey(const uint8_t ephemeralPublic[kX25519KeySize],
              const uint8_t recipientPublic[kX25519KeySize], const uint8_t shared[kX25519KeySize],
              std::span<const uint8_t> identity, SecureBytes& key) {
  uint8_t salt[2 * kX25519KeySize];
  std::memcpy(salt, ephemeralPublic, kX25519KeySize);
  std::memcpy(salt + kX25519KeySize, recipientPublic, kX25519KeySize);
  std::vector<uint8_t> info(kKeyBlockLabel, kKeyBlockLabel + sizeof kKeyBlockLabel - 1);
  info.insert(info.end(), identity.begin(), identity.end());
  key = SecureBytes(kAeadKeySize);
  return key.ok() && HkdfSha256(salt, {shared, kX25519KeySize}, info, {key.data(), key.size()});
}

}  // namespace

int32_t EncryptKeyBlock(const uint8_t recipient[kX25519KeySize],
                        std::span<const uint8_t> identity, std::span<const uint8_t> data,
                        uint8_t* output, uint32_t* outputLength) {
  if (data.empty() || data.size() > kMaximumKeyBlockData ||
      identity.size() > kPayloadMaximumIdentity || output == nullptr || outputLength == nullptr) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  const size_t size = kKeyBlockOverhead + data.size();
  if (*outputLength < size) return IPK_ERR_OUTPUT_TOO_SMALL;

  SecureBytes ephemeral(kX25519KeySize);
  SecureBytes shared(kX25519KeySize);
  if (!ephemeral.ok() || !shared.ok()) return IPK_ERR_CRYPTO_FAILURE;
  RandomBytes(ephemeral.data(), kX25519KeySize);
  uint8_t block[kMaximumKeyBlockSize];
  block[0] = kKeyBlockVersion;
  uint8_t* ephemeralPublic = block + 1;
  uint8_t* nonce = block + 1 + kX25519KeySize;
  if (!X25519Public(ephemeral.data(), ephemeralPublic) ||
      !X25519Shared(ephemeral.data(), recipient, shared.data())) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  RandomBytes(nonce, kAeadNonceSize);
  SecureBytes key;
  if (!BlockKey(ephemeralPublic, recipient, shared.data(), identity, key) ||
      !AeadSeal(key.data(), nonce, {block, kKeyBlockHeaderSize}, data,
                block + kKeyBlockHeaderSize, block + kKeyBlockHeaderSize + data.size())) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  std::memcpy(output, block, size);
  *outputLength = static_cast<uint32_t>(size);
  return IPK_OK;
}

int32_t DecryptKeyBlock(const EnterpriseKeys& keys, std::span<const uint8_t> block,
                        uint8_t* output, uint32_t* outputLength) {
  if (keys.empty()) return IPK_ERR_CRYPTO_FAILURE;
  if (block.size() <= kKeyBlockOverhead || block.size() > kMaximumKeyBlockSize ||
      block[0] != kKeyBlockVersion) {
    return IPK_ERR_BAD_KEY_BLOCK;
  }
  const size_t size = block.size() - kKeyBlockOverhead;

  const uint8_t* ephemeralPublic = block.data() + 1;
  const uint8_t* nonce = block.data() + 1 + kX25519KeySize;
  SecureBytes shared(kX25519KeySize);
  if (!shared.ok()) return IPK_ERR_CRYPTO_FAILURE;
  // A low-order ephemeral key can only come from a forged block.
  if (!X25519Shared(keys.x25519Secret(), ephemeralPublic, shared.data())) {
    return IPK_ERR_DECRYPTION_FAILED;
  }
  SecureBytes key;
  if (!BlockKey(ephemeralPublic, keys.x25519Public(), shared.data(), keys.identity(), key)) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  // Opened before the output size is judged, so that a damaged block reports damage.
  SecureBytes plain(size);
  if (!plain.ok()) return IPK_ERR_CRYPTO_FAILURE;
  if (!AeadOpen(key.data(), nonce, block.first(kKeyBlockHeaderSize),
                block.subspan(kKeyBlockHeaderSize, size),
                block.data() + kKeyBlockHeaderSize + size, plain.data())) {
    return IPK_ERR_DECRYPTION_FAILED;
  }
  if (*outputLength < size) return IPK_ERR_OUTPUT_TOO_SMALL;
  std::memcpy(output, plain.data(), size);
  *outputLength = static_cast<uint32_t>(size);
  return IPK_OK;
}

}  // namespace ipk2qzt
