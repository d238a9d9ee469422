// The primitives against published vectors: RFC 7748 section 6.1 (X25519), RFC 8032 tests 1
// and 3 (Ed25519; the signature of the one-byte message 0x72 by test 1's key was made with
// `openssl pkeyutl -sign -rawin`, test 3's with the same command agrees with the RFC), RFC
// 5869 test case 1 (HKDF-SHA256), and PBKDF2-HMAC-SHA256 of "password"/"salt"/4096 from
// Python's hashlib.pbkdf2_hmac.
#include "primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "public_key_file.h"
#include "support/common.h"
#include "unusable_keys_test.h"

namespace ipk2qzt {
namespace {

using tavelin::testing::HexBytes;

const std::vector<uint8_t> kAliceSecret =
    HexBytes("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const std::vector<uint8_t> kAlicePublic =
    HexBytes("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const std::vector<uint8_t> kBobSecret =
    HexBytes("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const std::vector<uint8_t> kBobPublic =
    HexBytes("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const std::vector<uint8_t> kShared =
    HexBytes("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

TEST(X25519, MatchesRfc7748) {
  uint8_t out[32];
  ASSERT_TRUE(X25519Public(kAliceSecret.data(), out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 32), kAlicePublic);
  ASSERT_TRUE(X25519Public(kBobSecret.data(), out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 32), kBobPublic);
  ASSERT_TRUE(X25519Shared(kAliceSecret.data(), kBobPublic.data(), out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 32), kShared);
  ASSERT_TRUE(X25519Shared(kBobSecret.data(), kAlicePublic.data(), out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 32), kShared);
}

TEST(X25519, RefusesALowOrderPeer) {
  const uint8_t zeroPoint[32] = {};  // u = 0 has order 1: the shared value is all zeros
  uint8_t out[32];
  EXPECT_FALSE(X25519Shared(kAliceSecret.data(), zeroPoint, out));
}

// Peers whose top 4, 8, 16 and 31 bytes are zero, with X25519(Alice's secret, peer) as an
// RFC 7748 ladder in Python's integers gives it; u = 9 is the base point (Alice's public key).
struct SmallPeer {
  const char* peer;
  const char* shared;
};
const SmallPeer kSmallPeers[] = {
    {"0900000000000000000000000000000000000000000000000000000000000000",
     "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
    {"1caf3547b2a62268896566ffdae11f8db2a5e5fe3fec82eeed2e8ceb00000000",
     "427926c4e585b67eb516914ed587f09e06765c68d424534bd0b907ee47eb8338"},
    {"aad24c15fc0233b5a7cc0541fc01b650c2a20bc233b1659d0000000000000000",
     "d0275288971e0e032112217fe644c1d3f5006daf26b5e85b1700e242bfe5134c"},
    {"7a684c83b085fe495ad29d076015fd8800000000000000000000000000000000",
     "c0a81533338a2787a703cd067fb0444a727398c32c2b8eb0836cb445d71bbe3d"},
    {"c800000000000000000000000000000000000000000000000000000000000000",
     "58ebf461519f3285f761d7b5d406dffa9b2ba50d6d9aced6290cbffd2d60f868"},
};

TEST(X25519, TakesPeersWithLeadingZeroBytes) {
  for (const SmallPeer& c : kSmallPeers) {
    SCOPED_TRACE(c.peer);
    uint8_t out[32];
    ASSERT_TRUE(X25519Shared(kAliceSecret.data(), HexBytes(c.peer).data(), out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), HexBytes(c.shared));
  }
}

const std::vector<uint8_t> kEdSecret =
    HexBytes("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const std::vector<uint8_t> kEdPublic =
    HexBytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const std::vector<uint8_t> kEdSignature72 =
    HexBytes("1b79abc415a34efe5915b4c1b53d2435e731b3c92d0ba440de29cab2999fa885"
             "bd0eb3c71dfd8df6fbecf8c0ef403e8902dec8e2abd00ab9b04b1df027929609");

TEST(Ed25519, SignsAsOpensslDoes) {
  const uint8_t message[1] = {0x72};
  uint8_t signature[64];
  ASSERT_TRUE(Ed25519Sign(kEdSecret.data(), message, signature));
  EXPECT_EQ(std::vector<uint8_t>(signature, signature + 64), kEdSignature72);
  EXPECT_TRUE(Ed25519Verify(kEdPublic.data(), message, kEdSignature72.data()));
}

// RFC 8032 section 7.1, tests 1 (the empty message) and 3 (the message af 82).
const std::vector<uint8_t> kEdEmptySignature =
    HexBytes("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
             "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
const std::vector<uint8_t> kEdSecret3 =
    HexBytes("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7");
const std::vector<uint8_t> kEdPublic3 =
    HexBytes("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025");
const std::vector<uint8_t> kEdSignature3 =
    HexBytes("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
             "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");

TEST(Ed25519, MatchesRfc8032) {
  uint8_t publicKey[32], signature[64];
  ASSERT_TRUE(Ed25519Public(kEdSecret.data(), publicKey));
  EXPECT_EQ(std::vector<uint8_t>(publicKey, publicKey + 32), kEdPublic);
  ASSERT_TRUE(Ed25519Sign(kEdSecret.data(), {}, signature));
  EXPECT_EQ(std::vector<uint8_t>(signature, signature + 64), kEdEmptySignature);

  ASSERT_TRUE(Ed25519Public(kEdSecret3.data(), publicKey));
  EXPECT_EQ(std::vector<uint8_t>(publicKey, publicKey + 32), kEdPublic3);
  const uint8_t message[2] = {0xaf, 0x82};
  ASSERT_TRUE(Ed25519Sign(kEdSecret3.data(), message, signature));
  EXPECT_EQ(std::vector<uint8_t>(signature, signature + 64), kEdSignature3);
  EXPECT_TRUE(Ed25519Verify(kEdPublic3.data(), message, kEdSignature3.data()));
}

// Signing and verification are separate implementations (this device's and libgcrypt's):
// many seeds and message lengths, so that short numbers (a leading zero byte of R or S) are
// among them.
TEST(Ed25519, ManySignaturesVerifyWithLibgcrypt) {
  for (size_t i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    uint8_t secret[32], publicKey[32], signature[64];
    ASSERT_TRUE(Ed25519Generate(secret, publicKey));
    uint8_t derived[32];
    ASSERT_TRUE(Ed25519Public(secret, derived));
    EXPECT_EQ(std::vector<uint8_t>(derived, derived + 32),
              std::vector<uint8_t>(publicKey, publicKey + 32));
    std::vector<uint8_t> message(i % 70);
    RandomBytes(message.data(), message.size());
    ASSERT_TRUE(Ed25519Sign(secret, message, signature));
    EXPECT_TRUE(Ed25519Verify(publicKey, message, signature));
  }
}

TEST(Ed25519, RefusesAnyChangedSignatureOrMessage) {
  const uint8_t message[1] = {0x72};
  for (size_t i = 0; i < 64; i += 7) {
    std::vector<uint8_t> damaged = kEdSignature72;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(Ed25519Verify(kEdPublic.data(), message, damaged.data())) << i;
  }
  const uint8_t other[1] = {0x73};
  EXPECT_FALSE(Ed25519Verify(kEdPublic.data(), other, kEdSignature72.data()));
}

TEST(Ed25519, GeneratedPairsSignAndVerify) {
  uint8_t secret[32], publicKey[32], signature[64];
  ASSERT_TRUE(Ed25519Generate(secret, publicKey));
  const std::vector<uint8_t> message(100, 0x5A);
  ASSERT_TRUE(Ed25519Sign(secret, message, signature));
  EXPECT_TRUE(Ed25519Verify(publicKey, message, signature));
  EXPECT_FALSE(Ed25519Verify(kEdPublic.data(), message, signature));
}

// Keys libgcrypt's verification can't take are told apart, and verification refuses them
// instead of ending the process.
TEST(Ed25519, TellsTheKeysLibgcryptCannotTake) {
  const uint8_t message[1] = {0x72};
  for (const testing_keys::KeyCase& c : testing_keys::kKeyCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> key = HexBytes(c.hex);
    EXPECT_EQ(Ed25519KeyUsable(key.data()), c.usable);
    const bool signer = key == kEdPublic;
    EXPECT_EQ(Ed25519Verify(key.data(), message, kEdSignature72.data()), signer);
  }
}

TEST(Hkdf, MatchesRfc5869TestCase1) {
  const std::vector<uint8_t> ikm(22, 0x0b);
  const std::vector<uint8_t> salt = HexBytes("000102030405060708090a0b0c");
  const std::vector<uint8_t> info = HexBytes("f0f1f2f3f4f5f6f7f8f9");
  std::vector<uint8_t> okm(42);
  ASSERT_TRUE(HkdfSha256(salt, ikm, info, okm));
  EXPECT_EQ(okm, HexBytes("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                          "34007208d5b887185865"));
}

TEST(Pbkdf2, MatchesPythonHashlib) {
  const std::string password = "password", salt = "salt";
  std::vector<uint8_t> out(32);
  ASSERT_TRUE(Pbkdf2Sha256({reinterpret_cast<const uint8_t*>(password.data()), password.size()},
                           {reinterpret_cast<const uint8_t*>(salt.data()), salt.size()}, 4096,
                           out));
  EXPECT_EQ(out, HexBytes("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
}

TEST(Aead, OpensOnlyWhatItSealedUnchanged) {
  uint8_t key[32], nonce[12];
  RandomBytes(key, sizeof key);
  RandomBytes(nonce, sizeof nonce);
  const std::vector<uint8_t> aad = {1, 2, 3}, plain(40, 0x33);
  std::vector<uint8_t> cipher(plain.size()), back(plain.size());
  uint8_t tag[16];
  ASSERT_TRUE(AeadSeal(key, nonce, aad, plain, cipher.data(), tag));
  ASSERT_TRUE(AeadOpen(key, nonce, aad, cipher, tag, back.data()));
  EXPECT_EQ(back, plain);

  std::vector<uint8_t> untouched(plain.size(), 0xEE), out = untouched;
  std::vector<uint8_t> changedCipher = cipher;
  changedCipher[5] ^= 1;
  EXPECT_FALSE(AeadOpen(key, nonce, aad, changedCipher, tag, out.data()));
  const std::vector<uint8_t> changedAad = {1, 2, 4};
  EXPECT_FALSE(AeadOpen(key, nonce, changedAad, cipher, tag, out.data()));
  EXPECT_EQ(out, untouched);  // nothing is released before the tag matches
}

// Expected texts from Python's datetime.fromtimestamp(..., timezone.utc).
TEST(FormatUtc, WritesIso8601) {
  EXPECT_EQ(FormatUtc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FormatUtc(1700000000), "2023-11-14T22:13:20Z");
  EXPECT_EQ(FormatUtc(951782400 + 86399), "2000-02-29T23:59:59Z");
}

}  // namespace
}  // namespace ipk2qzt
