#include "format/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/container_check.h"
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

// What a decrypting operation makes of a check: it opens the file, refuses it for its
// length, or refuses it for its content.
enum class ReaderVerdict { kNone, kLength, kContent };

ReaderVerdict VerdictOf(const ContainerCheck& check, size_t recordOffset) {
  const Fault* refusal = check.RefusalFor(recordOffset);
  if (refusal == nullptr) return ReaderVerdict::kNone;
  const bool length = refusal->kind == ContainerFault::kShortHeader ||
                      refusal->kind == ContainerFault::kShortFixedPart;
  return length ? ReaderVerdict::kLength : ReaderVerdict::kContent;
}

// The check of a whole file in memory, with the layout of its version's reader.
ContainerCheck Check(Bytes file, Layout layout) {
  const uint32_t checksum =
      file.size() < kCrcStart
          ? 0
          : ContainerCrc(0, file.data() + kCrcStart, file.size() - kCrcStart);
  return CheckContainer(file.first(std::min(file.size(), kExportMinimumSize)), file.size(),
                        checksum, layout);
}

// Each fault's kind, with its record's place for a record fault ("record 1").
std::vector<std::string> Kinds(const ContainerCheck& check) {
  static const char* const kWords[] = {"short header", "magic",  "short fixed part",
                                       "checksum",     "signer", "record",
                                       "content"};
  std::vector<std::string> kinds;
  for (const Fault& fault : check.Faults()) {
    kinds.push_back(kWords[static_cast<int>(fault.kind)]);
    if (fault.kind == ContainerFault::kRecordOutside) {
      kinds.back() += " " + std::to_string(fault.record);
    }
  }
  return kinds;
}

struct ReaderCase {
  const char* what;
  bool exportFile;  // version 2 (record 1 chosen) or version 1
  Damage damage;
  ReaderVerdict expected;
  std::vector<std::string> faults;  // every fault the check finds, in its order
};

// Where the damages change a block's offset: in record 1 of a version-2 file, and in the one
// record of a version-1 file.
constexpr size_t kRecord1BlockOffsetField = kExportRecord1Offset + kRecordBlockOffsetOffset;
constexpr size_t kImportBlockOffsetField = kImportRecordOffset + kRecordBlockOffsetOffset;

const ReaderCase kReaderCases[] = {
    {.what = "intact version 2", .exportFile = true,
     .damage = [](auto&) {},
     .expected = ReaderVerdict::kNone, .faults = {}},
    {.what = "intact version 1", .exportFile = false,
     .damage = [](auto&) {},
     .expected = ReaderVerdict::kNone, .faults = {}},
    {.what = "27 bytes", .exportFile = true,
     .damage = [](auto& f) { f.resize(27); },
     .expected = ReaderVerdict::kLength, .faults = {"short fixed part", "checksum"}},
    {.what = "19 bytes", .exportFile = false,
     .damage = [](auto& f) { f.resize(19); },
     .expected = ReaderVerdict::kLength, .faults = {"short fixed part", "checksum"}},
    {.what = "11 bytes", .exportFile = false,
     .damage = [](auto& f) { f.resize(11); },
     .expected = ReaderVerdict::kLength, .faults = {"short header"}},
    {.what = "wrong magic", .exportFile = true,
     .damage = [](auto& f) { f[kMagicOffset] = 'W'; },
     .expected = ReaderVerdict::kContent, .faults = {"magic"}},
    {.what = "wrong magic, resealed", .exportFile = false,
     .damage = [](auto& f) { f[kMagicOffset] = 'W'; Reseal(f); },
     .expected = ReaderVerdict::kContent, .faults = {"magic"}},
    {.what = "stored checksum off by one", .exportFile = true,
     .damage = [](auto& f) { f[kCrcOffset] ^= 1; },
     .expected = ReaderVerdict::kContent, .faults = {"checksum"}},
    {.what = "record reserved byte changed", .exportFile = true,
     .damage = [](auto& f) { f[kExportRecord0Offset + kRecordReservedOffset] = 1; },
     .expected = ReaderVerdict::kContent, .faults = {"checksum"}},
    {.what = "key block byte flipped", .exportFile = true,
     .damage = [](auto& f) { f[kExportPrefixSize + 2] ^= 0x80; },
     .expected = ReaderVerdict::kContent, .faults = {"checksum"}},
    {.what = "last content byte flipped", .exportFile = false,
     .damage = [](auto& f) { f.back() ^= 1; },
     .expected = ReaderVerdict::kContent, .faults = {"checksum"}},
    {.what = "a byte cut off the end", .exportFile = true,
     .damage = [](auto& f) { f.pop_back(); },
     .expected = ReaderVerdict::kContent, .faults = {"checksum"}},
    // The header outside magic and checksum is not covered and not examined.
    {.what = "version byte 1 in a version-2 file", .exportFile = true,
     .damage = [](auto& f) { f[kVersionOffset] = 1; },
     .expected = ReaderVerdict::kNone, .faults = {}},
    {.what = "header reserved bytes set", .exportFile = false,
     .damage = [](auto& f) { f[kHeaderReservedOffset] = f[kHeaderReservedOffset + 1] = 0xEE; },
     .expected = ReaderVerdict::kNone, .faults = {}},
    {.what = "dataOffset at the end: empty content", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 70); },
     .expected = ReaderVerdict::kNone, .faults = {}},
    // Ranges outside the file are refused even with a correct checksum.
    {.what = "dataOffset one past the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 71); },
     .expected = ReaderVerdict::kContent, .faults = {"content"}},
    {.what = "dataOffset at the top of 32 bits", .exportFile = false,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 0xFFFFFFFF); },
     .expected = ReaderVerdict::kContent, .faults = {"content"}},
    {.what = "block ends exactly at the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kRecord1BlockOffsetField], 63); Reseal(f); },
     .expected = ReaderVerdict::kNone, .faults = {}},
    {.what = "block ends one past the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kRecord1BlockOffsetField], 64); Reseal(f); },
     .expected = ReaderVerdict::kContent, .faults = {"record 1"}},
    {.what = "block offset beyond the end", .exportFile = false,
     .damage = [](auto& f) { PutUint32(&f[kImportBlockOffsetField], 1000); Reseal(f); },
     .expected = ReaderVerdict::kContent, .faults = {"record 0"}},
    {.what = "block offset wraps 32 bits", .exportFile = true,
     .damage =
         [](auto& f) {
           f[kExportRecord1Offset + kRecordLengthOffset] = 80;
           PutUint32(&f[kRecord1BlockOffsetField], 0xFFFFFFC0);
           Reseal(f);
         },
     .expected = ReaderVerdict::kContent, .faults = {"record 1"}},
    // Record 0 is the concern of a reader of slot 0 alone.
    {.what = "the other record's block beyond the end", .exportFile = true,
     .damage =
         [](auto& f) {
           PutUint32(&f[kExportRecord0Offset + kRecordBlockOffsetOffset], 70);
           Reseal(f);
         },
     .expected = ReaderVerdict::kNone, .faults = {"record 0"}},
    {.what = "signed in slot 2", .exportFile = false,
     .damage = [](auto& f) { f[kImportRecordOffset + kRecordSlotOffset] = 2; Reseal(f); },
     .expected = ReaderVerdict::kContent, .faults = {"signer"}},
    {.what = "every fault behind the checksum at once", .exportFile = true,
     .damage =
         [](auto& f) {
           PutUint32(&f[kExportRecord0Offset + kRecordBlockOffsetOffset], 70);
           PutUint32(&f[kRecord1BlockOffsetField], 70);
           PutUint32(&f[kDataOffsetOffset], 71);
           f.back() ^= 1;
         },
     .expected = ReaderVerdict::kContent,
     .faults = {"checksum", "record 0", "record 1", "content"}},
};

TEST(ContainerReader, DamagedFiles) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = c.exportFile ? ExportFile() : ImportFile();
    c.damage(file);
    const ContainerCheck check = Check(file, c.exportFile ? Layout::kExport : Layout::kImport);
    EXPECT_EQ(VerdictOf(check, c.exportFile ? kExportRecord1Offset : kImportRecordOffset),
              c.expected);
    EXPECT_EQ(Kinds(check), c.faults);
    if (c.expected == ReaderVerdict::kNone) {
      // Whatever the reader takes lies inside the file.
      const KeyRecord& record = check.Records()[c.exportFile ? 1 : 0].fields;
      EXPECT_LE(uint64_t{record.offset} + record.length, file.size());
      EXPECT_LE(check.header.dataOffset, file.size());
      EXPECT_EQ(check.contentLength, file.size() - check.header.dataOffset);
    }
  }
}

TEST(ContainerReader, HandsOutTheChosenBlockAndTheContent) {
  const auto file = ExportFile();
  ContainerCheck check = Check(file, Layout::kExport);
  ASSERT_EQ(check.RefusalFor(ExportRecordOffset(0)), nullptr);
  ASSERT_EQ(check.Records().size(), 2u);
  for (size_t slot = 0; slot < 2; ++slot) {
    const RecordInFile& record = check.Records()[slot];
    EXPECT_EQ(record.at, ExportRecordOffset(slot));
    EXPECT_EQ(record.fields.slot, slot);
    EXPECT_TRUE(record.inside);
  }
  const KeyRecord& record0 = check.Records()[0].fields;
  const KeyRecord& record1 = check.Records()[1].fields;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + record0.offset,
                                 file.begin() + record0.offset + record0.length),
            Filled(5, 1));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + record1.offset,
                                 file.begin() + record1.offset + record1.length),
            Filled(7, 2));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + check.header.dataOffset, file.end()),
            Filled(30, 5));
  EXPECT_EQ(check.contentLength, 30u);

  const auto signed_ = ImportFile();
  check = Check(signed_, Layout::kImport);
  ASSERT_EQ(check.RefusalFor(kImportRecordOffset), nullptr);
  ASSERT_EQ(check.Records().size(), 1u);
  const KeyRecord& signer = check.Records()[0].fields;
  EXPECT_EQ(signer.slot, 1);
  EXPECT_EQ(std::vector<uint8_t>(signed_.begin() + signer.offset,
                                 signed_.begin() + signer.offset + signer.length),
            Filled(10, 3));
  EXPECT_EQ(std::vector<uint8_t>(signed_.begin() + check.header.dataOffset, signed_.end()),
            Filled(16, 6));
}

TEST(ContainerReader, TheSmallestExportContainerHoldsOnlyItsRecords) {
  std::vector<uint8_t> prefix;
  ASSERT_TRUE(LayOutExportContainer({}, {}, {}, &prefix));
  ASSERT_EQ(prefix.size(), 28u);
  EXPECT_EQ(GetUint32(&prefix[8]), ContainerCrcReference(0, &prefix[12], 16));
  const ContainerCheck check = Check(prefix, Layout::kExport);
  EXPECT_EQ(check.RefusalFor(kExportRecord1Offset), nullptr);
  EXPECT_EQ(check.Records()[1].fields.length, 0u);
  EXPECT_EQ(check.contentLength, 0u);
}

TEST(ContainerReader, AChecksumOverNoBytesIsZero) {
  std::vector<uint8_t> header = {0x56, 2, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ContainerCrc(0, header.data() + kCrcStart, 0), 0u);
  EXPECT_EQ(Kinds(Check(header, Layout::kNone)), std::vector<std::string>{"short fixed part"});
  header[8] = 1;
  EXPECT_EQ(Kinds(Check(header, Layout::kNone)),
            (std::vector<std::string>{"short fixed part", "checksum"}));
}

// Whether every reader refuses the file: the version-2 reader of either slot and the
// version-1 reader, each with its own layout.
bool EveryReaderRefuses(Bytes file) {
  const ContainerCheck asExport = Check(file, Layout::kExport);
  const ContainerCheck asImport = Check(file, Layout::kImport);
  return asExport.RefusalFor(ExportRecordOffset(0)) != nullptr &&
         asExport.RefusalFor(ExportRecordOffset(1)) != nullptr &&
         asImport.RefusalFor(kImportRecordOffset) != nullptr;
}

struct UnknownVersionCase {
  const char* what;
  bool exportFile;  // made from the version-2 file, else the version-1 one; then version 7
  Damage damage;
  std::vector<std::string> faults;
  bool everyReaderRefuses;
};

// A version the system never writes goes to either reader, each taking it with its own
// layout; it is faulted where both readers refuse it whatever its records say.
const UnknownVersionCase kUnknownVersionCases[] = {
    {.what = "a version-2 file", .exportFile = true,
     .damage = [](auto&) {}, .faults = {}, .everyReaderRefuses = false},
    {.what = "a version-1 file", .exportFile = false,
     .damage = [](auto&) {}, .faults = {}, .everyReaderRefuses = false},
    {.what = "dataOffset one past the end", .exportFile = true,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 71); },
     .faults = {"content"}, .everyReaderRefuses = true},
    {.what = "dataOffset at the top of 32 bits", .exportFile = false,
     .damage = [](auto& f) { PutUint32(&f[kDataOffsetOffset], 0xFFFFFFFF); },
     .faults = {"content"}, .everyReaderRefuses = true},
    {.what = "the header alone, its checksum that of no bytes", .exportFile = true,
     .damage = [](auto& f) { f.resize(kHeaderSize); PutUint32(&f[kCrcOffset], 0); },
     .faults = {"short fixed part"}, .everyReaderRefuses = true},
    {.what = "19 bytes", .exportFile = false,
     .damage = [](auto& f) { f.resize(19); },
     .faults = {"short fixed part", "checksum"}, .everyReaderRefuses = true},
    {.what = "a content byte flipped", .exportFile = true,
     .damage = [](auto& f) { f.back() ^= 1; },
     .faults = {"checksum"}, .everyReaderRefuses = true},
};

TEST(ContainerReader, AnUnknownVersionIsFaultedWhereEveryReaderRefusesIt) {
  EXPECT_EQ(LayoutOfVersion(7), Layout::kNone);
  EXPECT_EQ(FixedPartSize(Layout::kNone), 20u);
  for (const UnknownVersionCase& c : kUnknownVersionCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = c.exportFile ? ExportFile() : ImportFile();
    file[kVersionOffset] = 7;
    c.damage(file);
    const ContainerCheck check = Check(file, LayoutOfVersion(file[kVersionOffset]));
    EXPECT_EQ(Kinds(check), c.faults);
    EXPECT_TRUE(check.Records().empty());
    EXPECT_EQ(EveryReaderRefuses(file), c.everyReaderRefuses);
    if (c.faults.empty()) {
      EXPECT_TRUE(check.contentInside);
      EXPECT_EQ(check.contentLength, file.size() - check.header.dataOffset);
    }
  }
}

TEST(ContainerReader, TheRecordOfASlotIsChosenInTheLayout) {
  EXPECT_EQ(ExportRecordOffset(0), 12u);
  EXPECT_EQ(ExportRecordOffset(1), 20u);
  EXPECT_EQ(LayoutOfVersion(kExportVersion), Layout::kExport);
  EXPECT_EQ(LayoutOfVersion(kImportVersion), Layout::kImport);
  EXPECT_EQ(FixedPartSize(Layout::kExport), 28u);
  EXPECT_EQ(FixedPartSize(Layout::kImport), 20u);
}

}  // namespace
}  // namespace tavelin::format
