// The development key device's public-key file reader on any text. Bit 0 of the first
// input byte re-signs the mutated text with a fixed test key, so mutations get past the
// self-signature: everything before its last "signature: " line (all of it when there is
// none) is signed, and a signature line of that signature replaces the rest. The seeds of
// that mode carry the test key in their ed25519 line. The rest of the input is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_property.h"
#include "keydevice/hex.h"
#include "keydevice/ipk2qzt_errors.h"
#include "keydevice/primitives.h"
#include "keydevice/provisioning.h"
#include "keydevice/public_key_file.h"

namespace {

using tavelin::fuzzing::Require;

// The key pair of RFC 8032's first Ed25519 test vector: known to everyone, a key of no one.
constexpr char kTestSecretHex[] =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr char kTestPublicHex[] =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

struct TestKey {
  uint8_t secret[ipk2qzt::kEd25519KeySize];
  uint8_t publicKey[ipk2qzt::kEd25519KeySize];
};

const TestKey& Key() {
  static const TestKey key = [] {
    TestKey k{};
    std::vector<uint8_t> secret, publicKey;
    Require(ipk2qzt::FromHex(kTestSecretHex, secret) && ipk2qzt::FromHex(kTestPublicHex, publicKey),
            "the test key is hexadecimal");
    std::memcpy(k.secret, secret.data(), sizeof k.secret);
    std::memcpy(k.publicKey, publicKey.data(), sizeof k.publicKey);
    return k;
  }();
  return key;
}

constexpr std::string_view kSignatureField = "signature: ";

std::string Resigned(std::string_view text) {
  size_t cut = text.rfind("\n" + std::string(kSignatureField));
  if (cut != std::string_view::npos) {
    ++cut;
  } else {
    cut = text.starts_with(kSignatureField) ? 0 : text.size();
  }
  std::string out(text.substr(0, cut));
  uint8_t signature[ipk2qzt::kEd25519SignatureSize];
  Require(ipk2qzt::Ed25519Sign(Key().secret,
                               {reinterpret_cast<const uint8_t*>(out.data()), out.size()},
                               signature),
          "the test key signs");
  out += kSignatureField;
  out += ipk2qzt::ToHex(signature);
  out += '\n';
  return out;
}

bool SameRecord(const ipk2qzt::PublicKeyRecord& a, const ipk2qzt::PublicKeyRecord& b) {
  return std::memcmp(a.x25519, b.x25519, sizeof a.x25519) == 0 &&
         std::memcmp(a.ed25519, b.ed25519, sizeof a.ed25519) == 0 && a.identity == b.identity &&
         a.created == b.created;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool resign = data[0] & 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = resign ? Resigned(input) : std::string(input);

  ipk2qzt::PublicKeyRecord record;
  const int32_t result = ipk2qzt::ParsePublicKeyFile(text, record);
  Require(result == IPK_OK || result == IPK_ERR_FILE_MALFORMED ||
              result == IPK_ERR_FILE_SIGNATURE_BAD,
          "the reader answers with the codes of its contract");
  ipk2qzt::PublicKeyFileInfo info;
  const int32_t infoResult = ipk2qzt::ReadPublicKeyFileInfo(text, info);
  Require(infoResult == result, "provisioning reads the file as the device does");
  if (result != IPK_OK) return 0;

  Require(record.identity.size() <= ipk2qzt::kMaximumIdentitySize,
          "an accepted identity is at most the largest allowed");
  Require(info.identity == record.identity && info.created == record.created,
          "provisioning reads the identity and time the device reads");
  if (!resign) return 0;
  Require(std::memcmp(record.ed25519, Key().publicKey, sizeof record.ed25519) == 0,
          "the self-signature is checked with the file's own key");
  // What the writer makes of the record reads back as the same record.
  const std::string rewritten = ipk2qzt::WritePublicKeyFile(record, Key().secret);
  Require(!rewritten.empty(), "the writer writes any record the reader accepts");
  ipk2qzt::PublicKeyRecord again;
  Require(ipk2qzt::ParsePublicKeyFile(rewritten, again) == IPK_OK && SameRecord(again, record),
          "a rewritten file reads back as the same record");
  return 0;
}
