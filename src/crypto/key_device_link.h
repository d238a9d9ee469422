// The questions a host program may ask an installation's key device before any operation
// runs, with the calls and fixed arguments (interfaces/key_device.h) the operations use.
// The system calls the device it is linked with; a host program loads the installation's
// device library by path and hands its exports over as a table, so the device it asks is
// the one the system would use, whichever device that is.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/key_device.h"

namespace tavelin::crypto {

// The most bytes a key block may take (the device's own promise, held by sealing).
inline constexpr uint32_t kKeyBlockCapacity = 200;

// The calls the questions below take, as a loaded library's exports.
struct KeyDeviceCalls {
  decltype(&IPK_Encrypt_Data) encryptData = nullptr;
  decltype(&IPK_Verify_Data) verifyData = nullptr;
  decltype(&DevOpen) open = nullptr;
  decltype(&DevVerifyPin) verifyPin = nullptr;
  decltype(&DevSignData) signData = nullptr;
  decltype(&DevClose) close = nullptr;
};

// The exports' names, in the table's order.
inline constexpr const char* kKeyDeviceCallNames[6] = {
    "IPK_Encrypt_Data", "IPK_Verify_Data", "DevOpen", "DevVerifyPin", "DevSignData", "DevClose"};

// A device's answer: 0 when it did what was asked, else its own code. `tooLong` is set
// when it said 0 but produced more than the room it was promised.
struct DeviceAnswer {
  int32_t code = 0;
  bool tooLong = false;
  bool Ok() const { return code == 0 && !tooLong; }
};

// Encrypts a trial file key to the enterprise of the public-key file, bound to `identity`,
// as sealing encrypts a real one. No key leaves the call.
DeviceAnswer AskKeyBlock(const KeyDeviceCalls& device, const std::string& publicKeyFile,
                         const uint8_t* identity, uint32_t identityLength);

// Opens the key container file and closes it again; no PIN is presented.
DeviceAnswer AskOpen(const KeyDeviceCalls& device, const std::string& containerFile);

// Whether the key container, unlocked with `pin` (NUL-terminated), signs for the
// public-key file: it signs a fixed probe, and the device verifies that signature against
// the file, as import decryption verifies a real one. The answer names the step that
// failed.
struct PairingAnswer {
  enum class Step { kNone, kOpen, kPin, kSign, kVerify };
  Step failed = Step::kNone;
  DeviceAnswer answer;
  bool Ok() const { return failed == Step::kNone; }
};
PairingAnswer AskPairing(const KeyDeviceCalls& device, const std::string& containerFile,
                         const char* pin, const std::string& publicKeyFile);

}  // namespace tavelin::crypto
