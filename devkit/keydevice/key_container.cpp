#include "key_container.h"

#include <cstring>
#include <utility>

#include "ipk2qzt_errors.h"
#include "key_file_io.h"

namespace ipk2qzt {

namespace {

void PutUint16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void PutUint32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetUint16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }

uint32_t GetUint32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

bool DeriveKey(std::string_view pin, const uint8_t* salt, uint32_t iterations, SecureBytes& key) {
  key = SecureBytes(kAeadKeySize);
  if (!key.ok()) return false;
  return Pbkdf2Sha256({reinterpret_cast<const uint8_t*>(pin.data()), pin.size()},
                      {salt, kContainerSaltSize}, iterations, {key.data(), key.size()});
}

}  // namespace

bool EnterpriseKeys::Assign(const uint8_t x25519Secret[kX25519KeySize],
                            const uint8_t x25519Public[kX25519KeySize],
                            const uint8_t ed25519Secret[kEd25519KeySize],
                            const uint8_t ed25519Public[kEd25519KeySize],
                            std::span<const uint8_t> identity) {
  if (identity.size() > kPayloadMaximumIdentity) return false;
  SecureBytes payload(kPayloadFixedSize + identity.size());
  if (!payload.ok()) return false;
  uint8_t* p = payload.data();
  std::memcpy(p + kPayloadX25519SecretOffset, x25519Secret, kX25519KeySize);
  std::memcpy(p + kPayloadX25519PublicOffset, x25519Public, kX25519KeySize);
  std::memcpy(p + kPayloadEd25519SecretOffset, ed25519Secret, kEd25519KeySize);
  std::memcpy(p + kPayloadEd25519PublicOffset, ed25519Public, kEd25519KeySize);
  PutUint16(p + kPayloadIdentityLengthOffset, static_cast<uint16_t>(identity.size()));
  if (!identity.empty()) std::memcpy(p + kPayloadFixedSize, identity.data(), identity.size());
  payload_ = std::move(payload);
  return true;
}

bool EnterpriseKeys::AdoptPayload(SecureBytes payload) {
  if (payload.size() < kPayloadFixedSize) return false;
  const size_t identityLength = GetUint16(payload.data() + kPayloadIdentityLengthOffset);
  if (identityLength > kPayloadMaximumIdentity ||
      payload.size() != kPayloadFixedSize + identityLength) {
    return false;
  }
  payload_ = std::move(payload);
  return true;
}

std::span<const uint8_t> EnterpriseKeys::identity() const {
  if (empty()) return {};
  return {payload_.data() + kPayloadFixedSize, payload_.size() - kPayloadFixedSize};
}

int32_t CheckContainer(std::span<const uint8_t> file) {
  if (file.size() < kContainerHeaderSize + kPayloadFixedSize + kAeadTagSize ||
      file.size() > kMaximumContainerSize) {
    return IPK_ERR_FILE_MALFORMED;
  }
  const uint8_t* h = file.data();
  if (std::memcmp(h, kContainerMagic, sizeof kContainerMagic) != 0 || h[8] != kContainerVersion ||
      h[9] != kContainerKdfPbkdf2Sha256 || h[10] != kContainerAeadChaCha20Poly1305 || h[11] != 0) {
    return IPK_ERR_FILE_MALFORMED;
  }
  const uint32_t iterations = GetUint32(h + kContainerIterationsOffset);
  if (iterations == 0 || iterations > kMaximumPinIterations) return IPK_ERR_FILE_MALFORMED;
  const uint32_t payloadLength = GetUint32(h + kContainerPayloadLengthOffset);
  if (payloadLength < kPayloadFixedSize ||
      payloadLength > kPayloadFixedSize + kPayloadMaximumIdentity ||
      file.size() != kContainerHeaderSize + payloadLength + kAeadTagSize) {
    return IPK_ERR_FILE_MALFORMED;
  }
  return IPK_OK;
}

int32_t OpenContainer(std::span<const uint8_t> file, std::string_view pin, EnterpriseKeys& keys) {
  if (CheckContainer(file) != IPK_OK) return IPK_ERR_FILE_MALFORMED;
  const uint8_t* h = file.data();
  const uint32_t payloadLength = GetUint32(h + kContainerPayloadLengthOffset);
  SecureBytes key;
  if (!DeriveKey(pin, h + kContainerSaltOffset, GetUint32(h + kContainerIterationsOffset), key)) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  SecureBytes payload(payloadLength);
  if (!payload.ok()) return IPK_ERR_CRYPTO_FAILURE;
  if (!AeadOpen(key.data(), h + kContainerNonceOffset, file.first(kContainerHeaderSize),
                file.subspan(kContainerHeaderSize, payloadLength),
                h + kContainerHeaderSize + payloadLength, payload.data())) {
    return IPK_ERR_WRONG_PIN;
  }
  EnterpriseKeys opened;
  if (!opened.AdoptPayload(std::move(payload))) return IPK_ERR_FILE_MALFORMED;
  keys = std::move(opened);
  return IPK_OK;
}

int32_t SealContainer(const EnterpriseKeys& keys, std::string_view pin, uint32_t iterations,
                      std::vector<uint8_t>& file) {
  if (keys.empty() || pin.empty() || pin.size() > kMaximumPinLength ||
      iterations < kMinimumPinIterations || iterations > kMaximumPinIterations) {
    return IPK_ERR_BAD_ARGUMENT;
  }
  const std::span<const uint8_t> payload = keys.payload();
  std::vector<uint8_t> out(kContainerHeaderSize + payload.size() + kAeadTagSize);
  uint8_t* h = out.data();
  std::memcpy(h, kContainerMagic, sizeof kContainerMagic);
  h[8] = kContainerVersion;
  h[9] = kContainerKdfPbkdf2Sha256;
  h[10] = kContainerAeadChaCha20Poly1305;
  h[11] = 0;
  PutUint32(h + kContainerIterationsOffset, iterations);
  RandomBytes(h + kContainerSaltOffset, kContainerSaltSize);
  RandomBytes(h + kContainerNonceOffset, kAeadNonceSize);
  PutUint32(h + kContainerPayloadLengthOffset, static_cast<uint32_t>(payload.size()));
  SecureBytes key;
  if (!DeriveKey(pin, h + kContainerSaltOffset, iterations, key)) return IPK_ERR_CRYPTO_FAILURE;
  if (!AeadSeal(key.data(), h + kContainerNonceOffset, {h, kContainerHeaderSize}, payload,
                h + kContainerHeaderSize, h + kContainerHeaderSize + payload.size())) {
    return IPK_ERR_CRYPTO_FAILURE;
  }
  file = std::move(out);
  return IPK_OK;
}

int32_t LoadContainerFile(const char* path, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bytes;
  const int32_t read = ReadKeyFile(path, kMaximumContainerSize, bytes);
  if (read != IPK_OK) return read;
  if (CheckContainer(bytes) != IPK_OK) return IPK_ERR_FILE_MALFORMED;
  out = std::move(bytes);
  return IPK_OK;
}

}  // namespace ipk2qzt
