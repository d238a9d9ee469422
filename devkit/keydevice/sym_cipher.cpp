#include "sym_cipher.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gcrypt_handles.h"
#include "ipk2qzt_errors.h"
#include "secure_bytes.h"

namespace ipk2qzt {

namespace {

constexpr uint32_t kAesKeySize = 16;
constexpr uint8_t kIso7816Marker = 0x80;  // opens ISO/IEC 7816-4 padding

int32_t CheckCommon(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                    const uint8_t* key, uint32_t keyLength, const uint8_t* output,
                    const uint32_t* outputLength) {
  if (algorithm == nullptr) return IPK_ERR_BAD_ARGUMENT;
  if (std::strcmp(algorithm, key_device::kCipherName) != 0) return IPK_ERR_UNKNOWN_ALGORITHM;
  if (key == nullptr) return IPK_ERR_BAD_ARGUMENT;
  if (keyLength != kSymKeyLength) return IPK_ERR_BAD_KEY_LENGTH;
  if ((input == nullptr && inputLength != 0) || output == nullptr || outputLength == nullptr) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  return IPK_OK;
}

// An AES-128 handle in `mode` keyed with the first 16 bytes of the device key.
Cipher OpenAes(const uint8_t* key, int mode) {
  if (!EnsureCryptoReady()) return nullptr;
  gcry_cipher_hd_t raw = nullptr;
  if (gcry_cipher_open(&raw, GCRY_CIPHER_AES128, mode, GCRY_CIPHER_SECURE) != 0) {
    return nullptr;
  }
  Cipher cipher(raw);
  if (gcry_cipher_setkey(raw, key, kAesKeySize) != 0) return nullptr;
  return cipher;
}

// to[i] = a[i] ^ b[i] for `size` bytes, whole blocks, a block at a time (to may be a).
void XorBlocks(uint8_t* to, const uint8_t* a, const uint8_t* b, uint32_t size) {
  for (uint32_t i = 0; i < size; i += kAesBlockSize) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(x, y));
#else
    for (uint32_t j = i; j < i + kAesBlockSize; j += sizeof(uint64_t)) {
      uint64_t x = 0, y = 0;
      std::memcpy(&x, a + j, sizeof x);
      std::memcpy(&y, b + j, sizeof y);
      x ^= y;
      std::memcpy(to + j, &x, sizeof x);
    }
#endif
  }
}

// output[i] ^= previous[i - 16] for every i from 16 on: turns CBC's plaintext back into ECB's.
void XorPreviousBlocks(uint8_t* output, const uint8_t* previous, uint32_t size) {
  if (size > kAesBlockSize) {
    XorBlocks(output + kAesBlockSize, output + kAesBlockSize, previous, size - kAesBlockSize);
  }
}

// ECB decryption of whole blocks through the CBC handle `aes`. libgcrypt 1.10 decrypts ECB
// one block per call of its block function, while its CBC decryption runs many blocks at
// once (AES-NI, VAES): together with the xor below about twice as fast. CBC under a zero
// IV gives D(C[i]) ^ C[i-1] for block i (D(C[0]) for the first), so xoring C[i-1] back in
// gives D(C[i]), the ECB plaintext, exactly. Where `output` overlaps `input` the ciphertext
// is read from a copy of each stretch.
bool DecryptBlocks(gcry_cipher_hd_t aes, const uint8_t* input, uint32_t length, uint8_t* output) {
  static const uint8_t kZeroIv[kAesBlockSize] = {};
  const uintptr_t in = reinterpret_cast<uintptr_t>(input), out = reinterpret_cast<uintptr_t>(output);
  if (out + length <= in || in + length <= out) {
    if (gcry_cipher_setiv(aes, kZeroIv, kAesBlockSize) != 0 ||
        gcry_cipher_decrypt(aes, output, length, input, length) != 0) {
      return false;
    }
    XorPreviousBlocks(output, input, length);
    return true;
  }
  constexpr uint32_t kStretch = 16 * 1024;  // on the stack of whatever thread calls
  alignas(16) uint8_t copy[kStretch];       // ciphertext only
  for (uint32_t at = 0; at < length;) {
    const uint32_t size = std::min(length - at, kStretch);
    std::memcpy(copy, input + at, size);
    if (gcry_cipher_setiv(aes, kZeroIv, kAesBlockSize) != 0 ||
        gcry_cipher_decrypt(aes, output + at, size, copy, size) != 0) {
      return false;
    }
    XorPreviousBlocks(output + at, copy, size);
    at += size;
  }
  return true;
}

// ECB encryption of many whole blocks through libgcrypt's XTS mode. libgcrypt 1.10 encrypts
// ECB one block per call of its block function (the README gives the figures), while its
// XTS encryption runs several blocks at once. XTS under the key
// pair (K, K2) gives E_K(P[j] ^ T[j]) ^ T[j], where T[0] = E_K2(IV) and each T[j+1] is T[j]
// times x in GF(2^128): xoring T[j] in before and out after leaves E_K(P[j]), the ECB
// ciphertext, exactly. The data go in stretches that all start from the same IV, so one
// table of tweaks serves every stretch. The tweaks derive from the key: they live in
// secure memory.
class BulkEncryption {
 public:
  static constexpr uint32_t kStretch = 16 * 1024;
  // Fewer bytes than this go through the ECB handle alone: the setup would cost more.
  static constexpr uint32_t kSmallest = 4 * 1024;

  // Keys K with K2 = K with every bit flipped (XTS refuses equal halves).
  bool Open(const uint8_t* key) {
    if (!keys_.ok() || !tweaks_.ok()) return false;
    for (uint32_t i = 0; i < kAesKeySize; ++i) {
      keys_.data()[i] = key[i];
      keys_.data()[kAesKeySize + i] = static_cast<uint8_t>(~key[i]);
    }
    gcry_cipher_hd_t raw = nullptr;
    if (gcry_cipher_open(&raw, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_XTS, GCRY_CIPHER_SECURE) != 0) {
      return false;
    }
    xts_.reset(raw);
    if (gcry_cipher_setkey(raw, keys_.data(), 2 * kAesKeySize) != 0) return false;
    // T[0] = E_K2(0), then each next tweak by the doubling XTS uses (little-endian, 0x87).
    Cipher second = OpenAes(keys_.data() + kAesKeySize, GCRY_CIPHER_MODE_ECB);
    uint8_t* tweak = tweaks_.data();
    std::memset(tweak, 0, kAesBlockSize);
    if (!second || gcry_cipher_encrypt(second.get(), tweak, kAesBlockSize, nullptr, 0) != 0) {
      return false;
    }
    for (uint32_t at = kAesBlockSize; at < kStretch; at += kAesBlockSize) {
      const uint8_t* before = tweak + at - kAesBlockSize;
      uint8_t* next = tweak + at;
      for (uint32_t i = kAesBlockSize - 1; i > 0; --i) {
        next[i] = static_cast<uint8_t>((before[i] << 1) | (before[i - 1] >> 7));
      }
      const bool carry = (before[kAesBlockSize - 1] & 0x80) != 0;
      next[0] = static_cast<uint8_t>((before[0] << 1) ^ (carry ? 0x87 : 0));
    }
    return true;
  }

  // Encrypts `length` bytes (whole blocks) from `input` into `output`, which may be `input`.
  bool Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
    static const uint8_t kZeroIv[kAesBlockSize] = {};
    for (uint32_t at = 0; at < length;) {
      const uint32_t size = std::min(length - at, kStretch);
      XorBlocks(output + at, input + at, tweaks_.data(), size);
      if (gcry_cipher_setiv(xts_.get(), kZeroIv, kAesBlockSize) != 0 ||
          gcry_cipher_encrypt(xts_.get(), output + at, size, nullptr, 0) != 0) {
        return false;
      }
      XorBlocks(output + at, output + at, tweaks_.data(), size);
      at += size;
    }
    return true;
  }

 private:
  SecureBytes keys_{2 * kAesKeySize};
  SecureBytes tweaks_{kStretch};
  Cipher xts_;
};

// Fills the last block after its `tail` plaintext bytes (tail < 16).
void Pad(SymPadding padding, uint8_t* block, uint32_t tail) {
  if (padding == SymPadding::kIso7816) {
    block[tail] = kIso7816Marker;
    std::memset(block + tail + 1, 0, kAesBlockSize - tail - 1);
    return;
  }
  std::memset(block + tail, static_cast<int>(kAesBlockSize - tail), kAesBlockSize - tail);
}

// How many bytes of the decrypted last block are plaintext; nothing when its padding is
// not intact.
std::optional<uint32_t> PlainBytesInLastBlock(SymPadding padding, const uint8_t* block) {
  if (padding == SymPadding::kIso7816) {
    uint32_t marker = kAesBlockSize;
    while (marker > 0 && block[marker - 1] == 0) --marker;
    if (marker == 0 || block[marker - 1] != kIso7816Marker) return std::nullopt;
    return marker - 1;
  }
  const uint8_t pad = block[kAesBlockSize - 1];
  if (pad == 0 || pad > kAesBlockSize) return std::nullopt;
  uint8_t mismatch = 0;
  for (uint32_t i = kAesBlockSize - pad; i < kAesBlockSize; ++i) mismatch |= block[i] ^ pad;
  if (mismatch != 0) return std::nullopt;
  return kAesBlockSize - pad;
}

}  // namespace

int32_t SymEncrypt(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                   const uint8_t* key, uint32_t keyLength, uint8_t* output,
                   uint32_t* outputLength, SymPadding padding) {
  int32_t check = CheckCommon(algorithm, input, inputLength, key, keyLength, output, outputLength);
  if (check != IPK_OK) return check;
  const uint32_t whole = inputLength - inputLength % kAesBlockSize;
  const uint32_t tail = inputLength - whole;
  // 64-bit arithmetic: a length of 2^32 - 16 or more pads past what 32 bits can report.
  const uint64_t needed = static_cast<uint64_t>(whole) + kAesBlockSize;
  if (needed > UINT32_MAX) return IPK_ERR_BAD_ARGUMENT;
  if (*outputLength < needed) return IPK_ERR_OUTPUT_TOO_SMALL;

  Cipher aes = OpenAes(key, GCRY_CIPHER_MODE_ECB);
  if (!aes) return IPK_ERR_CRYPTO_FAILURE;
  // The last block is built before the whole blocks are written, so that encrypting in
  // place does not overwrite the tail it still needs.
  SecureBytes last(kAesBlockSize);
  if (!last.ok()) return IPK_ERR_CRYPTO_FAILURE;
  if (tail != 0) std::memcpy(last.data(), input + whole, tail);
  Pad(padding, last.data(), tail);
  if (whole >= BulkEncryption::kSmallest) {
    BulkEncryption bulk;
    if (!bulk.Open(key) || !bulk.Encrypt(input, whole, output)) return IPK_ERR_CRYPTO_FAILURE;
  } else if (whole != 0 && gcry_cipher_encrypt(aes.get(), output, whole, input, whole) != 0) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  if (gcry_cipher_encrypt(aes.get(), output + whole, kAesBlockSize, last.data(), kAesBlockSize) !=
      0) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  *outputLength = static_cast<uint32_t>(needed);
  return IPK_OK;
}

int32_t SymDecrypt(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                   const uint8_t* key, uint32_t keyLength, uint8_t* output,
                   uint32_t* outputLength, SymPadding padding) {
  int32_t check = CheckCommon(algorithm, input, inputLength, key, keyLength, output, outputLength);
  if (check != IPK_OK) return check;
  if (inputLength == 0 || inputLength % kAesBlockSize != 0) return IPK_ERR_BAD_CIPHERTEXT_LENGTH;

  Cipher aes = OpenAes(key, GCRY_CIPHER_MODE_CBC);
  if (!aes) return IPK_ERR_CRYPTO_FAILURE;
  // The last block first: its padding tells how much plaintext there is, and so whether
  // the output buffer is large enough, before anything is written to it.
  const uint32_t whole = inputLength - kAesBlockSize;
  SecureBytes last(kAesBlockSize);
  if (!last.ok()) return IPK_ERR_CRYPTO_FAILURE;
  if (!DecryptBlocks(aes.get(), input + whole, kAesBlockSize, last.data())) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  const std::optional<uint32_t> lastPlain = PlainBytesInLastBlock(padding, last.data());
  if (!lastPlain) return IPK_ERR_BAD_PADDING;
  const uint32_t produced = whole + *lastPlain;
  if (*outputLength < produced) return IPK_ERR_OUTPUT_TOO_SMALL;

  if (!DecryptBlocks(aes.get(), input, whole, output)) return IPK_ERR_CRYPTO_FAILURE;
  std::memcpy(output + whole, last.data(), *lastPlain);
  *outputLength = produced;
  return IPK_OK;
}

}  // namespace ipk2qzt
