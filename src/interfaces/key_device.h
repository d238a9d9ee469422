// The key device library: the ten operations the system calls, as the library exports them.
// Plain C functions with the caller removing the arguments (cdecl); lengths are 32-bit;
// an in/out length holds the buffer size on entry and the bytes produced on return; paths
// are narrow, NUL-terminated, in the ANSI code page. Every operation but IPK_GetRandom and
// DevClose returns 0 for success and a library-specific error code otherwise.
//
// The system reaches the device only through this header; whether the deployed library or
// the development stand-in is behind it is decided when the program is linked.
#pragma once

#include <stdint.h>

// The C calling convention, the default for C functions with every compiler that builds
// the system; the macro names it at each declaration.
#define TAVELIN_KEY_DEVICE_CALL

#ifdef __cplusplus
extern "C" {
#endif

// Symmetric cipher. `algorithm` is key_device::kCipherName; `key` is 32 bytes of which
// AES-128 takes what it needs. The system passes an output size of inputLength + 100 for
// encryption and inputLength for decryption.
int32_t TAVELIN_KEY_DEVICE_CALL Sym_Encrypt(const char* algorithm, const uint8_t* input,
                                            uint32_t inputLength, const uint8_t* key,
                                            uint32_t keyLength, uint8_t* output,
                                            uint32_t* outputLength);
int32_t TAVELIN_KEY_DEVICE_CALL Sym_Decrypt(const char* algorithm, const uint8_t* input,
                                            uint32_t inputLength, const uint8_t* key,
                                            uint32_t keyLength, uint8_t* output,
                                            uint32_t* outputLength);

// Fills `buffer` with `length` strong random bytes.
void TAVELIN_KEY_DEVICE_CALL IPK_GetRandom(uint8_t* buffer, uint32_t length);

// Encrypts `data` to the enterprise of the public-key file, bound to `identity`.
// At most 200 bytes are produced.
int32_t TAVELIN_KEY_DEVICE_CALL IPK_Encrypt_Data(const char* publicKeyFile,
                                                 const uint8_t* identity,
                                                 uint32_t identityLength, const uint8_t* data,
                                                 uint32_t dataLength, uint8_t* output,
                                                 uint32_t* outputLength);

// 0 when `signature` is the public-key file's enterprise's signature of `data`.
int32_t TAVELIN_KEY_DEVICE_CALL IPK_Verify_Data(const char* publicKeyFile, const uint8_t* data,
                                                uint32_t dataLength, const uint8_t* signature,
                                                uint32_t signatureLength);

// Opens the key container file as the one open container of the process. `mode` is
// key_device::kOpenMode.
int32_t TAVELIN_KEY_DEVICE_CALL DevOpen(int32_t mode, const char* containerFile);

// Presents the container's PIN. `role` is key_device::kPinRole; `answer` is set to 0 by the
// caller beforehand.
int32_t TAVELIN_KEY_DEVICE_CALL DevVerifyPin(int32_t role, const char* pin, uint32_t* answer);

// Decrypts a key block with the open, unlocked container. `keyIndex` is
// key_device::kKeyIndex.
int32_t TAVELIN_KEY_DEVICE_CALL DevDecryptData(int32_t keyIndex, const uint8_t* block,
                                               uint32_t blockLength, uint8_t* output,
                                               uint32_t* outputLength);

// Signs `data` with the open, unlocked container. `keyIndex` is key_device::kKeyIndex.
int32_t TAVELIN_KEY_DEVICE_CALL DevSignData(int32_t keyIndex, const uint8_t* data,
                                            uint32_t dataLength, uint8_t* signature,
                                            uint32_t* signatureLength);

// Closes the open container, if any.
void TAVELIN_KEY_DEVICE_CALL DevClose(void);

#ifdef __cplusplus
}

// The arguments that never change, written once for the system and the development
// stand-in: the stand-in accepts these and refuses any other.
namespace key_device {

inline constexpr int32_t kOpenMode = 3;  // DevOpen: open the container to read its keys
inline constexpr int32_t kPinRole = 2;   // DevVerifyPin: the user's PIN
inline constexpr int32_t kKeyIndex = 1;  // DevDecryptData, DevSignData: the enterprise key

// Sym_Encrypt and Sym_Decrypt: the one cipher, and the block its padding fills.
inline constexpr char kCipherName[] = "AES-128-ECB";
inline constexpr uint32_t kCipherBlockSize = 16;

}  // namespace key_device
#endif
