#include "primitives.h"

#include <gcrypt.h>

#include <cstring>
#include <memory>

#include "gcrypt_handles.h"
#include "secure_bytes.h"
#include "system_random.h"

namespace ipk2qzt {

namespace {

bool Hmac(std::span<const uint8_t> key, std::span<const uint8_t> a, std::span<const uint8_t> b,
          uint8_t out[32]) {
  gcry_mac_hd_t raw = nullptr;
  if (gcry_mac_open(&raw, GCRY_MAC_HMAC_SHA256, GCRY_MAC_FLAG_SECURE, nullptr) != 0) {
    return false;
  }
  Mac mac(raw);
  // HMAC accepts an empty key; libgcrypt wants a non-null pointer for it.
  static const uint8_t kNoKey[1] = {0};
  if (gcry_mac_setkey(raw, key.empty() ? kNoKey : key.data(), key.size()) != 0) return false;
  if (!a.empty() && gcry_mac_write(raw, a.data(), a.size()) != 0) return false;
  if (!b.empty() && gcry_mac_write(raw, b.data(), b.size()) != 0) return false;
  size_t length = 32;
  return gcry_mac_read(raw, out, &length) == 0 && length == 32;
}

Cipher OpenAead(const uint8_t key[kAeadKeySize], const uint8_t nonce[kAeadNonceSize],
                std::span<const uint8_t> aad) {
  gcry_cipher_hd_t raw = nullptr;
  if (gcry_cipher_open(&raw, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305,
                       GCRY_CIPHER_SECURE) != 0) {
    return nullptr;
  }
  Cipher cipher(raw);
  if (gcry_cipher_setkey(raw, key, kAeadKeySize) != 0) return nullptr;
  if (gcry_cipher_setiv(raw, nonce, kAeadNonceSize) != 0) return nullptr;
  if (!aad.empty() && gcry_cipher_authenticate(raw, aad.data(), aad.size()) != 0) return nullptr;
  return cipher;
}

// libgcrypt's X25519 leaves the secret scalar (byte-reversed) in its stack frames, between
// 4 and 8 KiB below its caller's on the development machine (the secret-memory test finds
// it there), where a host's later calls need not overwrite it: twice that is wiped below
// the caller's frame once the secret's work is done.
[[gnu::noinline]] void WipeStackBelow() {
  uint8_t area[16384];
  SecureWipe(area, sizeof area);
}

}  // namespace

void RandomBytes(uint8_t* out, size_t size) {
  if (out == nullptr || size == 0) return;
  if (SystemRandomBytes(out, size) || !EnsureCryptoReady()) return;
  gcry_randomize(out, size, GCRY_STRONG_RANDOM);
}

bool X25519Public(const uint8_t secret[kX25519KeySize], uint8_t publicKey[kX25519KeySize]) {
  if (!EnsureCryptoReady()) return false;
  const bool multiplied = gcry_ecc_mul_point(GCRY_ECC_CURVE25519, publicKey, secret, nullptr) == 0;
  WipeStackBelow();
  return multiplied;
}

bool X25519Shared(const uint8_t secret[kX25519KeySize], const uint8_t peer[kX25519KeySize],
                  uint8_t shared[kX25519KeySize]) {
  if (!EnsureCryptoReady()) return false;
  SecureBytes result(kX25519KeySize);
  if (!result.ok()) return false;
  const bool multiplied =
      gcry_ecc_mul_point(GCRY_ECC_CURVE25519, result.data(), secret, peer) == 0;
  WipeStackBelow();
  if (!multiplied) return false;
  uint8_t any = 0;
  for (size_t i = 0; i < kX25519KeySize; ++i) any |= result.data()[i];
  if (any == 0) return false;
  std::memcpy(shared, result.data(), kX25519KeySize);
  return true;
}

bool HkdfSha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm,
                std::span<const uint8_t> info, std::span<uint8_t> out) {
  if (!EnsureCryptoReady() || out.size() > 255 * 32) return false;
  SecureBytes prk(32);
  SecureBytes block(32 + 1);  // T(i) followed by the counter byte
  SecureBytes okm(out.size());
  if (!prk.ok() || !block.ok() || !okm.ok()) return false;
  // RFC 5869: an absent salt is a string of HashLen zeros, which HMAC treats as no key.
  if (!Hmac(salt, ikm, {}, prk.data())) return false;
  size_t previous = 0;
  for (size_t done = 0, counter = 1; done < out.size(); ++counter) {
    uint8_t counterByte = static_cast<uint8_t>(counter);
    // T(i) = HMAC(PRK, T(i-1) || info || i)
    SecureBytes input(previous + info.size() + 1);
    if (!input.ok()) return false;
    if (previous != 0) std::memcpy(input.data(), block.data(), previous);
    if (!info.empty()) std::memcpy(input.data() + previous, info.data(), info.size());
    input.data()[previous + info.size()] = counterByte;
    if (!Hmac({prk.data(), 32}, {input.data(), input.size()}, {}, block.data())) return false;
    previous = 32;
    size_t take = out.size() - done < 32 ? out.size() - done : 32;
    std::memcpy(okm.data() + done, block.data(), take);
    done += take;
  }
  if (!out.empty()) std::memcpy(out.data(), okm.data(), out.size());
  return true;
}

bool Pbkdf2Sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                  uint32_t iterations, std::span<uint8_t> out) {
  if (!EnsureCryptoReady() || iterations == 0 || out.empty()) return false;
  static const uint8_t kEmpty[1] = {0};
  return gcry_kdf_derive(password.empty() ? kEmpty : password.data(), password.size(),
                         GCRY_KDF_PBKDF2, GCRY_MD_SHA256, salt.data(), salt.size(), iterations,
                         out.size(), out.data()) == 0;
}

bool AeadSeal(const uint8_t key[kAeadKeySize], const uint8_t nonce[kAeadNonceSize],
              std::span<const uint8_t> aad, std::span<const uint8_t> plain, uint8_t* cipher,
              uint8_t tag[kAeadTagSize]) {
  if (!EnsureCryptoReady()) return false;
  Cipher h = OpenAead(key, nonce, aad);
  if (!h) return false;
  if (!plain.empty() &&
      gcry_cipher_encrypt(h.get(), cipher, plain.size(), plain.data(), plain.size()) != 0) {
    return false;
  }
  return gcry_cipher_gettag(h.get(), tag, kAeadTagSize) == 0;
}

bool AeadOpen(const uint8_t key[kAeadKeySize], const uint8_t nonce[kAeadNonceSize],
              std::span<const uint8_t> aad, std::span<const uint8_t> cipher,
              const uint8_t tag[kAeadTagSize], uint8_t* plain) {
  if (!EnsureCryptoReady()) return false;
  Cipher h = OpenAead(key, nonce, aad);
  if (!h) return false;
  SecureBytes staged(cipher.size());
  if (!staged.ok()) return false;
  if (!cipher.empty() && gcry_cipher_decrypt(h.get(), staged.data(), staged.size(),
                                             cipher.data(), cipher.size()) != 0) {
    return false;
  }
  if (gcry_cipher_checktag(h.get(), tag, kAeadTagSize) != 0) return false;
  if (!cipher.empty()) std::memcpy(plain, staged.data(), staged.size());
  return true;
}

}  // namespace ipk2qzt
