// A decryption's first pass read in ranges, with and without helper threads: the same size,
// fixed part, records, blocks and checksum as the whole-file path's read of the same file,
// wherever the blocks lie against the ranges' edges; a source shorter than its size said
// fails with the read fault.
#include "content/first_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "content/content_path.h"
#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "platform/build_os.h"
#include "platform/files.h"
#include "support/common.h"

namespace tavelin {
namespace {
namespace fs = std::filesystem;

constexpr uint32_t kRange = kFirstPassRangeSize;
// Large enough that the operation reads it with helpers, and not a whole number of ranges.
constexpr uint32_t kLarge = 13 * kRange + 5;

// A container of `size` bytes: a header, the layout's records naming blocks of `length`
// bytes at `offsets`, pseudo-random bytes everywhere else, and the checksum of it all.
std::vector<uint8_t> Container(format::Layout layout, uint32_t size,
                               const std::vector<uint32_t>& offsets, uint8_t length) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = size;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  const bool isExport = layout == format::Layout::kExport;
  bytes[format::kMagicOffset] = format::kMagic;
  bytes[format::kVersionOffset] = isExport ? format::kExportVersion : format::kImportVersion;
  format::PutUint16(&bytes[format::kHeaderReservedOffset], 0);
  format::PutUint32(&bytes[format::kDataOffsetOffset],
                    static_cast<uint32_t>(format::FixedPartSize(layout)));
  for (size_t slot = 0; slot < offsets.size(); ++slot) {
    uint8_t* record = &bytes[format::kHeaderSize + slot * format::kRecordSize];
    record[format::kRecordSlotOffset] = static_cast<uint8_t>(slot);
    record[format::kRecordLengthOffset] = length;
    format::PutUint16(record + format::kRecordReservedOffset, 0);
    format::PutUint32(record + format::kRecordBlockOffsetOffset, offsets[slot]);
  }
  format::PutUint32(&bytes[format::kCrcOffset],
                    ContainerCrc(0, &bytes[format::kCrcStart], size - format::kCrcStart));
  return bytes;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// What a read gave, for comparing two reads field by field.
struct ReadResult {
  ContainerReadFault fault = ContainerReadFault::kNone;
  uint32_t size = 0, checksum = 0;
  std::vector<uint8_t> fixedPart;
  std::vector<size_t> recordsAt;
  std::vector<uint32_t> recordOffsets;
  std::vector<bool> recordsInside;
  std::vector<std::vector<uint8_t>> blocks;
  bool operator==(const ReadResult&) const = default;
};

ReadResult ResultOf(ContainerReadFault fault, const ContainerSource& source) {
  ReadResult result;
  result.fault = fault;
  result.size = source.size;
  result.checksum = source.checksum;
  result.fixedPart.assign(
      source.fixedPart, source.fixedPart + std::min<size_t>(source.size, sizeof source.fixedPart));
  for (size_t i = 0; i < source.recordCount; ++i) {
    result.recordsAt.push_back(source.records[i].at);
    result.recordOffsets.push_back(source.records[i].fields.offset);
    result.recordsInside.push_back(source.records[i].inside);
    result.blocks.push_back(source.blocks[i]);
  }
  return result;
}

ReadResult ReadWith(const ContentPath& path, const fs::path& file, format::Layout layout) {
  ContainerReadFault fault = ContainerReadFault::kNone;
  const std::unique_ptr<OpenedContainer> opened =
      path.ReadContainer(file.u16string().c_str(), layout, &fault);
  return ResultOf(fault, opened != nullptr ? opened->source : ContainerSource());
}

// The file opened as the operation opens it, then read with `helpers` helper threads; what
// happens to the file in between is `between`'s.
ReadResult ReadInRanges(const fs::path& file, format::Layout layout, uint32_t helpers,
                        void (*between)(const fs::path&) = nullptr) {
  ContainerSource source;
  platform::File open;
  EXPECT_EQ(OpenContainerSource(file.u16string().c_str(), layout, &open, &source),
            ContainerReadFault::kNone);
  if (between != nullptr) between(file);
  const ContainerReadFault fault = ReadContainerInRanges(open, helpers, &source);
  return ResultOf(fault, source);
}

struct Case {
  const char* what;
  format::Layout layout;
  uint32_t size;
  std::vector<uint32_t> blockOffsets;  // one per record of the layout
};

// Blocks of 93 bytes, as the development key device's.
constexpr uint8_t kBlock = 93;
const Case kCases[] = {
    {"one range", format::Layout::kExport, 1000, {28, 121}},
    {"blocks in the first range, as the system writes them", format::Layout::kExport, kLarge,
     {28, 121}},
    {"a block across the first edge, one starting a byte before an edge",
     format::Layout::kExport, kLarge, {kRange - 40, 5 * kRange - 1}},
    {"a block ending at an edge, one starting at an edge", format::Layout::kExport, kLarge,
     {2 * kRange - kBlock, 3 * kRange}},
    {"a block ending the file, one beyond its end", format::Layout::kExport, kLarge,
     {kLarge - kBlock, kLarge - kBlock + 1}},
    {"a signature across the last edge", format::Layout::kImport, kLarge, {13 * kRange - 7}},
};

class FirstPassTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return folder_ / name; }
  testing::ScratchFolder folder_{"first-pass"};
};

// However many helpers take part (none: the calling thread reads every range, as when no
// helper can be had), the ranges give what one whole read gives, and so does the
// operation's own read with the helpers it chooses.
TEST_F(FirstPassTest, RangesGiveWhatTheWholeReadGivesWhereverTheBlocksLie) {
  ASSERT_GT(FirstPassHelpers(kLarge), 0u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Container(c.layout, c.size, c.blockOffsets, kBlock);
    Write(Path("sealed.tvl"), bytes);
    const ReadResult whole = ReadWith(TheWholePath(), Path("sealed.tvl"), c.layout);
    ASSERT_EQ(whole.fault, ContainerReadFault::kNone);
    EXPECT_EQ(whole.checksum, format::GetUint32(&bytes[format::kCrcOffset]));
    for (size_t i = 0; i < c.blockOffsets.size(); ++i) {  // the blocks are the file's bytes
      const uint32_t at = c.blockOffsets[i];
      const std::vector<uint8_t> expected =
          at + kBlock <= c.size ? std::vector<uint8_t>(&bytes[at], &bytes[at] + kBlock)
                                : std::vector<uint8_t>{};
      EXPECT_EQ(whole.blocks[i], expected) << "block " << i;
    }
    for (uint32_t helpers = 0; helpers <= kFirstPassMostHelpers; ++helpers) {
      EXPECT_TRUE(ReadInRanges(Path("sealed.tvl"), c.layout, helpers) == whole)
          << helpers << " helpers";
    }
    EXPECT_TRUE(ReadWith(TheBlockPath(), Path("sealed.tvl"), c.layout) == whole);
  }
}

// Calls at once share the process's helpers: each call still reads its container whole.
TEST_F(FirstPassTest, CallsAtOnceEachGetTheirOwnContainer) {
  const Case& c = kCases[2];
  Write(Path("sealed.tvl"), Container(c.layout, c.size, c.blockOffsets, kBlock));
  const ReadResult whole = ReadWith(TheWholePath(), Path("sealed.tvl"), c.layout);
  constexpr int kCalls = 6;
  ReadResult results[kCalls];
  {
    std::vector<std::thread> calls;
    for (ReadResult& result : results) {
      calls.emplace_back([&] { result = ReadWith(TheBlockPath(), Path("sealed.tvl"), c.layout); });
    }
    for (std::thread& call : calls) call.join();
  }
  for (const ReadResult& result : results) EXPECT_TRUE(result == whole);
}

// A source that ends before its size said, once it is open (another program cut it), fails
// with the read fault wherever it now ends: in the fixed part, in a middle range, one byte
// short. Windows lets nobody cut a file that is open for reading without sharing its writes.
TEST_F(FirstPassTest, ASourceCutAfterItsSizeWasTakenFailsWithTheReadFault) {
  if (platform::kWindows) GTEST_SKIP() << "the source cannot change while it is read";
  const struct {
    const char* what;
    void (*cut)(const fs::path&);
  } kCuts[] = {
      {"to nothing", [](const fs::path& path) { fs::resize_file(path, 0); }},
      {"inside the fixed part", [](const fs::path& path) { fs::resize_file(path, 20); }},
      {"inside a middle range",
       [](const fs::path& path) { fs::resize_file(path, 6 * kRange + 3); }},
      {"by its last byte", [](const fs::path& path) { fs::resize_file(path, kLarge - 1); }},
  };
  const Case& c = kCases[2];
  const std::vector<uint8_t> bytes = Container(c.layout, c.size, c.blockOffsets, kBlock);
  for (const auto& cut : kCuts) {
    SCOPED_TRACE(cut.what);
    for (const uint32_t helpers : {0u, kFirstPassMostHelpers}) {
      Write(Path("sealed.tvl"), bytes);
      EXPECT_EQ(ReadInRanges(Path("sealed.tvl"), c.layout, helpers, cut.cut).fault,
                ContainerReadFault::kRead)
          << helpers << " helpers";
    }
  }
}

}  // namespace
}  // namespace tavelin
