// Provisioning and the two key file formats: what a made enterprise contains, and that a
// damaged public-key file or container is refused with its own code.
#include "provisioning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_container.h"
#include "public_key_file.h"
#include "unusable_keys_test.h"

namespace ipk2qzt {
namespace {

constexpr uint32_t kTestIterations = 2000;  // fast; the default is for real use

const Enterprise& SharedEnterprise() {
  static const Enterprise enterprise = [] {
    Enterprise e;
    const std::vector<uint8_t> identity = {0x59, 0x41, 0x52, 0x01};
    EXPECT_EQ(CreateEnterpriseAt(identity, "12345678", kTestIterations, 1700000000, e), IPK_OK);
    return e;
  }();
  return enterprise;
}

class IdentitySize : public testing::TestWithParam<size_t> {};

TEST_P(IdentitySize, PublicKeyFileNamesItsIdentityAndTimeAndIsLongEnough) {
  std::vector<uint8_t> identity(GetParam());
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(255 - i);
  Enterprise e;
  ASSERT_EQ(CreateEnterpriseAt(identity, "pin", kTestIterations, 1700000000, e), IPK_OK);
  EXPECT_GE(e.publicKeyFile.size(), 512u);
  PublicKeyFileInfo info;
  ASSERT_EQ(ReadPublicKeyFileInfo(e.publicKeyFile, info), IPK_OK);
  EXPECT_EQ(info.identity, identity);
  EXPECT_EQ(info.created, "2023-11-14T22:13:20Z");
  EnterpriseKeys keys;
  ASSERT_EQ(OpenContainer(e.containerFile, "pin", keys), IPK_OK);
  EXPECT_EQ(std::vector<uint8_t>(keys.identity().begin(), keys.identity().end()), identity);
}

// 0: the system's default slot-1 identity decodes to no bytes at all.
INSTANTIATE_TEST_SUITE_P(Sizes, IdentitySize, testing::Values(0, 1, 32, 100, 256));

TEST(CreateEnterprise, StampsTheCurrentTime) {
  Enterprise e;
  ASSERT_EQ(CreateEnterprise({}, "pin", kTestIterations, e), IPK_OK);
  PublicKeyFileInfo info;
  ASSERT_EQ(ReadPublicKeyFileInfo(e.publicKeyFile, info), IPK_OK);
  EXPECT_GE(info.created, std::string("2024-01-01T00:00:00Z"));  // same-width text compares
}

TEST(CreateEnterprise, MakesDistinctKeysEachTime) {
  Enterprise a, b;
  ASSERT_EQ(CreateEnterpriseAt({}, "pin", kTestIterations, 0, a), IPK_OK);
  ASSERT_EQ(CreateEnterpriseAt({}, "pin", kTestIterations, 0, b), IPK_OK);
  PublicKeyRecord ra, rb;
  ASSERT_EQ(ParsePublicKeyFile(a.publicKeyFile, ra), IPK_OK);
  ASSERT_EQ(ParsePublicKeyFile(b.publicKeyFile, rb), IPK_OK);
  EXPECT_NE(std::vector<uint8_t>(ra.x25519, ra.x25519 + 32),
            std::vector<uint8_t>(rb.x25519, rb.x25519 + 32));
  EXPECT_NE(std::vector<uint8_t>(ra.ed25519, ra.ed25519 + 32),
            std::vector<uint8_t>(rb.ed25519, rb.ed25519 + 32));
}

struct BadRequest {
  const char* name;
  size_t identitySize;
  std::string pin;
  uint32_t iterations;
};

class CreateEnterpriseRefuses : public testing::TestWithParam<BadRequest> {};

TEST_P(CreateEnterpriseRefuses, ArgumentsOutOfRange) {
  const BadRequest& c = GetParam();
  Enterprise e;
  EXPECT_EQ(CreateEnterprise(std::vector<uint8_t>(c.identitySize, 1), c.pin, c.iterations, e),
            IPK_ERR_BAD_ARGUMENT);
  EXPECT_TRUE(e.publicKeyFile.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateEnterpriseRefuses,
    testing::Values(BadRequest{"IdentityOf257", 257, "pin", kTestIterations},
                    BadRequest{"EmptyPin", 4, "", kTestIterations},
                    BadRequest{"PinOf257", 4, std::string(257, 'x'), kTestIterations},
                    BadRequest{"TooFewIterations", 4, "pin", 999},
                    BadRequest{"TooManyIterations", 4, "pin", 100000001},
                    BadRequest{"OneAboveTheHighestCount", 4, "pin", kHighestPinIterations + 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ChangeContainerPin, OnlyTheNewPinOpensTheResealedContainer) {
  const Enterprise& e = SharedEnterprise();
  std::vector<uint8_t> resealed;
  ASSERT_EQ(ChangeContainerPin(e.containerFile, "12345678", "87654321", 0, resealed), IPK_OK);
  EnterpriseKeys before, after, none;
  ASSERT_EQ(OpenContainer(e.containerFile, "12345678", before), IPK_OK);
  EXPECT_EQ(OpenContainer(resealed, "12345678", none), IPK_ERR_WRONG_PIN);
  ASSERT_EQ(OpenContainer(resealed, "87654321", after), IPK_OK);
  EXPECT_TRUE(std::equal(before.payload().begin(), before.payload().end(),
                         after.payload().begin(), after.payload().end()));
  EXPECT_TRUE(none.empty());
}

TEST(ChangeContainerPin, RefusesAWrongOldPinAndABadNewOne) {
  const Enterprise& e = SharedEnterprise();
  std::vector<uint8_t> out;
  EXPECT_EQ(ChangeContainerPin(e.containerFile, "1234567", "x", 0, out), IPK_ERR_WRONG_PIN);
  EXPECT_EQ(ChangeContainerPin(e.containerFile, "12345678", "", 0, out), IPK_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ChangeContainerPin(e.containerFile, "12345678", "x", 10, out), IPK_ERR_BAD_ARGUMENT);
  EXPECT_TRUE(out.empty());
}

TEST(ChangeContainerPin, TakesANewIterationCount) {
  const Enterprise& e = SharedEnterprise();
  std::vector<uint8_t> out;
  ASSERT_EQ(ChangeContainerPin(e.containerFile, "12345678", "new", 3000, out), IPK_OK);
  EXPECT_EQ(out[kContainerIterationsOffset] | out[kContainerIterationsOffset + 1] << 8, 3000);
}

// Damage to a container: each case changes the file and names the outcome of opening it
// with the right PIN.
struct ContainerDamage {
  const char* name;
  void (*damage)(std::vector<uint8_t>&);
  int32_t result;
};

// Header bytes that key_container.h does not name.
constexpr size_t kMagicByte = 0;
constexpr size_t kVersionByte = 8;
constexpr size_t kKdfByte = 9;
constexpr size_t kCipherByte = 10;
constexpr size_t kReservedByte = 11;

void PutIterations(std::vector<uint8_t>& f, uint32_t count) {
  for (size_t i = 0; i < 4; ++i) {
    f[kContainerIterationsOffset + i] = static_cast<uint8_t>(count >> (8 * i));
  }
}

const ContainerDamage kContainerDamage[] = {
    {.name = "Magic",
     .damage = [](std::vector<uint8_t>& f) { f[kMagicByte] ^= 1; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Version",
     .damage = [](std::vector<uint8_t>& f) { f[kVersionByte] = 2; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Kdf",
     .damage = [](std::vector<uint8_t>& f) { f[kKdfByte] = 0; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Cipher",
     .damage = [](std::vector<uint8_t>& f) { f[kCipherByte] = 2; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Reserved",
     .damage = [](std::vector<uint8_t>& f) { f[kReservedByte] = 1; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "ZeroIterations",
     .damage =
         [](std::vector<uint8_t>& f) {
           const auto iterations = f.begin() + kContainerIterationsOffset;
           std::fill(iterations, iterations + 4, 0);
         },
     .result = IPK_ERR_FILE_MALFORMED},
    // Counts above the most a container may carry are refused before any derivation: the
    // larger ones would take seconds to minutes to derive, so a regression shows as a test
    // that takes that long before it fails on the code.
    {.name = "IterationsOneAboveTheMost",
     .damage = [](std::vector<uint8_t>& f) { PutIterations(f, kMaximumPinIterations + 1); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "IterationsOneHundredMillion",
     .damage = [](std::vector<uint8_t>& f) { PutIterations(f, 100000000); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "IterationsLargestCount",
     .damage = [](std::vector<uint8_t>& f) { PutIterations(f, 0xFFFFFFFFu); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "PayloadLength",
     .damage = [](std::vector<uint8_t>& f) { f[kContainerPayloadLengthOffset] ^= 1; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Truncated",
     .damage = [](std::vector<uint8_t>& f) { f.pop_back(); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Extended",
     .damage = [](std::vector<uint8_t>& f) { f.push_back(0); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Empty",
     .damage = [](std::vector<uint8_t>& f) { f.clear(); },
     .result = IPK_ERR_FILE_MALFORMED},
    // The iteration count and salt change the derived key; the AEAD catches the rest.
    {.name = "Iterations",
     .damage = [](std::vector<uint8_t>& f) { f[kContainerIterationsOffset] ^= 1; },
     .result = IPK_ERR_WRONG_PIN},
    {.name = "Salt",
     .damage = [](std::vector<uint8_t>& f) { f[kContainerSaltOffset + 4] ^= 0x80; },
     .result = IPK_ERR_WRONG_PIN},
    {.name = "Nonce",
     .damage = [](std::vector<uint8_t>& f) { f[kContainerNonceOffset + 8] ^= 1; },
     .result = IPK_ERR_WRONG_PIN},
    {.name = "Ciphertext",
     .damage = [](std::vector<uint8_t>& f) { f[kContainerHeaderSize + 12] ^= 1; },
     .result = IPK_ERR_WRONG_PIN},
    {.name = "Tag",
     .damage = [](std::vector<uint8_t>& f) { f.back() ^= 1; },
     .result = IPK_ERR_WRONG_PIN},
};

class ContainerDamaged : public testing::TestWithParam<ContainerDamage> {};

TEST_P(ContainerDamaged, IsRefusedWithItsCode) {
  std::vector<uint8_t> file = SharedEnterprise().containerFile;
  GetParam().damage(file);
  EnterpriseKeys keys;
  EXPECT_EQ(OpenContainer(file, "12345678", keys), GetParam().result);
  EXPECT_TRUE(keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerDamaged, testing::ValuesIn(kContainerDamage),
                         [](const auto& test) { return std::string(test.param.name); });

// The layout check alone (no derivation) draws the line: the most a container may carry is
// the most provisioning makes.
TEST(CheckContainer, AcceptsIterationCountsUpToTheMost) {
  std::vector<uint8_t> file = SharedEnterprise().containerFile;
  EXPECT_EQ(kMaximumPinIterations, kHighestPinIterations);
  for (uint32_t count : {1u, kLowestPinIterations, kDefaultPinIterations, kHighestPinIterations}) {
    PutIterations(file, count);
    EXPECT_EQ(CheckContainer(file), IPK_OK) << count;
  }
  PutIterations(file, kHighestPinIterations + 1);
  EXPECT_EQ(CheckContainer(file), IPK_ERR_FILE_MALFORMED);
}

// Damage to a public-key file, located by the text it changes.
struct TextDamage {
  const char* name;
  std::string (*damage)(std::string);
  int32_t result;
};

std::string FlipAfter(std::string text, const char* marker, size_t offset, char to) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  text[at + std::char_traits<char>::length(marker) + offset] = to;
  return text;
}

char Other(char hexDigit) { return hexDigit == '0' ? '1' : '0'; }

const TextDamage kTextDamage[] = {
    {.name = "FormatLine",
     .damage = [](std::string t) { t[0] = 'J'; return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "X25519Digit",
     .damage =
         [](std::string t) {
           const size_t at = t.find("x25519: ") + 8 + 5;
           t[at] = Other(t[at]);
           return t;
         },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "Ed25519Digit",
     .damage =
         [](std::string t) {
           const size_t at = t.find("ed25519: ") + 9 + 10;
           t[at] = Other(t[at]);
           return t;
         },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "IdentityDigit",
     .damage =
         [](std::string t) {
           const size_t at = t.find("identity: ") + 10;
           t[at] = Other(t[at]);
           return t;
         },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "CreatedYear",
     .damage = [](std::string t) { return FlipAfter(t, "created: ", 3, '9'); },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "CommentLetter",
     .damage = [](std::string t) { return FlipAfter(t, "# Development", 3, 'd'); },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "SignatureDigit",
     .damage =
         [](std::string t) {
           const size_t at = t.find("signature: ") + 11 + 20;
           t[at] = Other(t[at]);
           return t;
         },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "NonHexDigit",
     .damage = [](std::string t) { return FlipAfter(t, "x25519: ", 0, 'g'); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "CrLfLine",
     .damage = [](std::string t) { return t.insert(t.find('\n'), "\r"); },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "TruncatedInSignature",
     .damage = [](std::string t) { t.resize(t.size() - 10); return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "TruncatedToHalf",
     .damage = [](std::string t) { t.resize(t.size() / 2); return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "NoFinalNewline",
     .damage = [](std::string t) { t.pop_back(); return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "LineAfterSignature",
     .damage = [](std::string t) { return t + "# more\n"; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "FieldsSwapped",
     .damage =
         [](std::string t) {
           const size_t x = t.find("x25519: "), e = t.find("ed25519: "), i = t.find("identity: ");
           return t.substr(0, x) + t.substr(e, i - e) + t.substr(x, e - x) + t.substr(i);
         },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Empty",
     .damage = [](std::string) { return std::string(); },
     .result = IPK_ERR_FILE_MALFORMED},
};

class PublicKeyFileDamaged : public testing::TestWithParam<TextDamage> {};

TEST_P(PublicKeyFileDamaged, IsRefusedWithItsCode) {
  const std::string damaged = GetParam().damage(SharedEnterprise().publicKeyFile);
  ASSERT_NE(damaged, SharedEnterprise().publicKeyFile);
  PublicKeyFileInfo info;
  EXPECT_EQ(ReadPublicKeyFileInfo(damaged, info), GetParam().result);
  EXPECT_TRUE(info.created.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PublicKeyFileDamaged, testing::ValuesIn(kTextDamage),
                         [](const auto& test) { return std::string(test.param.name); });

// A partner file crafted from outside: an ed25519 value libgcrypt's verification can't take is
// refused as malformed before the signature is checked; one it can take fails the signature.
TEST(PublicKeyFile, AnEd25519KeyLibgcryptCannotTakeIsMalformed) {
  const std::string& text = SharedEnterprise().publicKeyFile;
  const size_t at = text.find("ed25519: ") + 9;
  for (const testing_keys::KeyCase& c : testing_keys::kKeyCases) {
    SCOPED_TRACE(c.name);
    std::string crafted = text;
    crafted.replace(at, 64, c.hex);
    PublicKeyFileInfo info;
    EXPECT_EQ(ReadPublicKeyFileInfo(crafted, info),
              c.usable ? IPK_ERR_FILE_SIGNATURE_BAD : IPK_ERR_FILE_MALFORMED);
  }
}

TEST(PublicKeyFile, EveryChangedByteIsRefused) {
  const std::string& text = SharedEnterprise().publicKeyFile;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string damaged = text;
    damaged[i] ^= 0x01;
    PublicKeyFileInfo info;
    EXPECT_NE(ReadPublicKeyFileInfo(damaged, info), IPK_OK) << "byte " << i;
  }
}

}  // namespace
}  // namespace ipk2qzt
