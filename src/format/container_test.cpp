#include "format/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"

namespace tavelin::format {
namespace {

std::vector<uint8_t> Filled(size_t size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i * 7);
  return bytes;
}

std::vector<uint8_t> Join(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> file = prefix;
  file.insert(file.end(), content.begin(), content.end());
  return file;
}

// Stores a fresh checksum, so that a test can reach the checks behind it.
void Reseal(std::vector<uint8_t>& file) {
  PutUint32(file.data() + kCrcOffset,
            ContainerCrcReference(0, file.data() + kCrcStart, file.size() - kCrcStart));
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::string out;
  char cell[4];
  for (size_t i = from; i < to; ++i) {
    snprintf(cell, sizeof cell, i + 1 < to ? "%02X " : "%02X", bytes[i]);
    out += cell;
  }
  return out;
}

TEST(ContainerLayout, ExportWorkedExample) {
  const auto block0 = Filled(113, 1), block1 = Filled(113, 2), content = Filled(50, 3);
  std::vector<uint8_t> prefix;
  ASSERT_TRUE(LayOutExportContainer(block0, block1, content, &prefix));
  ASSERT_EQ(prefix.size(), 254u);
  EXPECT_EQ(Hex(prefix, 0, 8), "56 02 00 00 FE 00 00 00");
  EXPECT_EQ(Hex(prefix, 12, 28), "00 71 00 00 1C 00 00 00 01 71 00 00 8D 00 00 00");
  EXPECT_TRUE(std::equal(block0.begin(), block0.end(), prefix.begin() + 28));
  EXPECT_TRUE(std::equal(block1.begin(), block1.end(), prefix.begin() + 141));

  const auto file = Join(prefix, content);
  EXPECT_EQ(GetUint32(file.data() + 8), ContainerCrcReference(0, file.data() + 12, file.size() - 12));
}

TEST(ContainerLayout, ImportWorkedExample) {
  const auto signature = Filled(64, 9), content = Filled(33, 4);
  std::vector<uint8_t> prefix;
  ASSERT_TRUE(LayOutImportContainer(0, signature, content, &prefix));
  ASSERT_EQ(prefix.size(), 84u);
  EXPECT_EQ(Hex(prefix, 0, 8), "56 01 00 00 54 00 00 00");
  EXPECT_EQ(Hex(prefix, 12, 20), "00 40 00 00 14 00 00 00");

  const auto file = Join(prefix, content);
  EXPECT_EQ(GetUint32(file.data() + 8), ContainerCrcReference(0, file.data() + 12, file.size() - 12));
}

TEST(ContainerLayout, TheHeadersReservedBytesAreWrittenAsZeroAndDecodedOnTheirOwn) {
  const ContainerHeader written{kMagic, kExportVersion, 0x01020304, 0xA0B0C0D0};
  uint8_t bytes[kHeaderSize];
  EncodeHeader(written, bytes);
  EXPECT_EQ(DecodeHeaderReserved(bytes), 0u);

  // Little-endian: the byte at offset 2 is the low one.
  bytes[2] = 0x34;
  bytes[3] = 0x12;
  EXPECT_EQ(DecodeHeaderReserved(bytes), 0x1234u);
  const ContainerHeader read = DecodeHeader(bytes);
  EXPECT_EQ(read.magic, written.magic);
  EXPECT_EQ(read.version, written.version);
  EXPECT_EQ(read.dataOffset, written.dataOffset);
  EXPECT_EQ(read.crc, written.crc);
}

TEST(ContainerLayout, BlocksLongerThanARecordCanSayAreRefused) {
  const auto ok = Filled(255, 0), tooLong = Filled(256, 0);
  std::vector<uint8_t> prefix = {42};
  EXPECT_FALSE(LayOutExportContainer(tooLong, ok, {}, &prefix));
  EXPECT_FALSE(LayOutExportContainer(ok, tooLong, {}, &prefix));
  EXPECT_FALSE(LayOutImportContainer(1, tooLong, {}, &prefix));
  EXPECT_EQ(prefix, std::vector<uint8_t>{42});
  EXPECT_TRUE(LayOutImportContainer(1, ok, {}, &prefix));
  EXPECT_EQ(prefix[13], 255);
}

// A valid version-2 file: two blocks of 5 and 7 bytes, 30 bytes of content.
std::vector<uint8_t> ExportFile() {
  std::vector<uint8_t> prefix;
  const auto content = Filled(30, 5);
  LayOutExportContainer(Filled(5, 1), Filled(7, 2), content, &prefix);
  return Join(prefix, content);  // 28 + 5 + 7 + 30 = 70 bytes
}

// A valid version-1 file: a signature of 10 bytes by slot 1, 16 bytes of content.
std::vector<uint8_t> ImportFile() {
  std::vector<uint8_t> prefix;
  const auto content = Filled(16, 6);
  LayOutImportContainer(1, Filled(10, 3), content, &prefix);
  return Join(prefix, content);  // 20 + 10 + 16 = 46 bytes
}

using Damage = void (*)(std::vector<uint8_t>&);

struct ReaderCase {
  const char* what;
  bool exportFile;  // version 2 (record 1 chosen) or version 1
  Damage damage;
  ContainerFault expected;
};

// Where the damages change a block's offset: in record 1 of a version-2 file, and in the one
// record of a version-1 file.
constexpr size_t kRecord1BlockOffsetField = kExportRecord1Offset + kRecordBlockOffsetOffset;
constexpr size_t kImportBlockOffsetField = kImportRecordOffset + kRecordBlockOffsetOffset;

const ReaderCase kReaderCases[] = {
    {.what = "intact version 2", .exportFile = true,
     .damage = [](auto&) {},
     .expected = ContainerFault::kNone},
    {.what = "intact version 1", .exportFile = false,
     .damage = [](auto&) {},
     .expected = ContainerFault::kNone},
    {.what = "27 bytes", .exportFile = true,
     .damage = [](auto& f) { f.resize(27); },
     .expected = ContainerFault::kLength},
    {.what = "19 bytes", .exportFile = false,
     .damage = [](auto& f) { f.resize(19); },
     .expected = ContainerFault::kLength},
    {.what = "wrong magic", .exportFile = true,
     .damage = [](auto& f) { f[kMagicOffset] = 'W'; },
     .expected = ContainerFault::kContent},
    {.what = "wrong magic, resealed", .exportFile = false,
     .damage = [](auto& f) { f[kMagicOffset] = 'W'; Reseal(f); },
     .expected = ContainerFault::kContent},
    {.what = "stored checksum off by one", .exportFile = true,
     .damage = [](auto& f) { f[kCrcOffset] ^= 1; },
     .expected = ContainerFault::kContent},
    {.what = "record reserved byte changed", .exportFile = true,
     .damage = [](auto& f) { f[kExportRecord0Offset + kRecordReservedOffset] = 1; },
     .expected = ContainerFault::kContent},
    {.what = "key block byte flipped", .exportFile = true,
     .damage = [](auto& f) { f[kExportPrefixSize + 2] ^= 0x80; },
     .expected = ContainerFault::kContent},
    {.what = "last content byte flipped", .exportFile = false,
     .damage = [](auto& f) { f.back() ^= 1; },
     .expected = ContainerFault::kContent},
    {.what = "a byte cut off the end", .exportFile = true,
     .damage = [](auto& f) { f.pop_back(); },
     .expected = ContainerFault::kContent},
    // The header outside magic and checksum is not covered and not examined.
    {.what = "version byte 1 in a version-2 file", .exportFile = true,
     .damage = [](auto& f) { f[kVersionOffset] = 1; },
     .expected = ContainerFault::kNone},
    {.what = "header reserved bytes set", .exportFile = false,
     .damage = [](auto& f) { f[kHeaderReservedOffset] = f[kHeaderReservedOffset + 1] = 0xEE; },
     .expected = ContainerFault::kNone},
    {.what = "dataOffset at the end: empty content", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 70); },
     .expected = ContainerFault::kNone},
    // Ranges outside the file are refused even with a correct checksum.
    {.what = "dataOffset one past the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 71); },
     .expected = ContainerFault::kContent},
    {.what = "dataOffset at the top of 32 bits", .exportFile = false,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 0xFFFFFFFF); },
     .expected = ContainerFault::kContent},
    {.what = "block ends exactly at the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kRecord1BlockOffsetField], 63); Reseal(f); },
     .expected = ContainerFault::kNone},
    {.what = "block ends one past the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kRecord1BlockOffsetField], 64); Reseal(f); },
     .expected = ContainerFault::kContent},
    {.what = "block offset beyond the end", .exportFile = false,
     .damage = [](auto& f) { PutUint32(&f[kImportBlockOffsetField], 1000); Reseal(f); },
     .expected = ContainerFault::kContent},
    {.what = "block offset wraps 32 bits", .exportFile = true,
     .damage =
         [](auto& f) {
           f[kExportRecord1Offset + kRecordLengthOffset] = 80;
           PutUint32(&f[kRecord1BlockOffsetField], 0xFFFFFFC0);
           Reseal(f);
         },
     .expected = ContainerFault::kContent},
};

TEST(ContainerReader, DamagedFiles) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = c.exportFile ? ExportFile() : ImportFile();
    c.damage(file);
    ContainerParts parts;
    const ContainerFault fault = c.exportFile ? ReadExportContainer(file, kExportRecord1Offset, &parts)
                                              : ReadImportContainer(file, &parts);
    EXPECT_EQ(fault, c.expected);
    if (fault == ContainerFault::kNone) {
      // Whatever was handed out lies inside the file.
      EXPECT_GE(parts.block.data(), file.data());
      EXPECT_LE(parts.block.data() + parts.block.size(), file.data() + file.size());
      EXPECT_LE(parts.content.data() + parts.content.size(), file.data() + file.size());
    }
  }
}

TEST(ContainerReader, HandsOutTheChosenBlockAndTheContent) {
  const auto file = ExportFile();
  ContainerParts parts;
  ASSERT_EQ(ReadExportContainer(file, kExportRecord0Offset, &parts), ContainerFault::kNone);
  EXPECT_EQ(parts.record.slot, 0);
  EXPECT_EQ(std::vector<uint8_t>(parts.block.begin(), parts.block.end()), Filled(5, 1));
  ASSERT_EQ(ReadExportContainer(file, kExportRecord1Offset, &parts), ContainerFault::kNone);
  EXPECT_EQ(parts.record.slot, 1);
  EXPECT_EQ(std::vector<uint8_t>(parts.block.begin(), parts.block.end()), Filled(7, 2));
  EXPECT_EQ(std::vector<uint8_t>(parts.content.begin(), parts.content.end()), Filled(30, 5));

  const auto signed_ = ImportFile();
  ASSERT_EQ(ReadImportContainer(signed_, &parts), ContainerFault::kNone);
  EXPECT_EQ(parts.record.slot, 1);
  EXPECT_EQ(std::vector<uint8_t>(parts.block.begin(), parts.block.end()), Filled(10, 3));
  EXPECT_EQ(std::vector<uint8_t>(parts.content.begin(), parts.content.end()), Filled(16, 6));
}

TEST(ContainerReader, TheSmallestExportContainerHoldsOnlyItsRecords) {
  std::vector<uint8_t> prefix;
  ASSERT_TRUE(LayOutExportContainer({}, {}, {}, &prefix));
  ASSERT_EQ(prefix.size(), 28u);
  EXPECT_EQ(GetUint32(&prefix[8]), ContainerCrcReference(0, &prefix[12], 16));
  ContainerParts parts;
  EXPECT_EQ(ReadExportContainer(prefix, kExportRecord1Offset, &parts), ContainerFault::kNone);
  EXPECT_TRUE(parts.block.empty());
  EXPECT_TRUE(parts.content.empty());
}

TEST(ContainerReader, AChecksumOverNoBytesIsZero) {
  std::vector<uint8_t> header = {0x56, 2, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(ChecksumMatches(header));
  header[8] = 1;
  EXPECT_FALSE(ChecksumMatches(header));
}

}  // namespace
}  // namespace tavelin::format
