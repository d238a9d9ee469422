#include "key_device_codes.h"

#include <algorithm>

namespace tavelin::cli {
namespace {

// The development device's header, code by code, with its comment for each.
constexpr KeyDeviceCode kCodes[] = {
    {0, "IPK_OK", ""},
    {1, "IPK_ERR_BAD_ARGUMENT", "null pointer, length out of range, empty PIN..."},
    {2, "IPK_ERR_UNKNOWN_ALGORITHM", "Sym_*: algorithm name is not \"AES-128-ECB\""},
    {3, "IPK_ERR_BAD_KEY_LENGTH", "Sym_*: keyLength is not 32"},
    {4, "IPK_ERR_OUTPUT_TOO_SMALL", "the in/out length is below what the result needs"},
    {5, "IPK_ERR_BAD_CIPHERTEXT_LENGTH", "Sym_Decrypt: not a non-zero multiple of 16"},
    {6, "IPK_ERR_BAD_PADDING", "Sym_Decrypt: the padding is not intact"},
    {7, "IPK_ERR_FILE_MISSING", "a key file can't be opened"},
    {8, "IPK_ERR_FILE_MALFORMED", "a key file does not follow its format"},
    {9, "IPK_ERR_FILE_SIGNATURE_BAD", "a public-key file's self-signature does not verify"},
    {10, "IPK_ERR_BUSY", "DevOpen: a container is already open"},
    {11, "IPK_ERR_NOT_OPEN", "Dev*: no container is open"},
    {12, "IPK_ERR_WRONG_PIN", "DevVerifyPin: the PIN does not unlock the container"},
    {13, "IPK_ERR_NOT_UNLOCKED", "DevDecryptData/DevSignData before a correct PIN"},
    {14, "IPK_ERR_DECRYPTION_FAILED", "DevDecryptData: the key block is not for this container"},
    {15, "IPK_ERR_CRYPTO_FAILURE", "libgcrypt refused an operation or memory ran out"},
    {16, "IPK_ERR_SIGNATURE_BAD", "IPK_Verify_Data: the signature does not match"},
    {17, "IPK_ERR_BAD_SELECTOR", "DevOpen mode != 3, role != 2, keyIndex != 1"},
    {18, "IPK_ERR_FILE_UNREADABLE", "a key file is no regular file, or reading it failed"},
    {19, "IPK_ERR_BAD_KEY_BLOCK", "DevDecryptData: the block's length or version is wrong"},
};

}  // namespace

std::span<const KeyDeviceCode> KeyDeviceCodes() { return kCodes; }

const KeyDeviceCode* FindKeyDeviceCode(int64_t code) {
  const auto found =
      std::find_if(std::begin(kCodes), std::end(kCodes),
                   [code](const KeyDeviceCode& entry) { return entry.code == code; });
  return found == std::end(kCodes) ? nullptr : &*found;
}

}  // namespace tavelin::cli
