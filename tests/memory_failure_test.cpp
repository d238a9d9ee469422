// A call that cannot have its memory says so. Each large allocation of each step the
// operations share (sealing a source, reading a container through, opening its content) is
// refused in turn, at sizes of one piece, of several and of a container read with helper
// threads: every step that then fails has logged the memory line of its operation, and
// one that succeeds anyway wrote the right bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/block_path.h"
#include "content/content_path.h"
#include "format/container.h"
#include "module/operation_steps.h"
#include "platform/memory.h"
#include "support/common.h"
#include "support/connected_log.h"
#include "tavelin.h"

namespace tavelin {
namespace {
namespace fs = std::filesystem;

const uint8_t kKey[kFileKeySize] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                    2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

std::string Content(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ExportPrefix() {
  const std::vector<uint8_t> block0(93, 0xA0), block1(93, 0xB1);
  std::vector<uint8_t> prefix;
  format::LayOutExportContainer(block0, block1, {}, &prefix);
  return prefix;
}

class MemoryFailureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_ = new testing::ConnectedLog("memory-failure", OUTPUT_LIBRARY_FILE);
  }
  static void TearDownTestSuite() { delete log_; }
  void TearDown() override { platform::FailLargeAllocation(-1); }

  fs::path Path(const std::string& name) const { return log_->Folder() / name; }
  std::u16string Wide(const std::string& name) const { return Path(name).u16string(); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : log_->Read()) lines.push_back(line.message);
    log_->Clear();
    return lines;
  }

  // Runs `step` once with every allocation granted, to count them, then once with each
  // refused in turn, each run after `prepare` (whose allocations are not counted). A run that
  // fails must have logged `memoryLine`; one that succeeds is handed to `check`.
  void RefuseEachAllocation(const char* memoryLine, const std::function<void()>& prepare,
                            const std::function<bool()>& step, const std::function<void()>& check) {
    platform::FailLargeAllocation(-1);
    prepare();
    platform::FailLargeAllocation(-1);
    ASSERT_TRUE(step());
    check();
    const uint64_t allocations = platform::LargeAllocationsCounted();
    ASSERT_GT(allocations, 0u);  // the step has memory to refuse
    Lines();
    for (uint64_t n = 0; n < allocations; ++n) {
      SCOPED_TRACE(n);
      platform::FailLargeAllocation(-1);
      prepare();
      platform::FailLargeAllocation(static_cast<int64_t>(n));
      const bool ok = step();
      platform::FailLargeAllocation(-1);
      const std::vector<std::string> lines = Lines();
      if (ok) {
        check();
      } else {
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), memoryLine) != lines.end())
            << ::testing::PrintToString(lines);
      }
    }
  }

  static testing::ConnectedLog* log_;
};

testing::ConnectedLog* MemoryFailureTest::log_ = nullptr;

TEST_F(MemoryFailureTest, EveryRefusedAllocationOfEveryStepLogsItsMemoryLine) {
  constexpr uint32_t kPiece = kCipherPieceSize;
  for (const uint32_t size : {100u, 3 * kPiece + 3, 13 * kPiece}) {
    SCOPED_TRACE(size);
    const std::string plain = Content(size);
    std::ofstream(Path("plain"), std::ios::binary | std::ios::trunc) << plain;

    const auto sealedSize = [&] {
      EXPECT_EQ(fs::file_size(Path("sealed")), ExportPrefix().size() + size / 16 * 16 + 16);
    };
    RefuseEachAllocation(
        "FileEn - 内存申请失败", [&] { fs::remove(Path("sealed")); },
        [&] {
          return SealIntoTarget(kExportEncryptionLines, Wide("plain").c_str(), kKey,
                                ExportPrefix(), Wide("sealed").c_str()) == RESULT_OK;
        },
        sealedSize);
    // A failed seal left no target: make it once more for the decrypting steps.
    ASSERT_EQ(SealIntoTarget(kExportEncryptionLines, Wide("plain").c_str(), kKey, ExportPrefix(),
                             Wide("sealed").c_str()),
              RESULT_OK);

    RefuseEachAllocation(
        "DataDecrypt_Export 内存分配不足", [] {},
        [&] {
          format::Bytes block;
          return ReadCheckedContainer(kExportDecryptionLines, Wide("sealed").c_str(),
                                      format::Layout::kExport, format::ExportRecordOffset(0),
                                      &block) != nullptr;
        },
        [] {});

    std::unique_ptr<OpenedContainer> container;
    format::Bytes block;
    RefuseEachAllocation(
        "FileDe - 内存申请失败",
        [&] {
          fs::remove(Path("back"));
          container = ReadCheckedContainer(kExportDecryptionLines, Wide("sealed").c_str(),
                                           format::Layout::kExport,
                                           format::ExportRecordOffset(0), &block);
          ASSERT_NE(container, nullptr);
        },
        [&] {
          return OpenIntoTarget(kExportDecryptionLines, *container, kKey,
                                Wide("back").c_str()) == RESULT_OK;
        },
        [&] { EXPECT_TRUE(Slurp(Path("back")) == plain); });
  }
}

}  // namespace
}  // namespace tavelin
