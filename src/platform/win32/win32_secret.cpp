// Secrets protected with DPAPI for the local machine: any account of this machine can
// unprotect them (the library runs inside whatever service account the host uses), no
// other machine can, and no prompt is ever shown. So the file's owner is not checked: the
// account that installs the setting is seldom the one the host runs as.
#include <windows.h>
#include <wincrypt.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/host_services.h"
#include "platform/os_calls.h"
#include "platform/secrets.h"
#include "platform/secure_wipe.h"
#include "platform/target_writer.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {

using win32::AsWide;
using win32::RecordError;

namespace {

// Label stored with the protected blob; DPAPI checks nothing about it.
constexpr wchar_t kDescription[] = L"Tavelin key container PIN";

}  // namespace

std::string ProtectedSecretFileName(const char* name) { return std::string(name) + ".dat"; }

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OpenedSetting = std::unique_ptr<void, HandleCloser>;

// The handle CreateFile gave, owned; null when it gave none (the error recorded).
OpenedSetting Opened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    RecordError();
    return nullptr;
  }
  return OpenedSetting(handle);
}

SecretStatus Unprotect(OpenedSetting file, uint8_t* out, size_t capacity, size_t* length) {
  if (!file) return SecretStatus::kUnreadable;
  // A pipe or a device in the file's place (behind a link) is refused unread: a read of a
  // pipe waits for whoever holds its other end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return SecretStatus::kNotRegularFile;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) {
    RecordError();
    return SecretStatus::kUnreadable;
  }
  if (size.QuadPart > 64 * 1024) return SecretStatus::kUnreadable;
  const auto expected = static_cast<uint32_t>(size.QuadPart);
  std::vector<uint8_t> blob(expected);
  uint32_t got = 0;
  if (!os::ReadUpTo(reinterpret_cast<os::FileHandle>(file.get()), blob.data(), expected, &got)) {
    RecordError();
    return SecretStatus::kUnreadable;
  }
  if (got != expected) return SecretStatus::kUnreadable;

  DATA_BLOB in{expected, blob.data()}, plain{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &plain)) {
    RecordError();
    return SecretStatus::kUnreadable;
  }
  SecretStatus status = SecretStatus::kOk;
  if (plain.cbData > capacity) {
    status = SecretStatus::kTooLong;
  } else {
    memcpy(out, plain.pbData, plain.cbData);
    *length = plain.cbData;
  }
  SecureWipe(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  return status;
}

// What the attributes tell before the file is opened: missing, a folder, or worth opening.
std::optional<SecretStatus> RefusedByAttributes(DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return SecretStatus::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return SecretStatus::kNotRegularFile;
  return std::nullopt;
}

}  // namespace

SecretStatus ReadProtectedSecret(const std::string& path, uint8_t* out, size_t capacity,
                                 size_t* length) {
  if (auto refused = RefusedByAttributes(GetFileAttributesA(path.c_str()))) return *refused;
  return Unprotect(Opened(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
                   out, capacity, length);
}

SecretStatus ReadProtectedSecret(std::u16string_view path, uint8_t* out, size_t capacity,
                                 size_t* length) {
  const std::u16string terminated(path);
  if (auto refused = RefusedByAttributes(GetFileAttributesW(AsWide(terminated)))) {
    return *refused;
  }
  return Unprotect(Opened(CreateFileW(AsWide(terminated), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
                   out, capacity, length);
}

bool WriteProtectedSecret(std::u16string_view path, const uint8_t* secret, size_t length) {
  DATA_BLOB in{static_cast<DWORD>(length), const_cast<uint8_t*>(secret)}, blob{0, nullptr};
  if (!CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr,
                        CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &blob)) {
    return RecordError();
  }
  TargetWriter out = TargetWriter::Open(path, {});
  const bool ok = out.IsOpen() && out.Write(blob.pbData, blob.cbData) && out.Commit();
  LocalFree(blob.pbData);
  return ok;
}

bool WriteProtectedSecret(const std::string& path, const uint8_t* secret, size_t length) {
  return WriteProtectedSecret(AnsiToWide(path), secret, length);
}

}  // namespace tavelin::platform
