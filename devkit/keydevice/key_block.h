// A key block: data (the system's 32-byte file key) encrypted to one enterprise's X25519
// key and bound to an identity.
//
//   offset size  field
//        0    1  version, 1
//        1   32  ephemeral X25519 public key E
//       33   12  ChaCha20-Poly1305 nonce
//       45    n  ciphertext of the n data bytes
//     45+n   16  tag; bytes 0..44 are the associated data
//
// key = HKDF-SHA256(salt = E || recipient X25519 public key,
//                   ikm = X25519(ephemeral secret, recipient public key),
//                   info = "ipk2qzt key block v1" || identity bytes), 32 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "key_container.h"
#include "primitives.h"

namespace ipk2qzt {

constexpr uint8_t kKeyBlockVersion = 1;
constexpr size_t kKeyBlockHeaderSize = 1 + kX25519KeySize + kAeadNonceSize;  // = 45
constexpr size_t kKeyBlockOverhead = kKeyBlockHeaderSize + kAeadTagSize;     // = 61
constexpr size_t kMaximumKeyBlockSize = 200;  // what the system reserves for one block
constexpr size_t kMaximumKeyBlockData = kMaximumKeyBlockSize - kKeyBlockOverhead;  // = 139
constexpr char kKeyBlockLabel[] = "ipk2qzt key block v1";

// IPK_OK, IPK_ERR_BAD_ARGUMENT (no data, more than kMaximumKeyBlockData bytes, an identity
// over 256 bytes), IPK_ERR_OUTPUT_TOO_SMALL or IPK_ERR_CRYPTO_FAILURE (also for a recipient
// key of low order). *outputLength: buffer size on entry, block size on success.
int32_t EncryptKeyBlock(const uint8_t recipient[kX25519KeySize],
                        std::span<const uint8_t> identity, std::span<const uint8_t> data,
                        uint8_t* output, uint32_t* outputLength);

// IPK_OK, IPK_ERR_BAD_KEY_BLOCK (length or version), IPK_ERR_DECRYPTION_FAILED (another
// enterprise's block, another identity, damage), IPK_ERR_OUTPUT_TOO_SMALL (a genuine block
// whose data does not fit) or IPK_ERR_CRYPTO_FAILURE. Output is written only on success.
int32_t DecryptKeyBlock(const EnterpriseKeys& keys, std::span<const uint8_t> block,
                        uint8_t* output, uint32_t* outputLength);

}  // namespace ipk2qzt
