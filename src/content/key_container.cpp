/*
 * Carries out one key-device operation per call: recovering a file key or signing a fingerprint.
 * Both entry points follow the same path: the PIN is read into a local buffer, a DeviceSession
 * takes the process-wide lock, OpenAndUnlock opens the container and presents the PIN, and one
 * device call does the work. Every failure returns false at once and leaves the cleanup to
 * destructors. The session is declared after the PIN, so the container is closed and the lock
 * released before the PIN's buffer goes.
 */
#include "content/key_container.h"

#include "interfaces/key_device.h"
#include "log/log_texts.h"
#include "platform/errors.h"
#include "platform/secrets.h"
#include "platform/secure_wipe.h"
#include "platform/threads.h"

namespace tavelin {
namespace {

// The device's single container is used by one call at a time.
platform::Monitor& DeviceSessionLock() {
  // Built on the first call and shared by every session afterwards; a lock per session would
  // exclude nobody.
  static platform::Monitor lock;
  return lock;
}

// An open container, closed when the session ends, whatever the path.
class DeviceSession {
 public:
  DeviceSession() : guard_(DeviceSessionLock()) {}
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;
  ~DeviceSession() {
    // The destructor's body runs before guard_ is destroyed, so the close still happens under the
    // lock.
    if (open_) DevClose();
  }

  int32_t Open(const std::string& containerPath) {
    const int32_t r = DevOpen(key_device::kOpenMode, containerPath.c_str());
    // Only a zero code counts as open, so a refused open is not followed by a close.
    open_ = r == 0;
    return r;
  }

 private:
  platform::Monitor::Held guard_;
  bool open_ = false;
};

// The PIN as the device takes it: NUL-terminated in a zero-filled buffer of 17 bytes.
struct Pin {
  SecretBytes<kPinMaxLength + 1> text;
};

bool ReadPinSetting(const std::string& moduleDirectory, Pin* pin) {
  size_t length = 0;
  // The read may fill at most kPinMaxLength bytes: a PIN of 16 takes indexes 0 to 15, and index 16
  // keeps the zero that ends the string.
  const platform::SecretStatus status = platform::ReadProtectedSecret(
      PinSettingPath(moduleDirectory), pin->text.bytes, kPinMaxLength, &length);
  switch (status) {
    case platform::SecretStatus::kOk:
      return true;
    case platform::SecretStatus::kMissing:
      Log(log_text::kPinSettingMissing);
      return false;
    case platform::SecretStatus::kUnreadable:
      Log(log_text::kPinSettingUnreadable, platform::LastError());
      return false;
    case platform::SecretStatus::kNotRegularFile:
      Log(log_text::kPinSettingNotRegularFile);
      return false;
    case platform::SecretStatus::kForeignOwner:
      Log(log_text::kPinSettingForeignOwner);
      return false;
    case platform::SecretStatus::kTooOpen:
      Log(log_text::kPinSettingTooOpen);
      return false;
    case platform::SecretStatus::kTooLong:
      Log(log_text::kPinSettingTooLong);
      return false;
  }
  // Reached only by a status outside the cases above, which counts as having no PIN.
  return false;
}

// Opens the profile's container and presents the PIN; logs the device's code on failure.
bool OpenAndUnlock(DeviceSession& session, const CertProfile& profile, const Pin& pin) {
  int32_t r = session.Open(profile.vkdPath);
  if (r != 0) {
    Log(log_text::kKeyDeviceRefused, r);
    return false;
  }
  uint32_t answer = 0;
  r = DevVerifyPin(key_device::kPinRole, reinterpret_cast<const char*>(pin.text.bytes), &answer);
  if (r != 0) {
    Log(log_text::kKeyDeviceRefused, r);
    // The container is still open here; the caller's session closes it on return.
    return false;
  }
  return true;
}

}  // namespace

bool DecryptKeyBlock(const std::string& moduleDirectory, const CertProfile& profile,
                     const uint8_t* keyBlock, uint32_t keyBlockLength,
                     uint8_t fileKey[kFileKeySize]) {
  Pin pin;
  // Read before the session exists, so a missing or refused setting neither waits for the lock nor
  // touches the device.
  if (!ReadPinSetting(moduleDirectory, &pin)) return false;
  DeviceSession session;
  if (!OpenAndUnlock(session, profile, pin)) return false;

  // The device may report more than the key; the file key is always the first 32 bytes.
  SecretBytes<256> output;
  uint32_t outputLength = kFileKeySize;
  const int32_t r = DevDecryptData(key_device::kKeyIndex, keyBlock, keyBlockLength, output.bytes,
                                   &outputLength);
  if (r != 0) {
    Log(log_text::kKeyDeviceRefused, r);
    return false;
  }
  // The only write to fileKey, so after any failure it still holds what the caller put there.
  std::memcpy(fileKey, output.bytes, kFileKeySize);
  return true;
}

bool SignDigest(const std::string& moduleDirectory, const CertProfile& profile,
                const uint8_t fingerprint[32], uint8_t* signature, uint32_t* signatureLength) {
  Pin pin;
  if (!ReadPinSetting(moduleDirectory, &pin)) return false;
  DeviceSession session;
  if (!OpenAndUnlock(session, profile, pin)) return false;

  // Kept because the device call overwrites *signatureLength with its own count.
  const uint32_t capacity = *signatureLength;
  const int32_t r = DevSignData(key_device::kKeyIndex, fingerprint, 32, signature, signatureLength);
  if (r != 0) {
    Log(log_text::kKeyDeviceRefused, r);
    return false;
  }
  // A reported length above the buffer's size is a failure even though the device returned zero:
  // with a capacity of 128, 128 passes and 129 does not. This path logs nothing.
  return *signatureLength <= capacity;
}

}  // namespace tavelin
