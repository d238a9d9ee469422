// A key device whose cipher is not plain AES-128-ECB with PKCS#7 (the development device's
// non-standard padding switch): the known-answer probe fails, the system keeps to the
// whole-file path (the whole source and its result in memory at once), and round trips of
// every size still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/block_path.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

TEST(WholeFilePathTest, ADeviceThatFailsTheProbeStillRoundTrips) {
  // Set before the system's first call in this process: the probe runs once.
  const EnvironmentSwitch padding("IPK2QZT_NONSTANDARD_PADDING", "1");
  InstallationPair pair = ProvisionedPair("whole-file");
  const fs::path scratch = MakeScratchFolder("whole-file");

  // The first large call of the process shows the path by the memory it takes: the whole
  // file and its ciphertext at once, where the pieces would take a few of theirs.
  constexpr uint32_t kLarge = 64u << 20;
  WriteFile(scratch / "large.bin", RandomContent(kLarge, 5));
  const uint64_t before = PeakMemoryBytes();
  ASSERT_EQ(pair.a->Call(Operation::kExportEncrypt, scratch / "large.bin", scratch / "large.tvl"),
            RESULT_OK);
  if (before != 0) {
    EXPECT_GE(PeakMemoryBytes(), before + kLarge);
  }

  constexpr uint32_t kPiece = kCipherPieceSize;
  for (uint32_t size : {0u, 17u, kPiece + 1, 3 * kPiece + 3}) {
    SCOPED_TRACE(size);
    const std::string plain = RandomContent(size, size + 1);
    WriteFile(scratch / "plain.bin", plain);
    for (auto [seal, open, sealer, opener] :
         {std::tuple{Operation::kExportEncrypt, Operation::kExportDecrypt, pair.a.get(), pair.b.get()},
          std::tuple{Operation::kImportEncrypt, Operation::kImportDecrypt, pair.b.get(), pair.a.get()}}) {
      fs::remove(scratch / "back.bin");
      ASSERT_EQ(sealer->Call(seal, scratch / "plain.bin", scratch / "sealed.tvl"), RESULT_OK);
      ASSERT_EQ(opener->Call(open, scratch / "sealed.tvl", scratch / "back.bin"), RESULT_OK);
      EXPECT_TRUE(ReadFile(scratch / "back.bin") == plain);
    }
  }
}

}  // namespace
}  // namespace tavelin::testing
