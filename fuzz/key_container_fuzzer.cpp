// The development key device's key container reader on any file, opened with a fixed PIN.
// Bit 0 of the first input byte re-seals the mutated file, so mutations get past the tag:
// the header gets the lowest iteration count and the length of what lies between the
// header and the last 16 bytes, and those bytes, taken as the payload, are sealed under the
// PIN with the header's salt and nonce. The rest of the input is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_property.h"
#include "keydevice/ipk2qzt_errors.h"
#include "keydevice/key_container.h"
#include "keydevice/primitives.h"

namespace {

using tavelin::fuzzing::Require;

constexpr std::string_view kPin = "fuzzing PIN";
constexpr uint32_t kIterations = ipk2qzt::kMinimumPinIterations;

void PutUint32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetUint32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// The payload the file carries once sealed, or nothing for a file too short to hold a
// header and a tag.
std::vector<uint8_t> Reseal(std::vector<uint8_t>& file) {
  constexpr size_t kHeader = ipk2qzt::kContainerHeaderSize, kTag = ipk2qzt::kAeadTagSize;
  if (file.size() < kHeader + kTag) return {};
  uint8_t* h = file.data();
  const size_t payloadSize = file.size() - kHeader - kTag;
  PutUint32(h + ipk2qzt::kContainerIterationsOffset, kIterations);
  PutUint32(h + ipk2qzt::kContainerPayloadLengthOffset, static_cast<uint32_t>(payloadSize));
  std::vector<uint8_t> payload(h + kHeader, h + kHeader + payloadSize);
  uint8_t key[ipk2qzt::kAeadKeySize];
  Require(ipk2qzt::Pbkdf2Sha256({reinterpret_cast<const uint8_t*>(kPin.data()), kPin.size()},
                                {h + ipk2qzt::kContainerSaltOffset, ipk2qzt::kContainerSaltSize},
                                kIterations, key) &&
              ipk2qzt::AeadSeal(key, h + ipk2qzt::kContainerNonceOffset, {h, kHeader}, payload,
                                h + kHeader, h + kHeader + payloadSize),
          "the fuzzer seals");
  return payload;
}

bool SamePayload(const ipk2qzt::EnterpriseKeys& keys, const std::vector<uint8_t>& payload) {
  const auto opened = keys.payload();
  return opened.size() == payload.size() &&
         std::memcmp(opened.data(), payload.data(), payload.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool reseal = data[0] & 1;
  std::vector<uint8_t> file(data + 1, data + size);
  const std::vector<uint8_t> payload = reseal ? Reseal(file) : std::vector<uint8_t>();

  const int32_t checked = ipk2qzt::CheckContainer(file);
  Require(checked == IPK_OK || checked == IPK_ERR_FILE_MALFORMED,
          "the layout check answers with the codes of its contract");
  // A count from the file itself would let one input take minutes: only cheap ones open.
  if (file.size() >= ipk2qzt::kContainerHeaderSize &&
      GetUint32(file.data() + ipk2qzt::kContainerIterationsOffset) > kIterations) {
    return 0;
  }
  ipk2qzt::EnterpriseKeys keys;
  const int32_t opened = ipk2qzt::OpenContainer(file, kPin, keys);
  if (checked != IPK_OK) {
    Require(opened == IPK_ERR_FILE_MALFORMED, "a file of the wrong layout is malformed");
    return 0;
  }
  Require(opened == IPK_OK || opened == IPK_ERR_FILE_MALFORMED || opened == IPK_ERR_WRONG_PIN ||
              opened == IPK_ERR_CRYPTO_FAILURE,
          "opening answers with the codes of its contract");
  if (!reseal) return 0;

  // Sealed under this PIN: the tag holds, and the payload decides the rest.
  const size_t identityLength = static_cast<size_t>(
      payload[ipk2qzt::kPayloadIdentityLengthOffset] |
      payload[ipk2qzt::kPayloadIdentityLengthOffset + 1] << 8);
  const bool consistent = payload.size() == ipk2qzt::kPayloadFixedSize + identityLength;
  Require(opened == (consistent ? IPK_OK : IPK_ERR_FILE_MALFORMED),
          "a sealed payload opens exactly when its identity length fits it");
  if (opened != IPK_OK) return 0;
  Require(SamePayload(keys, payload) && keys.identity().size() == identityLength,
          "the opened keys are the sealed payload");

  std::vector<uint8_t> again;
  Require(ipk2qzt::SealContainer(keys, kPin, kIterations, again) == IPK_OK,
          "opened keys seal again");
  ipk2qzt::EnterpriseKeys reopened;
  Require(ipk2qzt::OpenContainer(again, kPin, reopened) == IPK_OK && SamePayload(reopened, payload),
          "a container sealed again opens to the same keys");
  return 0;
}
