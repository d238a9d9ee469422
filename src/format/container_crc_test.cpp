#include "format/container_crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tavelin {
namespace {

using CrcFunction = uint32_t (*)(uint32_t, const void*, size_t);

struct Form {
  const char* name;
  CrcFunction crc;
  bool (*available)();  // whether this CPU can run the form
  const char* missing;  // what the CPU lacks when it cannot
};

bool Always() { return true; }

const Form kAllForms[] = {
    {"Reference", &ContainerCrcReference, &Always, ""},
    {"Slice8", &ContainerCrcSlice8, &Always, ""},
    {"Fold", &ContainerCrcFold, &ContainerCrcFoldAvailable, "PCLMULQDQ or SSE4.1"},
    {"FoldWide", &ContainerCrcFoldWide, &ContainerCrcFoldWideAvailable,
     "VPCLMULQDQ, AVX2 or OS support for YMM state"},
    {"Chosen", &ContainerCrc, &Always, ""},
};
const Form kFastForms[] = {kAllForms[1], kAllForms[2], kAllForms[3], kAllForms[4]};

std::string FormName(const ::testing::TestParamInfo<Form>& info) { return info.param.name; }

// A failing test names its form rather than dumping the struct's bytes.
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

// The bytes the known answers below were computed over: the top byte of a 32-bit linear
// congruential generator, x = x * 1103515245 + 12345, started at `seed`.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

std::vector<uint8_t> RandomBytes(size_t size, std::mt19937& rng) {
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

class FormTest : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) {
      GTEST_SKIP() << "this CPU lacks " << GetParam().missing << ", so the form "
                   << GetParam().name << " cannot run";
    }
  }
  uint32_t Crc(uint32_t start, const void* data, size_t size) const {
    return GetParam().crc(start, data, size);
  }
};

// ---- Known answers, every form ---------------------------------------------------------

struct KnownAnswer {
  const char* what;
  uint32_t start;
  const char* text;      // the data, or nullptr for Pattern(pattern_size, pattern_seed)
  size_t pattern_size;
  uint32_t pattern_seed;
  uint32_t expected;
};

// The first three are the checksum's defining values. The rest were computed with Python's
// zlib, using ContainerCrc(c, d) == ~zlib.crc32(d, ~c) on 32 bits:
//   (~zlib.crc32(data, ~start & 0xffffffff)) & 0xffffffff
// with `data` the text, or Pattern() written out in Python the same way.
const KnownAnswer kKnownAnswers[] = {
    {"check string", 0, "123456789", 0, 0, 0x2DFD2D88},
    {"abc", 0, "abc", 0, 0, 0xCA6598D0},
    {"no bytes", 0, "", 0, 0, 0x00000000},
    // Started at all ones, the register runs as the common CRC-32 does: its check value
    // 0xCBF43926, not inverted at the end.
    {"check string from all ones", 0xFFFFFFFF, "123456789", 0, 0, 0x340BC6D9},
    {"pangram", 0, "The quick brown fox jumps over the lazy dog", 0, 0, 0xB9C60808},
    {"one byte", 0, nullptr, 1, 1, 0x01DB7106},
    {"one fold block", 0, nullptr, 64, 2, 0x3D0B3A4F},
    {"1000 bytes, non-zero start", 0x12345678, nullptr, 1000, 3, 0xC2237418},
    {"64 KiB and a tail", 0, nullptr, 65543, 4, 0xA00D5317},
    {"1 MiB and a tail, non-zero start", 0xDEADBEEF, nullptr, 1048589, 5, 0xAFBC6774},
};

using KnownAnswerTest = FormTest;

TEST_P(KnownAnswerTest, MatchesIndependentValues) {
  for (const auto& k : kKnownAnswers) {
    SCOPED_TRACE(k.what);
    const std::vector<uint8_t> data =
        k.text ? std::vector<uint8_t>(k.text, k.text + std::strlen(k.text))
               : Pattern(k.pattern_size, k.pattern_seed);
    EXPECT_EQ(Crc(k.start, data.data(), data.size()), k.expected);
  }
}

TEST_P(KnownAnswerTest, NoBytesLeaveAnyRegisterUnchanged) {
  for (const uint32_t start : {0u, 1u, 0x2DFD2D88u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Crc(start, nullptr, 0), start);
  }
}

INSTANTIATE_TEST_SUITE_P(AllForms, KnownAnswerTest, ::testing::ValuesIn(kAllForms), FormName);

// ---- The reference itself against the definition, bit by bit -------------------------

uint32_t BitByBit(uint32_t crc, const std::vector<uint8_t>& data) {
  for (const uint8_t b : data) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(ContainerCrcReferenceTest, MatchesBitByBitDefinition) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 200; ++round) {
    const std::vector<uint8_t> data = RandomBytes(rng() % 600, rng);
    const auto start = static_cast<uint32_t>(rng());
    ASSERT_EQ(ContainerCrcReference(start, data.data(), data.size()), BitByBit(start, data))
        << "size " << data.size() << ", start " << start;
  }
}

// ---- Fast forms against the reference -------------------------------------------------

using AgreementTest = FormTest;

// Every length up to several 128-byte wide-fold blocks at every alignment within 32 bytes:
// covers the switch from the table to folding, from 128-bit to 256-bit folding, the 16-
// and 32-byte steps and every tail length.
TEST_P(AgreementTest, EveryShortLengthAtEveryAlignment) {
  constexpr size_t kLongest = 5 * 128 + 40;
  std::mt19937 rng(1);
  const std::vector<uint8_t> buffer = RandomBytes(kLongest + 32, rng);
  for (size_t offset = 0; offset < 32; ++offset) {
    for (size_t size = 0; size <= kLongest; ++size) {
      const auto start = static_cast<uint32_t>(rng());
      const uint8_t* p = buffer.data() + offset;
      ASSERT_EQ(Crc(start, p, size), ContainerCrcReference(start, p, size))
          << "offset " << offset << ", size " << size << ", start " << start;
    }
  }
}

TEST_P(AgreementTest, RandomLengthsAtRandomOffsets) {
  std::mt19937 rng(2);
  const std::vector<uint8_t> buffer = RandomBytes(5000 + 64, rng);
  for (int round = 0; round < 3000; ++round) {
    const size_t offset = rng() % 64;
    const size_t size = rng() % 5001;
    const auto start = static_cast<uint32_t>((round % 4 == 0) ? 0 : rng());
    const uint8_t* p = buffer.data() + offset;
    ASSERT_EQ(Crc(start, p, size), ContainerCrcReference(start, p, size))
        << "offset " << offset << ", size " << size << ", start " << start;
  }
}

TEST_P(AgreementTest, LargeBuffers) {
  std::mt19937 rng(3);
  const std::vector<uint8_t> buffer = RandomBytes((3u << 20) + 128, rng);
  for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 15, (size_t{3} << 20) + 61}) {
    for (const size_t offset : {0, 1, 7, 13}) {
      const auto start = static_cast<uint32_t>(rng());
      const uint8_t* p = buffer.data() + offset;
      EXPECT_EQ(Crc(start, p, size), ContainerCrcReference(start, p, size))
          << "offset " << offset << ", size " << size;
    }
  }
}

// A checksum over pieces is the chained calls over the pieces, whatever the cut points
// (empty pieces, pieces shorter and longer than a fold block).
TEST_P(AgreementTest, ChainedCallsEqualOneCall) {
  std::mt19937 rng(4);
  const std::vector<uint8_t> buffer = RandomBytes(20000, rng);
  const uint32_t whole = ContainerCrcReference(0, buffer.data(), buffer.size());
  for (int round = 0; round < 50; ++round) {
    uint32_t crc = 0;
    size_t at = 0;
    while (at < buffer.size()) {
      const size_t piece = std::min(buffer.size() - at, size_t{rng() % (round % 2 ? 300 : 3000)});
      crc = Crc(crc, buffer.data() + at, piece);
      at += piece;
    }
    ASSERT_EQ(crc, whole) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(FastForms, AgreementTest, ::testing::ValuesIn(kFastForms), FormName);

// ---- Combining the checksums of consecutive ranges ------------------------------------

struct Split {
  const char* what;
  size_t first, second;  // the two ranges' lengths, one after the other
};

const Split kSplits[] = {
    {"both empty", 0, 0},
    {"first empty", 0, 77},
    {"second empty", 77, 0},
    {"one byte each", 1, 1},
    {"one byte, then a fold block and a tail", 1, 64 + 13},
    {"odd lengths", 999, 4093},
    {"a piece, then one byte", 1 << 20, 1},
    {"odd, then more than a piece", 3, (1 << 20) + 13},
    {"two large odd ranges", (3 << 20) + 7, (2 << 20) + 61},
};

// The combined checksum is the chained calls over the same bytes, from any register.
TEST(ContainerCrcCombineTest, EqualsChainedCallsForEverySplit) {
  std::mt19937 rng(5);
  const std::vector<uint8_t> buffer = RandomBytes((5u << 20) + 68, rng);
  for (const Split& split : kSplits) {
    SCOPED_TRACE(split.what);
    const uint8_t* first = buffer.data();
    const uint8_t* second = first + split.first;
    for (const uint32_t start : {0u, 0x2DFD2D88u, 0xFFFFFFFFu}) {
      const uint32_t crcOfFirst = ContainerCrc(start, first, split.first);
      EXPECT_EQ(ContainerCrcCombine(crcOfFirst, ContainerCrc(0, second, split.second),
                                    split.second),
                ContainerCrc(crcOfFirst, second, split.second))
          << "start " << start;
    }
  }
}

// A file cut into several ranges, each checksummed from 0, is the whole once they are
// combined in order.
TEST(ContainerCrcCombineTest, RangesCombinedInOrderGiveTheWhole) {
  std::mt19937 rng(6);
  const std::vector<uint8_t> buffer = RandomBytes(300001, rng);
  const uint32_t whole = ContainerCrcReference(0, buffer.data(), buffer.size());
  for (const size_t ranges : {2, 3, 4, 7}) {
    uint32_t crc = 0;
    for (size_t i = 0; i < ranges; ++i) {
      const size_t from = buffer.size() * i / ranges, to = buffer.size() * (i + 1) / ranges;
      crc = ContainerCrcCombine(crc, ContainerCrc(0, buffer.data() + from, to - from), to - from);
    }
    EXPECT_EQ(crc, whole) << ranges << " ranges";
  }
}

// Lengths no buffer here holds: zero bytes leave the checksum of their own at 0, so the
// combine with 0 is the register carried over that many zero bytes. Computed with Python's
// zlib over 1 MiB of zeros at a time, as above: (~zlib.crc32(zeros, ~start)) & 0xffffffff.
TEST(ContainerCrcCombineTest, CarriesARegisterOverLongRunsOfZeros) {
  const struct {
    uint32_t start;
    uint64_t zeros;
    uint32_t expected;
  } kRuns[] = {
      {0x2DFD2D88, 1, 0xE34EF63F},
      {0x2DFD2D88, 1000003, 0xCF3370BA},
      {0x2DFD2D88, (uint64_t{3} << 30) + 1, 0xB78685EF},
      {0x00000001, (uint64_t{1} << 32) + 5, 0xCB5CD3A5},  // beyond 32 bits
  };
  for (const auto& run : kRuns) {
    EXPECT_EQ(ContainerCrcCombine(run.start, 0, run.zeros), run.expected) << run.zeros;
  }
  const std::vector<uint8_t> zeros(1000003);
  EXPECT_EQ(ContainerCrcCombine(0x2DFD2D88, 0, zeros.size()),
            ContainerCrc(0x2DFD2D88, zeros.data(), zeros.size()));
}

}  // namespace
}  // namespace tavelin
