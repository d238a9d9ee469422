// The content steps on both paths: in pieces and whole give the same containers and the same
// plaintexts at every size around the piece's edges, with the same lines; a container that
// changes between the two passes, a device error in the middle of a stream and a full disk
// leave no target and keep an older one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/block_path.h"
#include "content/content_path.h"
#include "format/byte_order.h"
#include "format/container.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "log/log_channel.h"
#include "platform/build_os.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "support/common.h"
#include "support/connected_log.h"
#include "support/file_size_limit.h"

namespace tavelin {
namespace {
namespace fs = std::filesystem;

const uint8_t kKey[kFileKeySize] = {9,  8,  7,  6,  5,  4,  3,  2,  1,  0,  11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
constexpr uint32_t kPiece = kCipherPieceSize;
const uint32_t kSizes[] = {0, 1, 15, 16, 17, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 3};
const ContentPath* const kPaths[] = {&TheBlockPath(), &TheWholePath()};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Content(uint32_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

// A version-2 prefix with fixed key blocks: only the content decides the rest.
std::vector<uint8_t> Prefix() {
  const std::vector<uint8_t> block0(93, 0xA0), block1(93, 0xB1);
  std::vector<uint8_t> prefix;
  format::LayOutExportContainer(block0, block1, {}, &prefix);
  return prefix;
}

class ContentPathsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_ = new testing::ConnectedLog("content-paths", OUTPUT_LIBRARY_FILE);
  }
  static void TearDownTestSuite() { delete log_; }
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(log_->Folder().Path())) {
      if (entry.path() != log_->LogFile()) fs::remove_all(entry.path());
    }
    log_->Clear();
  }
  void TearDown() override {
    testing::SetProcessVariable("IPK2QZT_FAIL", nullptr);
    platform::FailLargeAllocation(-1);
    platform::RefuseThreadStarts(false);
  }

  fs::path Path(const std::string& name) const { return log_->Folder() / name; }

  // The messages logged since the last call, which empties the log.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : log_->Read()) lines.push_back(line.message);
    log_->Clear();
    return lines;
  }

  Sealing Seal(const std::string& source, const std::string& target, const ContentPath& path) {
    return path.Seal(Path(source).u16string().c_str(), kKey, Prefix(),
                     Path(target).u16string().c_str());
  }

  // Reads, checks and opens a container; the content step's outcome.
  ContentDecryption Open(const std::string& source, const std::string& target,
                         const ContentPath& path,
                         void (*betweenPasses)(const fs::path&) = nullptr) {
    ContainerReadFault fault = ContainerReadFault::kRead;
    const std::unique_ptr<OpenedContainer> container =
        path.ReadContainer(Path(source).u16string().c_str(), format::Layout::kExport, &fault);
    EXPECT_EQ(fault, ContainerReadFault::kNone);
    if (container == nullptr) return ContentDecryption::kFailed;
    EXPECT_EQ(container->check.RefusalFor(format::ExportRecordOffset(0)), nullptr);
    EXPECT_EQ(container->source.records[0].at, format::ExportRecordOffset(0));
    const std::vector<uint8_t>& block = container->source.blocks[0];
    EXPECT_EQ(std::string(block.begin(), block.end()), std::string(93, '\xA0'));
    if (betweenPasses != nullptr) betweenPasses(Path(source));
    return container->DecryptContent(kKey, Path(target).u16string().c_str());
  }

  // Everything in the folder but the log, by name.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(log_->Folder().Path())) {
      if (entry.path().filename() != "log.txt") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static testing::ConnectedLog* log_;
};

testing::ConnectedLog* ContentPathsTest::log_ = nullptr;

TEST_F(ContentPathsTest, PiecesAndWholeGiveTheSameContainersAndPlaintexts) {
  for (uint32_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string plain = Content(size, size);
    Spit(Path("plain.bin"), plain);
    ASSERT_EQ(Seal("plain.bin", "pieces.tvl", TheBlockPath()), Sealing::kDone);
    ASSERT_EQ(Seal("plain.bin", "whole.tvl", TheWholePath()), Sealing::kDone);
    const std::string container = Slurp(Path("pieces.tvl"));
    EXPECT_TRUE(container == Slurp(Path("whole.tvl")));
    EXPECT_EQ(container.size(), 28 + 2 * 93 + (size / 16 + 1) * 16);
    const auto* bytes = reinterpret_cast<const uint8_t*>(container.data());
    EXPECT_EQ(bytes[format::kMagicOffset], format::kMagic);
    EXPECT_EQ(format::GetUint32(bytes + format::kCrcOffset),
              ContainerCrc(0, bytes + format::kCrcStart, container.size() - format::kCrcStart));
    EXPECT_EQ(Lines(), (std::vector<std::string>(2, "FileEn - Sym_Encrypt[0]")));

    for (const ContentPath* path : kPaths) {
      ASSERT_EQ(Open("pieces.tvl", path == &TheBlockPath() ? "back-pieces.bin" : "back-whole.bin",
                     *path),
                ContentDecryption::kDone);
    }
    EXPECT_TRUE(Slurp(Path("back-pieces.bin")) == plain);
    EXPECT_TRUE(Slurp(Path("back-whole.bin")) == plain);
    EXPECT_EQ(Lines(), (std::vector<std::string>(2, "FileDe - Sym_Decrypt[0]")));
  }
}

// The content is not a whole number of blocks: the device refuses it on both paths alike.
TEST_F(ContentPathsTest, AContentTheCipherRefusesIsRefusedOnBothPaths) {
  Spit(Path("plain.bin"), Content(3 * kPiece + 3, 1));
  ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
  std::string container = Slurp(Path("sealed.tvl"));
  container.pop_back();
  const uint32_t crc = ContainerCrc(0, container.data() + format::kCrcStart,
                                    container.size() - format::kCrcStart);
  for (size_t i = 0; i < 4; ++i) {
    container[format::kCrcOffset + i] = static_cast<char>(crc >> (8 * i));
  }
  Spit(Path("sealed.tvl"), container);
  Lines();
  for (const ContentPath* path : kPaths) {
    Spit(Path("back.bin"), "an older plain file");
    EXPECT_EQ(Open("sealed.tvl", "back.bin", *path), ContentDecryption::kFailed);
    EXPECT_EQ(Slurp(Path("back.bin")), "an older plain file");
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_NE(lines[0], "FileDe - Sym_Decrypt[0]");
}

// The format allows a dataOffset inside the header: the content then runs from there, over
// header bytes the checksum does not cover, and both paths open those same bytes.
TEST_F(ContentPathsTest, AContentThatStartsInsideTheHeaderOpensTheSameOnBothPaths) {
  const std::string plain = Content(100, 5);
  Spit(Path("plain.bin"), plain);
  ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
  std::string container = Slurp(Path("sealed.tvl"));
  // From 6 on the content is whole blocks with the container's own blocks last.
  const uint32_t dataOffset = static_cast<uint32_t>(Prefix().size() % 16);
  ASSERT_LT(dataOffset, format::kCrcStart);
  format::PutUint32(reinterpret_cast<uint8_t*>(container.data()) + format::kDataOffsetOffset,
                    dataOffset);
  Spit(Path("sealed.tvl"), container);
  Lines();
  for (const ContentPath* path : kPaths) {
    EXPECT_EQ(Open("sealed.tvl", path == &TheBlockPath() ? "back-pieces.bin" : "back-whole.bin",
                   *path),
              ContentDecryption::kDone);
  }
  const std::string opened = Slurp(Path("back-pieces.bin"));
  EXPECT_TRUE(opened == Slurp(Path("back-whole.bin")));
  EXPECT_EQ(opened.size(), Prefix().size() - dataOffset + plain.size());
  EXPECT_TRUE(opened.ends_with(plain));
  EXPECT_EQ(Lines(), (std::vector<std::string>(2, "FileDe - Sym_Decrypt[0]")));
}

// Flips one bit of the byte `fromEnd` bytes before the container's end.
void FlipByteFromEnd(const fs::path& path, std::streamoff fromEnd) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(-fromEnd, std::ios::end);
  const char byte = static_cast<char>(file.get());
  file.seekp(-fromEnd, std::ios::end);
  file.put(static_cast<char>(byte ^ 1));
}

// In the first, a middle and the last of the content's four pieces.
void FlipInFirstPiece(const fs::path& path) { FlipByteFromEnd(path, 3 * kPiece + 16); }
void FlipInMiddlePiece(const fs::path& path) { FlipByteFromEnd(path, 2 * kPiece); }
void FlipLastByte(const fs::path& path) { FlipByteFromEnd(path, 1); }

// Neither throws where the file is locked: the test then looks at what the file holds.
void CutLastPiece(const fs::path& path) {
  std::error_code error;
  fs::resize_file(path, fs::file_size(path) - kPiece, error);
}

// Windows keeps the container from being written while the operation holds it open;
// elsewhere it can change between the passes, and the second pass notices.
TEST_F(ContentPathsTest, AContainerThatChangesBetweenThePassesLeavesNoTarget) {
  Spit(Path("plain.bin"), Content(3 * kPiece + 3, 2));
  ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
  Lines();
  for (auto change : {FlipInFirstPiece, FlipInMiddlePiece, FlipLastByte, CutLastPiece}) {
    Spit(Path("back.bin"), "an older plain file");
    const std::string before = Slurp(Path("sealed.tvl"));
    const ContentDecryption opened = Open("sealed.tvl", "back.bin", TheBlockPath(), change);
    if (platform::kWindows) {
      EXPECT_EQ(Slurp(Path("sealed.tvl")), before);
      EXPECT_EQ(opened, ContentDecryption::kDone);
    } else {
      EXPECT_EQ(opened, ContentDecryption::kSourceChanged);
      EXPECT_EQ(Slurp(Path("back.bin")), "an older plain file");
      EXPECT_EQ(Names(), (std::vector<std::string>{"back.bin", "plain.bin", "sealed.tvl"}));
      EXPECT_EQ(Lines(), std::vector<std::string>{});  // the operation logs the content error
    }
    ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
    Lines();
  }
}

// A source that does not end where its size said when it was opened is never sealed: the
// read-length line, on both paths. Windows lets nobody write a source while it is read.
// The reader runs up to PiecePipeline::kSlots pieces ahead of the writer, so the source is
// long enough that it is still being read when the first piece is written.
TEST_F(ContentPathsTest, ASourceThatGrowsOrShrinksWhileItIsReadIsNeverSealed) {
  if (platform::kWindows) GTEST_SKIP() << "the source cannot change while it is read";
  const std::string plain = Content(10 * kPiece + 3, 6);
  const struct {
    const char* what;
    void (*change)(const fs::path&);
  } kChanges[] = {
      {"one byte appended", [](const fs::path& path) { std::ofstream(path, std::ios::app) << 'x'; }},
      {"one byte cut", [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) - 1); }},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.what);
    Spit(Path("plain.bin"), plain);
    bool changed = false;
    const bool encrypted = EncryptFileInPieces(
        Path("plain.bin").u16string().c_str(), static_cast<uint32_t>(Prefix().size()), kKey,
        [&](const uint8_t*, uint32_t) {
          if (!changed) change.change(Path("plain.bin"));  // after the first piece
          changed = true;
          return true;
        });
    EXPECT_TRUE(changed);
    EXPECT_FALSE(encrypted);
    EXPECT_EQ(Lines(), std::vector<std::string>{"FileEn - 文件读取长度错误"});
  }
}

// A procfs file's size says 0, and its reads give bytes all the same: on both paths it is
// refused, and no target is left.
TEST_F(ContentPathsTest, ASourceThatGivesMoreThanItsSizeIsNeverSealed) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no procfs here";
  for (const ContentPath* path : kPaths) {
    SCOPED_TRACE(path == &TheBlockPath() ? "in pieces" : "whole");
    EXPECT_EQ(path->Seal(u"/proc/self/status", kKey, Prefix(), Path("status.tvl").u16string().c_str()),
              Sealing::kContentFailed);
    EXPECT_EQ(Lines(), std::vector<std::string>{"FileEn - 文件读取长度错误"});
    EXPECT_EQ(Names(), std::vector<std::string>{});
  }
}

// The block path overlaps reading, the cipher and writing: a stage that fails at the first,
// a middle or the last of the four pieces stops the call with today's lines, no target and
// the older one kept.
const uint32_t kFourPieces = 3 * kPiece + 3;
struct FailingPiece {
  const char* name;
  uint32_t call;  // the device's call that fails, from 1: piece `call` (of 4)
};
const FailingPiece kFailingPieces[] = {{"first", 1}, {"middle", 2}, {"last", 4}};

TEST_F(ContentPathsTest, ADeviceErrorAtAnyPieceLeavesNoTargetAndKeepsTheOlderOne) {
  Spit(Path("plain.bin"), Content(kFourPieces, 3));
  ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
  Lines();
  for (const FailingPiece& piece : kFailingPieces) {
    SCOPED_TRACE(piece.name);
    Spit(Path("old.tvl"), "an older container");
    Spit(Path("back.bin"), "an older plain file");
    const std::string at = "77@" + std::to_string(piece.call);
    testing::SetProcessVariable("IPK2QZT_FAIL", ("Sym_Encrypt:" + at).c_str());
    EXPECT_EQ(Seal("plain.bin", "old.tvl", TheBlockPath()), Sealing::kContentFailed);
    EXPECT_EQ(Lines(), std::vector<std::string>{"FileEn - Sym_Encrypt[77]"});
    testing::SetProcessVariable("IPK2QZT_FAIL", ("Sym_Decrypt:" + at).c_str());
    EXPECT_EQ(Open("sealed.tvl", "back.bin", TheBlockPath()), ContentDecryption::kFailed);
    EXPECT_EQ(Lines(), std::vector<std::string>{"FileDe - Sym_Decrypt[77]"});

    EXPECT_EQ(Slurp(Path("old.tvl")), "an older container");
    EXPECT_EQ(Slurp(Path("back.bin")), "an older plain file");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"back.bin", "old.tvl", "plain.bin", "sealed.tvl"}));
  }
}

// A decryption in pieces makes its padding block with one encryption of an empty input,
// before the first piece: a device that refuses it fails the decryption with its own code.
TEST_F(ContentPathsTest, APaddingBlockTheDeviceRefusesFailsTheDecryptionWithItsCode) {
  Spit(Path("plain.bin"), Content(kFourPieces, 6));
  ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
  Spit(Path("back.bin"), "an older plain file");
  Lines();
  testing::SetProcessVariable("IPK2QZT_FAIL", "Sym_Encrypt:78@2");
  EXPECT_EQ(Open("sealed.tvl", "back.bin", TheBlockPath()),
            ContentDecryption::kDone);  // once a call
  testing::SetProcessVariable("IPK2QZT_FAIL", "Sym_Encrypt:78");
  EXPECT_EQ(Open("sealed.tvl", "back.bin", TheBlockPath()), ContentDecryption::kFailed);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"FileDe - Sym_Decrypt[0]", "FileDe - Sym_Decrypt[78]"}));
  EXPECT_TRUE(Slurp(Path("back.bin")) == Content(kFourPieces, 6));
}

TEST_F(ContentPathsTest, AFullDiskAtAnyPieceKeepsTheOlderTarget) {
  if (!testing::FileSizeLimit::Available()) GTEST_SKIP() << "this OS has no file size cap";
  Spit(Path("plain.bin"), Content(kFourPieces, 4));
  ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
  Lines();
  // Both the container and the plaintext are longer than 3 pieces.
  for (uint64_t limit : {uint64_t{kPiece / 2}, uint64_t{2 * kPiece + kPiece / 2},
                         uint64_t{3 * kPiece + 1}}) {
    SCOPED_TRACE(limit);
    Spit(Path("old.tvl"), "an older container");
    Spit(Path("back.bin"), "an older plain file");
    {
      const testing::FileSizeLimit cap(limit);
      EXPECT_EQ(Seal("plain.bin", "old.tvl", TheBlockPath()), Sealing::kTargetNotWritten);
      EXPECT_EQ(Open("sealed.tvl", "back.bin", TheBlockPath()), ContentDecryption::kFailed);
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FileEn - Sym_Encrypt[0]",
                                                 "FileDe - Sym_Decrypt[0]", "FileDe - 文件写入失败"}));
    EXPECT_EQ(Slurp(Path("old.tvl")), "an older container");
    EXPECT_EQ(Slurp(Path("back.bin")), "an older plain file");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"back.bin", "old.tvl", "plain.bin", "sealed.tvl"}));
  }
}

// Where no helper thread can be started (the pipeline's reader and writer, the first pass's
// helpers), a many-piece content is sealed and opened on the calling thread alone: the
// same container, the same plaintext, the same lines.
TEST_F(ContentPathsTest, WithoutHelperThreadsTheSameBytesAndLines) {
  for (const uint32_t size : {3 * kPiece + 3, 13 * kPiece}) {
    SCOPED_TRACE(size);
    const std::string plain = Content(size, 7);
    Spit(Path("plain.bin"), plain);
    ASSERT_EQ(Seal("plain.bin", "threads.tvl", TheBlockPath()), Sealing::kDone);
    ASSERT_EQ(Open("threads.tvl", "threads.back", TheBlockPath()), ContentDecryption::kDone);
    const std::vector<std::string> lines = Lines();
    platform::RefuseThreadStarts(true);
    const Sealing sealed = Seal("plain.bin", "alone.tvl", TheBlockPath());
    const ContentDecryption opened = Open("alone.tvl", "alone.back", TheBlockPath());
    platform::RefuseThreadStarts(false);
    EXPECT_EQ(sealed, Sealing::kDone);
    EXPECT_EQ(opened, ContentDecryption::kDone);
    EXPECT_TRUE(Slurp(Path("alone.tvl")) == Slurp(Path("threads.tvl")));
    EXPECT_TRUE(Slurp(Path("alone.back")) == plain);
    EXPECT_EQ(Lines(), lines);
  }
}

// A buffer that cannot be had fails the step on either path with its line: the content's
// memory line for sealing and opening, kMemory (whose line the operation logs) for reading.
TEST_F(ContentPathsTest, MemoryThatCannotBeHadFailsWithItsLineOnBothPaths) {
  for (const uint32_t size : {100u, 3 * kPiece + 3}) {
    Spit(Path("plain.bin"), Content(size, 3));
    ASSERT_EQ(Seal("plain.bin", "sealed.tvl", TheBlockPath()), Sealing::kDone);
    Lines();
    for (const ContentPath* path : kPaths) {
      SCOPED_TRACE(std::to_string(size) + (path == &TheBlockPath() ? " in pieces" : " whole"));
      platform::FailLargeAllocation(0);
      EXPECT_EQ(Seal("plain.bin", "again.tvl", *path), Sealing::kContentFailed);
      EXPECT_EQ(Lines(), std::vector<std::string>{"FileEn - 内存申请失败"});

      ContainerReadFault fault = ContainerReadFault::kNone;
      platform::FailLargeAllocation(0);
      EXPECT_EQ(path->ReadContainer(Path("sealed.tvl").u16string().c_str(),
                                    format::Layout::kExport, &fault),
                nullptr);
      EXPECT_EQ(fault, ContainerReadFault::kMemory);
      platform::FailLargeAllocation(-1);
      const std::unique_ptr<OpenedContainer> container = path->ReadContainer(
          Path("sealed.tvl").u16string().c_str(), format::Layout::kExport, &fault);
      ASSERT_EQ(fault, ContainerReadFault::kNone);
      ASSERT_NE(container, nullptr);
      platform::FailLargeAllocation(0);
      EXPECT_EQ(container->DecryptContent(kKey, Path("back.bin").u16string().c_str()),
                ContentDecryption::kFailed);
      platform::FailLargeAllocation(-1);
      EXPECT_EQ(Lines(), std::vector<std::string>{"FileDe - 内存申请失败"});
      EXPECT_EQ(Names(), (std::vector<std::string>{"plain.bin", "sealed.tvl"}));
    }
  }
}

}  // namespace
}  // namespace tavelin
