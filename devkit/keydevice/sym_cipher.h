// The device's symmetric cipher: AES-128 in ECB mode with PKCS#7 padding, so n bytes of
// plaintext become 16 * (floor(n / 16) + 1) bytes and the result opens with any standard
// AES-128-ECB implementation using PKCS#7. A test switch of the device selects another
// padding of the same size instead (SymPadding::kIso7816).
#pragma once

#include <cstdint>

#include "interfaces/key_device.h"

namespace ipk2qzt {

constexpr uint32_t kSymKeyLength = 32;  // of which AES-128 takes the first 16 bytes
constexpr uint32_t kAesBlockSize = key_device::kCipherBlockSize;

// How the last block is filled. kPkcs7 is the device's cipher; kIso7816 (ISO/IEC 7816-4:
// one 0x80 byte, then zeros to the end of the block) exists only so that tests can meet a
// device whose output, though the same size, is not what standard AES-128-ECB gives.
enum class SymPadding { kPkcs7, kIso7816 };

// The Sym_Encrypt / Sym_Decrypt contracts: return an Ipk2qztResult; *outputLength holds the
// buffer size on entry and the bytes produced on success, and is left alone on failure.
// Nothing is written beyond the buffer size. Input and output may be the same buffer.
// Decryption checks every padding byte of `padding` and refuses anything else.
int32_t SymEncrypt(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                   const uint8_t* key, uint32_t keyLength, uint8_t* output,
                   uint32_t* outputLength, SymPadding padding = SymPadding::kPkcs7);
int32_t SymDecrypt(const char* algorithm, const uint8_t* input, uint32_t inputLength,
                   const uint8_t* key, uint32_t keyLength, uint8_t* output,
                   uint32_t* outputLength, SymPadding padding = SymPadding::kPkcs7);

}  // namespace ipk2qzt
