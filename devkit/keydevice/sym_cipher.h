// The device's symmetric cipher: AES-128 in ECB mode with PKCS#7 padding, so n bytes of
// plaintext become 16 * (floor(n / 16) + 1) bytes and the result opens with any standard
// AES-128-ECB implementation using PKCS#7.
#pragma once

#include <cstdint>

namespace ipk2qzt {

constexpr char kSymAlgorithm[] = "AES-128-ECB";
constexpr uint32_t kSymKeyLength = 32;  // of which AES-128 takes the first 16 bytes
constexpr uint32_t kAesBlockSize = 16;

// The Sym_Encrypt / Sym_Decrypt contracts: return an Ipk2qztResult; *outputLength holds the
// buffer size on entry and the bytes produced on success, and is left alone on failure.
// Nothing is written beyond the buffer size. Input and output may be the same buffer.
int32_t SymEncrypt(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                   const uint8_t* key, uint32_t keyLength, uint8_t* output,
                   uint32_t* outputLength);
int32_t SymDecrypt(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                   const uint8_t* key, uint32_t keyLength, uint8_t* output,
                   uint32_t* outputLength);

}  // namespace ipk2qzt
