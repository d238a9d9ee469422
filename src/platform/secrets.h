// A small secret (the key container PIN) kept in a file as this platform protects such
// things. Windows: "<name>.dat", encrypted with DPAPI for the local machine. POSIX:
// "<name>", plain text that nobody but its owner may read or write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::platform {

// The file name of the secret `name`, as above.
std::string ProtectedSecretFileName(const char* name);

enum class SecretStatus {
  kOk,
  kMissing,         // no such file
  kUnreadable,      // the file could not be read or unprotected (see LastError())
  kNotRegularFile,  // a folder, pipe, device or socket is in the file's place (never waited on)
  kForeignOwner,    // POSIX: the file belongs to another user than the process's effective one
  kTooOpen,         // POSIX: others than the owner may read or write the file
  kTooLong,         // the secret is longer than the caller's buffer
};

// Reads the secret in the file at `path` into `out` (room for `capacity` bytes); on
// success *length bytes were stored. Every copy the call made on the way is wiped.
SecretStatus ReadProtectedSecret(const std::string& path, uint8_t* out, size_t capacity,
                                 size_t* length);
// The same with a UTF-16 path, for callers whose folders the ANSI code page may not carry.
SecretStatus ReadProtectedSecret(std::u16string_view path, uint8_t* out, size_t capacity,
                                 size_t* length);

}  // namespace tavelin::platform
