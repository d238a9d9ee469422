// Result codes of the development key device. Every operation that returns a code returns
// IPK_OK (0) for success and exactly one of these for a failure, so a logged number names
// the failure class. Usable from C and C++; the values are part of the device's contract
// and never change meaning.
#pragma once

enum Ipk2qztResult {
  IPK_OK = 0,
  IPK_ERR_BAD_ARGUMENT = 1,           // null pointer, length out of range, empty PIN...
  IPK_ERR_UNKNOWN_ALGORITHM = 2,      // Sym_*: algorithm name is not "AES-128-ECB"
  IPK_ERR_BAD_KEY_LENGTH = 3,         // Sym_*: keyLength is not 32
  IPK_ERR_OUTPUT_TOO_SMALL = 4,       // the in/out length is below what the result needs
  IPK_ERR_BAD_CIPHERTEXT_LENGTH = 5,  // Sym_Decrypt: not a non-zero multiple of 16
  IPK_ERR_BAD_PADDING = 6,            // Sym_Decrypt: the padding is not intact
  IPK_ERR_FILE_MISSING = 7,           // a key file can't be opened
  IPK_ERR_FILE_MALFORMED = 8,         // a key file does not follow its format
  IPK_ERR_FILE_SIGNATURE_BAD = 9,     // a public-key file's self-signature does not verify
  IPK_ERR_BUSY = 10,                  // DevOpen: a container is already open
  IPK_ERR_NOT_OPEN = 11,              // Dev*: no container is open
  IPK_ERR_WRONG_PIN = 12,             // DevVerifyPin: the PIN does not unlock the container
  IPK_ERR_NOT_UNLOCKED = 13,          // DevDecryptData/DevSignData before a correct PIN
  IPK_ERR_DECRYPTION_FAILED = 14,     // DevDecryptData: the key block is not for this container
  IPK_ERR_CRYPTO_FAILURE = 15,        // libgcrypt refused an operation or memory ran out
  IPK_ERR_SIGNATURE_BAD = 16,         // IPK_Verify_Data: the signature does not match
  IPK_ERR_BAD_SELECTOR = 17,          // DevOpen mode != 3, role != 2, keyIndex != 1
  IPK_ERR_FILE_UNREADABLE = 18,       // a key file is no regular file, or reading it failed
  IPK_ERR_BAD_KEY_BLOCK = 19,         // DevDecryptData: the block's length or version is wrong
};
