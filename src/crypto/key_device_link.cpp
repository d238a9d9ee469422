#include "crypto/key_device_link.h"

namespace tavelin::crypto {
namespace {

// What the questions hand the device: a fixed trial key and a fixed probe, so that a
// question never touches user data or a real file key.
constexpr uint8_t kTrialKey[32] = {0x54, 0x72, 0x69, 0x61, 0x6C, 0x20, 0x66, 0x69,
                                   0x6C, 0x65, 0x20, 0x6B, 0x65, 0x79, 0x2E, 0x2E,
                                   0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
                                   0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E};
constexpr uint8_t kSigningProbe[32] = {0x53, 0x69, 0x67, 0x6E, 0x69, 0x6E, 0x67, 0x20,
                                       0x70, 0x72, 0x6F, 0x62, 0x65, 0x2E, 0x2E, 0x2E,
                                       0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
                                       0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E};

// A signature's room: a record describes at most 255 bytes.
constexpr uint32_t kSignatureCapacity = 255;

}  // namespace

DeviceAnswer AskKeyBlock(const KeyDeviceCalls& device, const std::string& publicKeyFile,
                         const uint8_t* identity, uint32_t identityLength) {
  // Room beyond the promise, so that a device that breaks it is caught, not overrun.
  uint8_t block[4 * kKeyBlockCapacity] = {};
  uint32_t length = kKeyBlockCapacity;
  DeviceAnswer answer;
  answer.code = device.encryptData(publicKeyFile.c_str(), identity, identityLength, kTrialKey,
                                   sizeof kTrialKey, block, &length);
  answer.tooLong = answer.code == 0 && length > kKeyBlockCapacity;
  return answer;
}

DeviceAnswer AskOpen(const KeyDeviceCalls& device, const std::string& containerFile) {
  DeviceAnswer answer;
  answer.code = device.open(key_device::kOpenMode, containerFile.c_str());
  if (answer.code == 0) device.close();
  return answer;
}

PairingAnswer AskPairing(const KeyDeviceCalls& device, const std::string& containerFile,
                         const char* pin, const std::string& publicKeyFile) {
  PairingAnswer pairing;
  pairing.answer.code = device.open(key_device::kOpenMode, containerFile.c_str());
  if (pairing.answer.code != 0) {
    pairing.failed = PairingAnswer::Step::kOpen;
    return pairing;
  }
  uint8_t signature[4 * kSignatureCapacity] = {};
  uint32_t length = kSignatureCapacity;
  uint32_t unlocked = 0;
  pairing.answer.code = device.verifyPin(key_device::kPinRole, pin, &unlocked);
  if (pairing.answer.code != 0) {
    pairing.failed = PairingAnswer::Step::kPin;
  } else {
    pairing.answer.code = device.signData(key_device::kKeyIndex, kSigningProbe,
                                          sizeof kSigningProbe, signature, &length);
    pairing.answer.tooLong = pairing.answer.code == 0 && length > kSignatureCapacity;
    if (!pairing.answer.Ok()) pairing.failed = PairingAnswer::Step::kSign;
  }
  device.close();
  if (pairing.failed != PairingAnswer::Step::kNone) return pairing;
  pairing.answer.code = device.verifyData(publicKeyFile.c_str(), kSigningProbe,
                                          sizeof kSigningProbe, signature, length);
  if (pairing.answer.code != 0) pairing.failed = PairingAnswer::Step::kVerify;
  return pairing;
}

}  // namespace tavelin::crypto
