// The ten exported operations of the development key device. Each checks its fault
// injection first (the cipher also its padding switch), then its arguments, then does its
// work; the open container lives in one process-wide state behind one mutex.
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "fault_injection.h"
#include "interfaces/key_device.h"
#include "ipk2qzt_errors.h"
#include "key_block.h"
#include "key_container.h"
#include "primitives.h"
#include "public_key_file.h"
#include "sym_cipher.h"

namespace ipk2qzt {
namespace {

struct DeviceState {
  std::mutex mutex;
  bool open = false;
  std::vector<uint8_t> container;  // the sealed file as read by DevOpen
  EnterpriseKeys keys;             // filled while unlocked
};

DeviceState& Device() {
  static DeviceState state;
  return state;
}

void CloseLocked(DeviceState& device) {
  device.keys.Clear();
  SecureWipe(device.container.data(), device.container.size());
  device.container.clear();
  device.open = false;
}

// The container's PIN is at most kMaximumPinLength bytes; a longer one can't match.
std::optional<std::string_view> BoundedPin(const char* pin) {
  size_t length = 0;
  while (length <= kMaximumPinLength && pin[length] != '\0') ++length;
  if (length > kMaximumPinLength) return std::nullopt;
  return std::string_view(pin, length);
}

// PKCS#7 unless a test has turned on the device's nonstandard padding.
SymPadding SelectedPadding() {
  return NonstandardPaddingRequested() ? SymPadding::kIso7816 : SymPadding::kPkcs7;
}

}  // namespace
}  // namespace ipk2qzt

using namespace ipk2qzt;

extern "C" {

int32_t TAVELIN_KEY_DEVICE_CALL Sym_Encrypt(const char* algorithm, const uint8_t* input,
                                            uint32_t inputLength, const uint8_t* key,
                                            uint32_t keyLength, uint8_t* output,
                                            uint32_t* outputLength) {
  if (auto fault = InjectedFault("Sym_Encrypt")) return *fault;
  PaceCipherCall();
  return SymEncrypt(algorithm, input, inputLength, key, keyLength, output, outputLength,
                    SelectedPadding());
}

int32_t TAVELIN_KEY_DEVICE_CALL Sym_Decrypt(const char* algorithm, const uint8_t* input,
                                            uint32_t inputLength, const uint8_t* key,
                                            uint32_t keyLength, uint8_t* output,
                                            uint32_t* outputLength) {
  if (auto fault = InjectedFault("Sym_Decrypt")) return *fault;
  PaceCipherCall();
  return SymDecrypt(algorithm, input, inputLength, key, keyLength, output, outputLength,
                    SelectedPadding());
}

void TAVELIN_KEY_DEVICE_CALL IPK_GetRandom(uint8_t* buffer, uint32_t length) {
  RandomBytes(buffer, length);
}

int32_t TAVELIN_KEY_DEVICE_CALL IPK_Encrypt_Data(const char* publicKeyFile,
                                                 const uint8_t* identity,
                                                 uint32_t identityLength, const uint8_t* data,
                                                 uint32_t dataLength, uint8_t* output,
                                                 uint32_t* outputLength) {
  if (auto fault = InjectedFault("IPK_Encrypt_Data")) return *fault;
  if (publicKeyFile == nullptr || (identity == nullptr && identityLength != 0) ||
      data == nullptr || output == nullptr || outputLength == nullptr) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  PublicKeyRecord recipient;
  int32_t loaded = LoadPublicKeyFile(publicKeyFile, recipient);
  if (loaded != IPK_OK) return loaded;
  return EncryptKeyBlock(recipient.x25519, {identity, identityLength}, {data, dataLength}, output,
                         outputLength);
}

int32_t TAVELIN_KEY_DEVICE_CALL IPK_Verify_Data(const char* publicKeyFile, const uint8_t* data,
                                                uint32_t dataLength, const uint8_t* signature,
                                                uint32_t signatureLength) {
  if (auto fault = InjectedFault("IPK_Verify_Data")) return *fault;
  if (publicKeyFile == nullptr || (data == nullptr && dataLength != 0) || signature == nullptr) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  PublicKeyRecord signer;
  int32_t loaded = LoadPublicKeyFile(publicKeyFile, signer);
  if (loaded != IPK_OK) return loaded;
  if (signatureLength != kEd25519SignatureSize ||
      !Ed25519Verify(signer.ed25519, {data, dataLength}, signature)) {
    return IPK_ERR_SIGNATURE_BAD;
  }
  return IPK_OK;
}

int32_t TAVELIN_KEY_DEVICE_CALL DevOpen(int32_t mode, const char* containerFile) {
  if (auto fault = InjectedFault("DevOpen")) return *fault;
  if (mode != key_device::kOpenMode) return IPK_ERR_BAD_SELECTOR;
  if (containerFile == nullptr) return IPK_ERR_BAD_ARGUMENT;
  DeviceState& device = Device();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (device.open) return IPK_ERR_BUSY;
  std::vector<uint8_t> bytes;
  const int32_t loaded = LoadContainerFile(containerFile, bytes);
  if (loaded != IPK_OK) return loaded;
  device.container = std::move(bytes);
  device.open = true;
  return IPK_OK;
}

int32_t TAVELIN_KEY_DEVICE_CALL DevVerifyPin(int32_t role, const char* pin, uint32_t* answer) {
  if (auto fault = InjectedFault("DevVerifyPin")) return *fault;
  if (role != key_device::kPinRole) return IPK_ERR_BAD_SELECTOR;
  if (pin == nullptr) return IPK_ERR_BAD_ARGUMENT;
  DeviceState& device = Device();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (!device.open) return IPK_ERR_NOT_OPEN;
  // A failed attempt locks a container that an earlier PIN had unlocked.
  device.keys.Clear();
  const std::optional<std::string_view> bounded = BoundedPin(pin);
  if (!bounded) return IPK_ERR_WRONG_PIN;
  EnterpriseKeys keys;
  int32_t opened = OpenContainer(device.container, *bounded, keys);
  if (opened != IPK_OK) return opened;
  device.keys = std::move(keys);
  return IPK_OK;
}

int32_t TAVELIN_KEY_DEVICE_CALL DevDecryptData(int32_t keyIndex, const uint8_t* block,
                                               uint32_t blockLength, uint8_t* output,
                                               uint32_t* outputLength) {
  if (auto fault = InjectedFault("DevDecryptData")) return *fault;
  if (keyIndex != key_device::kKeyIndex) return IPK_ERR_BAD_SELECTOR;
  if (block == nullptr || output == nullptr || outputLength == nullptr) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  DeviceState& device = Device();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (!device.open) return IPK_ERR_NOT_OPEN;
  if (device.keys.empty()) return IPK_ERR_NOT_UNLOCKED;
  return DecryptKeyBlock(device.keys, {block, blockLength}, output, outputLength);
}

int32_t TAVELIN_KEY_DEVICE_CALL DevSignData(int32_t keyIndex, const uint8_t* data,
                                            uint32_t dataLength, uint8_t* signature,
                                            uint32_t* signatureLength) {
  if (auto fault = InjectedFault("DevSignData")) return *fault;
  if (keyIndex != key_device::kKeyIndex) return IPK_ERR_BAD_SELECTOR;
  if ((data == nullptr && dataLength != 0) || signature == nullptr ||
      signatureLength == nullptr) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  DeviceState& device = Device();
  std::lock_guard<std::mutex> lock(device.mutex);
  if (!device.open) return IPK_ERR_NOT_OPEN;
  if (device.keys.empty()) return IPK_ERR_NOT_UNLOCKED;
  if (*signatureLength < kEd25519SignatureSize) return IPK_ERR_OUTPUT_TOO_SMALL;
  uint8_t produced[kEd25519SignatureSize];
  if (!Ed25519Sign(device.keys.ed25519Secret(), {data, dataLength}, produced)) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  std::memcpy(signature, produced, kEd25519SignatureSize);
  *signatureLength = kEd25519SignatureSize;
  return IPK_OK;
}

void TAVELIN_KEY_DEVICE_CALL DevClose(void) {
  DeviceState& device = Device();
  std::lock_guard<std::mutex> lock(device.mutex);
  CloseLocked(device);
}

}  // extern "C"
