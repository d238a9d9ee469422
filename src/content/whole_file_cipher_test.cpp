// The content cipher's edges: sizes, the 4 GiB limit, a target that cannot be created and
// a ciphertext the cipher refuses, with the lines each logs.
#include "content/whole_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/log_channel.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/common.h"
#include "support/connected_log.h"

namespace tavelin {
namespace {

// The container these ciphertexts came from: no file of the test folder.
const platform::FileIdentity kElsewhere{~uint64_t{0}, ~uint64_t{0}};
namespace fs = std::filesystem;

// The size of the container in front of these contents: a version-2 prefix with two key
// blocks of 93 bytes.
constexpr uint32_t kPrefix = 28 + 93 + 93;

const uint8_t kKey[kFileKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class WholeFileCipherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { log_ = new testing::ConnectedLog("cipher", OUTPUT_LIBRARY_FILE); }
  // The output library may still hold its file open on Windows (ScratchFolder then tries
  // again when the process ends).
  static void TearDownTestSuite() { delete log_; }
  void SetUp() override { log_->Clear(); }

  fs::path Path(const char* name) const { return log_->Folder() / name; }

  // The messages logged since the test began, with their levels.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& line : log_->Read()) lines.push_back(line.level + " " + line.message);
    return lines;
  }

  static testing::ConnectedLog* log_;
};
testing::ConnectedLog* WholeFileCipherTest::log_ = nullptr;

TEST_F(WholeFileCipherTest, EverySizeRoundTripsWithItsPadding) {
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 100000u}) {
    SCOPED_TRACE(size);
    std::string plain(size, '\0');
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(i * 31 + 7);
    Spit(Path("plain.bin"), plain);

    AlignedBuffer cipher;
    uint32_t cipherLength = 0;
    ASSERT_TRUE(EncryptFileToBuffer(Path("plain.bin").u16string().c_str(), kPrefix, kKey, &cipher,
                                    &cipherLength));
    EXPECT_EQ(cipherLength, (size / 16 + 1) * 16);
    ASSERT_TRUE(DecryptBufferToFile(Path("back.bin").u16string().c_str(), cipherLength, kKey,
                                    cipher.Data(), kElsewhere));
    EXPECT_EQ(Slurp(Path("back.bin")), plain);
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "4 FileEn - Sym_Encrypt[0]");
  EXPECT_EQ(lines[1], "4 FileDe - Sym_Decrypt[0]");
}

TEST_F(WholeFileCipherTest, AMissingSourceLogsTheSystemError) {
  AlignedBuffer cipher;
  uint32_t cipherLength = 0;
  EXPECT_FALSE(EncryptFileToBuffer(Path("missing.bin").u16string().c_str(), kPrefix, kKey, &cipher,
                                   &cipherLength));
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "4 FileEn - 源文件打开失败[" + std::to_string(platform::LastError()) + "]");
  EXPECT_FALSE(cipher.IsAllocated());
}

TEST_F(WholeFileCipherTest, SourcesOf4GiBAreRefusedWhole) {
  {
    // Sparse: the size is set, nothing is written.
    std::ofstream(Path("huge.bin"), std::ios::binary);
  }
  fs::resize_file(Path("huge.bin"), uint64_t{4} << 30);
  AlignedBuffer cipher;
  uint32_t cipherLength = 0;
  EXPECT_FALSE(EncryptFileToBuffer(Path("huge.bin").u16string().c_str(), kPrefix, kKey, &cipher,
                                   &cipherLength));
  EXPECT_EQ(Lines(), std::vector<std::string>{"4 FileEn - 文件太大, 不能超过4GB"});
  fs::remove(Path("huge.bin"));
}

// The largest source whose container stays within 4 GiB - 1 bytes, with its padding of 1 to
// 16 bytes, and leaves the whole-file cipher its 100 bytes of room; counted by hand.
TEST(LargestSourceTest, TheContainerStaysWithin32BitLengths) {
  const struct {
    uint32_t prefix;
    uint32_t largest;
  } kCases[] = {
      {20, 4294967195},   // the cipher's room decides: its container is 4294967220 bytes
      {84, 4294967195},   // 4294967284
      {148, 4294967135},  // 148 + 4294967136 = 4294967284; one byte more takes 16 more
      {214, 4294967071},  // 214 + 4294967072 = 4294967286: two key blocks of 93 bytes
      {428, 4294966863},  // two key blocks of 200 bytes: 4294967292
  };
  for (const auto& c : kCases) EXPECT_EQ(LargestSource(c.prefix), c.largest) << c.prefix;
}

TEST_F(WholeFileCipherTest, ATargetThatCannotBeCreatedIsNeverDecryptedInto) {
  const uint8_t cipher[16] = {};
  EXPECT_FALSE(DecryptBufferToFile(Path("no-folder/back.bin").u16string().c_str(), 16, kKey,
                                   cipher, kElsewhere));
  EXPECT_EQ(Lines(), std::vector<std::string>{"4 FileDe - 文件打开失败"});  // no cipher line
}

TEST_F(WholeFileCipherTest, ARefusedCiphertextLeavesAnExistingTargetAlone) {
  Spit(Path("target.bin"), "the older content");
  const uint8_t cipher[17] = {};  // not a whole number of blocks
  EXPECT_FALSE(DecryptBufferToFile(Path("target.bin").u16string().c_str(), 17, kKey, cipher,
                                   kElsewhere));
  EXPECT_EQ(Slurp(Path("target.bin")), "the older content");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0], "4 FileDe - Sym_Decrypt[0]");
  EXPECT_EQ(lines[0].rfind("4 FileDe - Sym_Decrypt[", 0), 0u);
  // Nothing is left in the folder but what was there.
  for (const auto& entry : fs::directory_iterator(log_->Folder().Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "target.bin" || name == "log.txt" || name == "plain.bin" ||
                name == "back.bin")
        << name;
  }
}

}  // namespace
}  // namespace tavelin
