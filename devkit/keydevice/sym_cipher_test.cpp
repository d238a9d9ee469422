// Sym_Encrypt / Sym_Decrypt through the built library. Known answers: FIPS-197 appendix
// C.1 and SP 800-38A F.1.1 (AES-128-ECB); the padding blocks (AES of sixteen 0x10 bytes
// under each key) were produced with `openssl enc -aes-128-ecb -nopad`. Then the device's
// test switch for nonstandard padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/key_device.h"
#include "ipk2qzt_errors.h"
#include "support/common.h"

namespace {

using tavelin::testing::HexBytes;

// The device key is 32 bytes; AES-128 takes the first 16. The rest is deliberately
// non-zero so that a cipher using it would miss every known answer.
std::vector<uint8_t> DeviceKey(const std::string& aesKeyHex) {
  std::vector<uint8_t> key = HexBytes(aesKeyHex);
  key.resize(32, 0xA5);
  return key;
}

int32_t Encrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& in,
                std::vector<uint8_t>& out, uint32_t capacity) {
  out.assign(capacity, 0xEE);
  uint32_t length = capacity;
  int32_t r = Sym_Encrypt("AES-128-ECB", in.data(), static_cast<uint32_t>(in.size()), key.data(),
                          32, out.data(), &length);
  if (r == 0) out.resize(length);
  return r;
}

int32_t Decrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& in,
                std::vector<uint8_t>& out, uint32_t capacity) {
  out.assign(capacity, 0xEE);
  uint32_t length = capacity;
  int32_t r = Sym_Decrypt("AES-128-ECB", in.data(), static_cast<uint32_t>(in.size()), key.data(),
                          32, out.data(), &length);
  if (r == 0) out.resize(length);
  return r;
}

struct KnownAnswer {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;  // the standard's ciphertext followed by the padding block
};

const KnownAnswer kKnownAnswers[] = {
    {"Fips197AppendixC1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"
     "954f64f2e4e86e9eee82d20216684899"},
    {"Sp80038aF11", "2b7e151628aed2a6abf7158809cf4f3c",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"
     "a254be88e037ddd9d79fb6411c3f9df8"},
    // An empty input is one block of padding.
    {"EmptyInput", "2b7e151628aed2a6abf7158809cf4f3c", "", "a254be88e037ddd9d79fb6411c3f9df8"},
};

class SymKnownAnswer : public testing::TestWithParam<KnownAnswer> {};

TEST_P(SymKnownAnswer, EncryptsToTheStandardsCiphertext) {
  const KnownAnswer& c = GetParam();
  std::vector<uint8_t> out;
  ASSERT_EQ(Encrypt(DeviceKey(c.key), HexBytes(c.plain), out, 200), IPK_OK);
  EXPECT_EQ(out, HexBytes(c.cipher));
}

TEST_P(SymKnownAnswer, DecryptsTheStandardsCiphertext) {
  const KnownAnswer& c = GetParam();
  std::vector<uint8_t> out;
  ASSERT_EQ(Decrypt(DeviceKey(c.key), HexBytes(c.cipher), out, 200), IPK_OK);
  EXPECT_EQ(out, HexBytes(c.plain));
}

INSTANTIATE_TEST_SUITE_P(Vectors, SymKnownAnswer, testing::ValuesIn(kKnownAnswers),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SymCipher, IgnoresTheLastSixteenKeyBytes) {
  std::vector<uint8_t> key = DeviceKey("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> other = key;
  for (size_t i = 16; i < 32; ++i) other[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> a, b;
  ASSERT_EQ(Encrypt(key, HexBytes("00112233445566778899aabbccddeeff"), a, 100), IPK_OK);
  ASSERT_EQ(Encrypt(other, HexBytes("00112233445566778899aabbccddeeff"), b, 100), IPK_OK);
  EXPECT_EQ(a, b);
}

// Plaintext and ciphertext sizes: n bytes become 16 * (n / 16 + 1).
const std::pair<uint32_t, uint32_t> kPaddedSizes[] = {{0, 16},  {1, 16},  {15, 16},
                                                      {16, 32}, {17, 32}, {1000, 1008}};

std::vector<uint8_t> SizedPlaintext(uint32_t size) {
  std::vector<uint8_t> plain(size);
  for (uint32_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  return plain;
}

// n bytes become 16 * (n / 16 + 1) and come back unchanged.
class SymPaddedSize : public testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(SymPaddedSize, PadsToWholeBlocksAndRoundTrips) {
  const auto [plainSize, cipherSize] = GetParam();
  const std::vector<uint8_t> plain = SizedPlaintext(plainSize);
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<uint8_t> cipher, back;
  ASSERT_EQ(Encrypt(key, plain, cipher, plainSize + 100), IPK_OK);
  EXPECT_EQ(cipher.size(), cipherSize);
  // The system gives decryption an output as large as the ciphertext.
  ASSERT_EQ(Decrypt(key, cipher, back, static_cast<uint32_t>(cipher.size())), IPK_OK);
  EXPECT_EQ(back, plain);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SymPaddedSize, testing::ValuesIn(kPaddedSizes));

TEST(SymCipher, EncryptsInPlace) {
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<uint8_t> plain = HexBytes(kKnownAnswers[1].plain);
  plain.resize(40);  // two whole blocks and a tail of 8
  std::vector<uint8_t> expected;
  ASSERT_EQ(Encrypt(key, plain, expected, 100), IPK_OK);
  std::vector<uint8_t> buffer = plain;
  buffer.resize(48);
  uint32_t length = 48;
  ASSERT_EQ(Sym_Encrypt("AES-128-ECB", buffer.data(), 40, key.data(), 32, buffer.data(), &length),
            IPK_OK);
  EXPECT_EQ(length, 48u);
  EXPECT_EQ(buffer, expected);
}

// Large inputs are encrypted in stretches of 16 KiB by another route than small ones: sizes
// around the smallest such input (4 KiB) and the stretches' edges give, block for block,
// what a 16-byte encryption gives (its first block), into another buffer and in place.
TEST(SymCipher, EncryptsLargeInputsBlockForBlockAsSmallOnes) {
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  constexpr uint32_t kStretch = 16 * 1024;
  for (uint32_t size : {4096u - 16, 4096u, 4096u + 17, kStretch, kStretch + 16, 3 * kStretch + 40}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> plain = SizedPlaintext(size);
    std::vector<uint8_t> expected;
    for (uint32_t at = 0; at + 16 <= size; at += 16) {
      std::vector<uint8_t> block;
      ASSERT_EQ(Encrypt(key, std::vector<uint8_t>(plain.begin() + at, plain.begin() + at + 16),
                        block, 32),
                IPK_OK);
      expected.insert(expected.end(), block.begin(), block.begin() + 16);
    }
    std::vector<uint8_t> cipher;
    ASSERT_EQ(Encrypt(key, plain, cipher, size + 16), IPK_OK);
    ASSERT_EQ(cipher.size(), size - size % 16 + 16);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cipher.begin()));
    std::vector<uint8_t> buffer = plain;
    buffer.resize(cipher.size());
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(Sym_Encrypt("AES-128-ECB", buffer.data(), size, key.data(), 32, buffer.data(),
                          &length),
              IPK_OK);
    EXPECT_TRUE(buffer == cipher);
  }
}

// Decryption goes through the ciphertext in stretches of 16 KiB: sizes on either side of
// their edges come back whole, into another buffer and in place.
TEST(SymCipher, DecryptsAcrossItsStretchesIntoAnotherBufferAndInPlace) {
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  constexpr uint32_t kStretch = 16 * 1024;
  for (uint32_t size : {kStretch - 16, kStretch - 1, kStretch, kStretch + 15, 3 * kStretch + 40}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> plain = SizedPlaintext(size);
    std::vector<uint8_t> cipher, back;
    ASSERT_EQ(Encrypt(key, plain, cipher, size + 100), IPK_OK);
    ASSERT_EQ(Decrypt(key, cipher, back, static_cast<uint32_t>(cipher.size())), IPK_OK);
    EXPECT_TRUE(back == plain);
    std::vector<uint8_t> buffer = cipher;
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ASSERT_EQ(Sym_Decrypt("AES-128-ECB", buffer.data(), length, key.data(), 32, buffer.data(),
                          &length),
              IPK_OK);
    buffer.resize(length);
    EXPECT_TRUE(buffer == plain);
  }
}

TEST(SymCipher, RefusesAnOutputTooSmallWithoutWritingIt) {
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  const std::vector<uint8_t> plain(17, 0x42);
  std::vector<uint8_t> cipher;
  ASSERT_EQ(Encrypt(key, plain, cipher, 100), IPK_OK);

  std::vector<uint8_t> out(64, 0xEE);
  uint32_t length = 31;  // 17 bytes need 32
  EXPECT_EQ(Sym_Encrypt("AES-128-ECB", plain.data(), 17, key.data(), 32, out.data(), &length),
            IPK_ERR_OUTPUT_TOO_SMALL);
  EXPECT_EQ(length, 31u);
  length = 16;  // 17 bytes of plaintext in 32 bytes of ciphertext
  EXPECT_EQ(Sym_Decrypt("AES-128-ECB", cipher.data(), 32, key.data(), 32, out.data(), &length),
            IPK_ERR_OUTPUT_TOO_SMALL);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(64, 0xEE));
  length = 17;  // exactly the plaintext is enough
  EXPECT_EQ(Sym_Decrypt("AES-128-ECB", cipher.data(), 32, key.data(), 32, out.data(), &length),
            IPK_OK);
  EXPECT_EQ(length, 17u);
  EXPECT_EQ(out[17], 0xEE);
}

// Lengths whose padded size does not fit 32 bits are refused before any byte is read:
// the input buffer here is far shorter than the length claims.
TEST(SymCipher, RefusesLengthsWhosePaddedSizeOverflows) {
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  uint8_t in[16] = {}, out[16] = {};
  for (uint32_t n : {0xFFFFFFF0u, 0xFFFFFFF5u, 0xFFFFFFFFu}) {
    uint32_t length = sizeof out;
    EXPECT_EQ(Sym_Encrypt("AES-128-ECB", in, n, key.data(), 32, out, &length),
              IPK_ERR_BAD_ARGUMENT)
        << n;
  }
  uint32_t length = sizeof out;  // fits 32 bits, but not this buffer
  EXPECT_EQ(Sym_Encrypt("AES-128-ECB", in, 0xFFFFFFEFu, key.data(), 32, out, &length),
            IPK_ERR_OUTPUT_TOO_SMALL);
}

// A single block whose plaintext is `block` decrypts as a final block with that padding.
struct PaddingCase {
  const char* name;
  const char* block;
  int32_t result;
  uint32_t plainSize = 0;  // of the plaintext an accepted block leaves
};

const PaddingCase kPaddingCases[] = {
    {.name = "ZeroPadByte", .block = "00112233445566778899aabbccddee00",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "PadByteAboveSixteen", .block = "00112233445566778899aabbccddee11",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "PadByteFF", .block = "00112233445566778899aabbccddeeff",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "SecondPadByteWrong", .block = "00112233445566778899aabbcc030203",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "FirstOfSixteenWrong", .block = "00101010101010101010101010101010",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "MiddleOfSixteenWrong", .block = "10101010101010100010101010101010",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "OnePadByte", .block = "00112233445566778899aabbccddee01",
     .result = IPK_OK, .plainSize = 15},
    {.name = "ThreePadBytes", .block = "00112233445566778899aabbcc030303",
     .result = IPK_OK, .plainSize = 13},
    {.name = "WholeBlockOfPadding", .block = "10101010101010101010101010101010",
     .result = IPK_OK, .plainSize = 0},
};

class SymPadding : public testing::TestWithParam<PaddingCase> {};

TEST_P(SymPadding, ChecksEveryPaddingByte) {
  const PaddingCase& c = GetParam();
  const std::vector<uint8_t> key = DeviceKey("000102030405060708090a0b0c0d0e0f");
  // Encrypting 16 bytes yields AES(block) as the first ciphertext block.
  std::vector<uint8_t> cipher, out;
  ASSERT_EQ(Encrypt(key, HexBytes(c.block), cipher, 100), IPK_OK);
  cipher.resize(16);
  ASSERT_EQ(Decrypt(key, cipher, out, 16), c.result);
  if (c.result == IPK_OK) {
    const std::vector<uint8_t> block = HexBytes(c.block);
    EXPECT_EQ(out, std::vector<uint8_t>(block.begin(), block.begin() + c.plainSize));
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SymPadding, testing::ValuesIn(kPaddingCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The test switch IPK2QZT_NONSTANDARD_PADDING=1: ISO/IEC 7816-4 padding (0x80, then zeros)
// in place of PKCS#7. The helpers turn it on for one call only, so that a test can set the
// switched cipher beside the standard one.
void SetNonstandardPadding(const char* value) {
  tavelin::testing::SetProcessVariable("IPK2QZT_NONSTANDARD_PADDING", value);
}
void SetNonstandardPadding(bool on) { SetNonstandardPadding(on ? "1" : nullptr); }

// Encrypts under the standard cipher (off) or the switched one (on).
std::vector<uint8_t> EncryptWith(bool nonstandard, const std::vector<uint8_t>& key,
                                 const std::vector<uint8_t>& plain) {
  SetNonstandardPadding(nonstandard);
  std::vector<uint8_t> out;
  EXPECT_EQ(Encrypt(key, plain, out, static_cast<uint32_t>(plain.size()) + 100), IPK_OK);
  SetNonstandardPadding(false);
  return out;
}

int32_t DecryptWith(bool nonstandard, const std::vector<uint8_t>& key,
                    const std::vector<uint8_t>& cipher, std::vector<uint8_t>& out) {
  SetNonstandardPadding(nonstandard);
  const int32_t r = Decrypt(key, cipher, out, static_cast<uint32_t>(cipher.size()));
  SetNonstandardPadding(false);
  return r;
}

// Whatever a test leaves behind, the next one starts with the standard cipher.
class SymNonstandard : public testing::Test {
 protected:
  void TearDown() override { SetNonstandardPadding(false); }
};

class SymNonstandardPadding : public SymNonstandard,
                              public testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};

// The switched device opens its own output, which has the standard sizes and the standard
// whole blocks but another last block, so neither cipher opens the other's output.
TEST_P(SymNonstandardPadding, RoundTripsWithTheSameSizeButOtherCiphertext) {
  const auto [plainSize, cipherSize] = GetParam();
  const std::vector<uint8_t> plain = SizedPlaintext(plainSize);
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  const std::vector<uint8_t> standard = EncryptWith(false, key, plain);
  const std::vector<uint8_t> nonstandard = EncryptWith(true, key, plain);
  ASSERT_EQ(nonstandard.size(), cipherSize);
  ASSERT_EQ(standard.size(), cipherSize);
  const size_t whole = cipherSize - 16;
  EXPECT_TRUE(std::equal(standard.begin(), standard.begin() + whole, nonstandard.begin()));
  EXPECT_NE(std::vector<uint8_t>(standard.begin() + whole, standard.end()),
            std::vector<uint8_t>(nonstandard.begin() + whole, nonstandard.end()));

  std::vector<uint8_t> back;
  ASSERT_EQ(DecryptWith(true, key, nonstandard, back), IPK_OK);
  EXPECT_EQ(back, plain);
  EXPECT_EQ(DecryptWith(false, key, nonstandard, back), IPK_ERR_BAD_PADDING);
  EXPECT_EQ(DecryptWith(true, key, standard, back), IPK_ERR_BAD_PADDING);
}

// The last block is exactly the tail, 0x80 and zeros: the standard cipher gives the same
// block when it encrypts those 16 bytes as a whole block of plaintext.
TEST_P(SymNonstandardPadding, LastBlockIsTheTailThen80ThenZeros) {
  const uint32_t plainSize = GetParam().first;
  const std::vector<uint8_t> plain = SizedPlaintext(plainSize);
  const std::vector<uint8_t> key = DeviceKey("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> nonstandard = EncryptWith(true, key, plain);
  ASSERT_EQ(nonstandard.size() % 16, 0u);
  std::vector<uint8_t> padded(plain.begin() + (plainSize - plainSize % 16), plain.end());
  padded.push_back(0x80);
  padded.resize(16, 0x00);
  std::vector<uint8_t> expected = EncryptWith(false, key, padded);
  expected.resize(16);
  EXPECT_EQ(std::vector<uint8_t>(nonstandard.end() - 16, nonstandard.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SymNonstandardPadding, testing::ValuesIn(kPaddedSizes));

TEST_F(SymNonstandard, OnlyTheValueOneTurnsItOn) {
  const std::vector<uint8_t> key = DeviceKey("2b7e151628aed2a6abf7158809cf4f3c");
  const std::vector<uint8_t> empty;
  const std::vector<uint8_t> standard = EncryptWith(false, key, empty);
  ASSERT_EQ(standard, HexBytes("a254be88e037ddd9d79fb6411c3f9df8"));
  for (const char* value : {"", "0", "2", "11", "true", " 1"}) {
    SetNonstandardPadding(value);
    std::vector<uint8_t> out;
    ASSERT_EQ(Encrypt(key, empty, out, 16), IPK_OK);
    EXPECT_EQ(out, standard) << '"' << value << '"';
  }
  SetNonstandardPadding(false);
  EXPECT_NE(EncryptWith(true, key, empty), standard);
}

// A single block whose plaintext is `block` decrypts, under the switch, as a final block
// with that padding.
const PaddingCase kNonstandardPaddingCases[] = {
    {.name = "MarkerLast", .block = "00112233445566778899aabbccddee80",
     .result = IPK_OK, .plainSize = 15},
    {.name = "MarkerThenTwoZeros", .block = "00112233445566778899aabbcc800000",
     .result = IPK_OK, .plainSize = 13},
    {.name = "MarkerInTheMiddle", .block = "00112233800000000000000000000000",
     .result = IPK_OK, .plainSize = 4},
    {.name = "WholeBlockOfPadding", .block = "80000000000000000000000000000000",
     .result = IPK_OK, .plainSize = 0},
    {.name = "ZeroBeforeMarkerIsPlaintext", .block = "00000000000000000000000000008000",
     .result = IPK_OK, .plainSize = 14},
    {.name = "NoMarker", .block = "00000000000000000000000000000000",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "OtherByteBeforeZeros", .block = "00112233445566778899aabbccddee00",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "NonZeroAfterMarker", .block = "00112233800000000000000000000001",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "MarkerWithLowBitSet", .block = "00112233445566778899aabbccddee81",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "Pkcs7OnePadByte", .block = "00112233445566778899aabbccddee01",
     .result = IPK_ERR_BAD_PADDING},
    {.name = "Pkcs7WholeBlock", .block = "10101010101010101010101010101010",
     .result = IPK_ERR_BAD_PADDING},
};

class SymNonstandardPaddingCheck : public SymNonstandard,
                                   public testing::WithParamInterface<PaddingCase> {};

TEST_P(SymNonstandardPaddingCheck, ChecksEveryPaddingByte) {
  const PaddingCase& c = GetParam();
  const std::vector<uint8_t> key = DeviceKey("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> block = HexBytes(c.block);
  // The standard cipher's first block of 16 bytes is AES(block).
  std::vector<uint8_t> cipher = EncryptWith(false, key, block);
  cipher.resize(16);
  std::vector<uint8_t> out;
  ASSERT_EQ(DecryptWith(true, key, cipher, out), c.result);
  if (c.result == IPK_OK) {
    EXPECT_EQ(out, std::vector<uint8_t>(block.begin(), block.begin() + c.plainSize));
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SymNonstandardPaddingCheck,
                         testing::ValuesIn(kNonstandardPaddingCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SymCipher, RefusesCiphertextLengthsThatAreNotWholeBlocks) {
  const std::vector<uint8_t> key = DeviceKey("000102030405060708090a0b0c0d0e0f");
  uint8_t in[48] = {}, out[48];
  for (uint32_t n : {0u, 1u, 15u, 17u, 31u, 47u}) {
    uint32_t length = sizeof out;
    EXPECT_EQ(Sym_Decrypt("AES-128-ECB", in, n, key.data(), 32, out, &length),
              IPK_ERR_BAD_CIPHERTEXT_LENGTH)
        << n;
  }
}

// Argument checks shared by both directions.
struct ArgumentCase {
  const char* name;
  const char* algorithm;
  uint32_t keyLength;
  bool nullOutput = false;
  bool nullLength = false;
  int32_t result;
};

const ArgumentCase kArgumentCases[] = {
    {.name = "OtherCipher", .algorithm = "AES-256-ECB", .keyLength = 32,
     .result = IPK_ERR_UNKNOWN_ALGORITHM},
    {.name = "OtherMode", .algorithm = "AES-128-CBC", .keyLength = 32,
     .result = IPK_ERR_UNKNOWN_ALGORITHM},
    {.name = "LowerCaseName", .algorithm = "aes-128-ecb", .keyLength = 32,
     .result = IPK_ERR_UNKNOWN_ALGORITHM},
    {.name = "EmptyName", .algorithm = "", .keyLength = 32,
     .result = IPK_ERR_UNKNOWN_ALGORITHM},
    {.name = "NoName", .algorithm = nullptr, .keyLength = 32,
     .result = IPK_ERR_BAD_ARGUMENT},
    {.name = "KeyOf16", .algorithm = "AES-128-ECB", .keyLength = 16,
     .result = IPK_ERR_BAD_KEY_LENGTH},
    {.name = "KeyOf31", .algorithm = "AES-128-ECB", .keyLength = 31,
     .result = IPK_ERR_BAD_KEY_LENGTH},
    {.name = "KeyOf33", .algorithm = "AES-128-ECB", .keyLength = 33,
     .result = IPK_ERR_BAD_KEY_LENGTH},
    {.name = "KeyOf0", .algorithm = "AES-128-ECB", .keyLength = 0,
     .result = IPK_ERR_BAD_KEY_LENGTH},
    {.name = "NoOutput", .algorithm = "AES-128-ECB", .keyLength = 32, .nullOutput = true,
     .result = IPK_ERR_BAD_ARGUMENT},
    {.name = "NoOutputLength", .algorithm = "AES-128-ECB", .keyLength = 32, .nullLength = true,
     .result = IPK_ERR_BAD_ARGUMENT},
};

class SymArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(SymArguments, AreCheckedInBothDirections) {
  const ArgumentCase& c = GetParam();
  uint8_t key[40] = {}, in[32] = {}, out[64];
  uint32_t length = sizeof out;
  uint8_t* output = c.nullOutput ? nullptr : out;
  uint32_t* outputLength = c.nullLength ? nullptr : &length;
  EXPECT_EQ(Sym_Encrypt(c.algorithm, in, 32, key, c.keyLength, output, outputLength), c.result);
  length = sizeof out;
  EXPECT_EQ(Sym_Decrypt(c.algorithm, in, 32, key, c.keyLength, output, outputLength), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, SymArguments, testing::ValuesIn(kArgumentCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
