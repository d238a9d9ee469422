// MD5 against answers from outside this code: the test suite of RFC 1321 (A.5) and digests
// computed with Python's hashlib, which shares nothing with it.
#include "crypto/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/common.h"

namespace tavelin::crypto {
namespace {

using testing::Hex;

std::string DigestHex(const void* data, size_t length) {
  Md5 md5;
  md5.Update(data, length);
  uint8_t digest[kMd5DigestSize];
  md5.Final(digest);
  return Hex(digest);
}

// Feeds `data` in pieces of `chunk` bytes.
std::string ChunkedDigestHex(const uint8_t* data, size_t length, size_t chunk) {
  Md5 md5;
  for (size_t done = 0; done < length; done += chunk) {
    md5.Update(data + done, std::min(chunk, length - done));
  }
  uint8_t digest[kMd5DigestSize];
  md5.Final(digest);
  return Hex(digest);
}

// The test content for lengths: byte i = (i * 131 + 17) mod 256. In Python:
//   bytes(((i * 131 + 17) & 0xFF) for i in range(n))
std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 131 + 17);
  return data;
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DigestHex(c.message, std::strlen(c.message)), c.digest) << '"' << c.message << '"';
  }
}

// Lengths on both sides of where the padding needs a second block (55/56) and of block
// boundaries, each hashed from four alignments of the input buffer.
// Expected: hashlib.md5(pattern(n)).hexdigest().
TEST(Md5, PatternLengthsMatchHashlib) {
  struct Case {
    size_t length;
    const char* digest;
  };
  const Case cases[] = {
      {0, "d41d8cd98f00b204e9800998ecf8427e"},       {1, "47ed733b8d10be225eceba344d533586"},
      {55, "96799d8bf84d94466fb1d4785f0eae6c"},      {56, "bf9c6bb58c938814a38d99d564393a53"},
      {57, "9eb14617df5fd442bf0c75940836ac23"},      {63, "35692891f16306d06ba365a887de5dd3"},
      {64, "c99cacee8808c930ea7a2a5f79a58599"},      {65, "99f97c2c46e2953fc2c2b315db172a78"},
      {119, "8c8f2677f6b4338b4477d6842ca735e3"},     {120, "788134ee3f7a478b5eaaed0c7d6965f9"},
      {121, "3c27de96862a8fab5949cd6f070d425c"},     {127, "ae30800159a9a3dd3fa3ec647f999692"},
      {128, "11e4554b8031fd4aa009f2ca792f8989"},     {200, "0cfc2f397fa8c44733a438f956151dd7"},
      {1000, "709ab688f83f5e9c3050302d0274186c"},    {4103, "daaff675e6b2f18f13f88f56bd259e80"},
      {1048589, "b90ace95ce4e8596bab3511b8d032110"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = Pattern(c.length);
    for (size_t shift = 0; shift < 4; ++shift) {
      std::vector<uint8_t> shifted(shift + c.length);
      if (c.length != 0) std::memcpy(shifted.data() + shift, data.data(), c.length);
      EXPECT_EQ(DigestHex(shifted.data() + shift, c.length), c.digest)
          << "length " << c.length << ", buffer shifted by " << shift;
    }
  }
}

// Every length from 0 to 200 at once: the digests of pattern(0) .. pattern(200), in order,
// hashed together. Expected, in Python:
//   outer = hashlib.md5()
//   for n in range(201): outer.update(hashlib.md5(pattern(n)).digest())
TEST(Md5, EveryLengthUpTo200MatchesHashlib) {
  Md5 outer;
  for (size_t length = 0; length <= 200; ++length) {
    const std::vector<uint8_t> data = Pattern(length);
    Md5 inner;
    inner.Update(data.data(), data.size());
    uint8_t digest[kMd5DigestSize];
    inner.Final(digest);
    outer.Update(digest, sizeof digest);
  }
  uint8_t digest[kMd5DigestSize];
  outer.Final(digest);
  EXPECT_EQ(Hex(digest), "62e485016d27c189e23be6a028258411");
}

// However a message is cut into pieces, the digest is that of the message at once: pieces
// that fill the partial block exactly, straddle it, or carry whole blocks beside it.
TEST(Md5, AnyChunkingGivesTheSameDigest) {
  const size_t chunks[] = {1, 2, 3, 7, 55, 56, 63, 64, 65, 119, 127, 128, 129};
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 200; ++length) lengths.push_back(length);
  lengths.insert(lengths.end(), {255, 256, 257, 1000, 4096, 4103});
  for (size_t length : lengths) {
    const std::vector<uint8_t> data = Pattern(length);
    const std::string whole = DigestHex(data.data(), data.size());
    for (size_t chunk : chunks) {
      EXPECT_EQ(ChunkedDigestHex(data.data(), data.size(), chunk), whole)
          << "length " << length << " in pieces of " << chunk;
    }
  }
}

// Pieces of uneven sizes, including empty ones, between the whole blocks.
TEST(Md5, UnevenPiecesGiveTheSameDigest) {
  const std::vector<uint8_t> data = Pattern(3000);
  const std::string whole = DigestHex(data.data(), data.size());
  const size_t pieces[] = {0, 5, 0, 59, 64, 1, 200, 0, 63, 129, 1000, 3, 61};
  Md5 md5;
  size_t done = 0;
  for (size_t piece : pieces) {
    md5.Update(data.data() + done, piece);
    done += piece;
  }
  md5.Update(data.data() + done, data.size() - done);
  uint8_t digest[kMd5DigestSize];
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), whole);
}

// The well-known digest of one million 'a' characters, fed in pieces of 1000.
TEST(Md5, MillionLetterA) {
  const std::string thousand(1000, 'a');
  Md5 md5;
  for (int i = 0; i < 1000; ++i) md5.Update(thousand.data(), thousand.size());
  uint8_t digest[kMd5DigestSize];
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), "7707d6ae4e027c70eea2a935c2296f21");
}

// Past 2^32 bits (512 MiB) the low word of the bit count wraps into the high word, and
// both end up in the padding. Expected: hashlib.md5(bytes(512 * 2**20 + 1000)).hexdigest().
TEST(Md5, BitCountCarriesIntoHighWord) {
  const std::vector<uint8_t> zeros(1 << 20);
  Md5 md5;
  for (int i = 0; i < 512; ++i) md5.Update(zeros.data(), zeros.size());
  md5.Update(zeros.data(), 1000);
  uint8_t digest[kMd5DigestSize];
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), "b0b9022bf39b2600fd66892a61a628c7");
}

// Final clears the state; Reset starts a fresh message, whatever came before.
TEST(Md5, ResetAfterFinalAndMidMessageStartsAfresh) {
  Md5 md5;
  md5.Update("message digest", 14);
  uint8_t digest[kMd5DigestSize];
  md5.Final(digest);
  md5.Reset();
  md5.Update("abc", 3);
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");

  md5.Reset();
  const char* unfinished =
      "an unfinished message that is longer than one block of sixty-four bytes";
  md5.Update(unfinished, std::strlen(unfinished));
  md5.Reset();
  md5.Update("abc", 3);
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace tavelin::crypto
