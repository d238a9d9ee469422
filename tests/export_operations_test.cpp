// Export encryption and decryption through the exports, checked from the outside: the
// container's bytes, the key blocks opened with the key device, round trips between two
// organisations, and every failure with its lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "interfaces/key_device.h"
#include "platform/ansi_text.h"
#include "platform/secrets.h"
#include "support/file_size_limit.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;
using format::GetUint32;

std::string Pin(const Installation& install) {
  uint8_t pin[17] = {};
  size_t length = 0;
  const std::string path = platform::WideToAnsi((install.Folder() / "cer" /
                                                 platform::ProtectedSecretFileName("pin")).u16string());
  EXPECT_EQ(platform::ReadProtectedSecret(path, pin, 16, &length), platform::SecretStatus::kOk);
  return std::string(reinterpret_cast<char*>(pin), length);
}

std::string Narrow(const fs::path& path) { return platform::WideToAnsi(path.u16string()); }

// The file key of a key block, recovered with a key container through the device.
std::string OpenKeyBlock(const fs::path& container, const std::string& pin, const uint8_t* block,
                         uint32_t length) {
  uint8_t key[32] = {};
  uint32_t keyLength = sizeof key, answer = 0;
  int32_t r = DevOpen(3, Narrow(container).c_str());
  if (r == 0) r = DevVerifyPin(2, pin.c_str(), &answer);
  if (r == 0) r = DevDecryptData(1, block, length, key, &keyLength);
  DevClose();
  EXPECT_EQ(r, 0) << "the key device refused the key block";
  return std::string(reinterpret_cast<char*>(key), sizeof key);
}

std::string DecryptContent(const std::string& key, const uint8_t* content, uint32_t length) {
  std::vector<uint8_t> plain(length + 16);
  uint32_t plainLength = length;
  const int32_t r = Sym_Decrypt("AES-128-ECB", content, length,
                                reinterpret_cast<const uint8_t*>(key.data()), 32, plain.data(),
                                &plainLength);
  EXPECT_EQ(r, 0);
  return std::string(reinterpret_cast<char*>(plain.data()), r == 0 ? plainLength : 0);
}

class ExportOperationsTest : public ::testing::Test {
 protected:
  std::unique_ptr<Installation> install_ = ProvisionedInstallation("export");
  fs::path scratch_ = MakeScratchFolder("export-files");
  fs::path Cer(const char* name) const { return install_->Folder() / "cer" / name; }
  std::vector<std::string> NewMessages(size_t from) const {
    std::vector<std::string> messages;
    const auto lines = install_->LogLines();
    for (size_t i = from; i < lines.size(); ++i) messages.push_back(lines[i].message);
    return messages;
  }
};

TEST_F(ExportOperationsTest, TheContainerCarriesTheContentForBothEnterprises) {
  const std::string plain = RandomContent(5000, 1);
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  WriteFile(source, plain);
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, target), RESULT_OK);

  const std::string sealed = ReadFile(target);
  const auto* bytes = reinterpret_cast<const uint8_t*>(sealed.data());
  ASSERT_GE(sealed.size(), 28u);
  const uint32_t l0 = bytes[13], l1 = bytes[21];
  EXPECT_EQ(bytes[0], 0x56);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(GetUint32(bytes + 4), 28 + l0 + l1);  // dataOffset
  EXPECT_EQ(GetUint32(bytes + 8), ContainerCrcReference(0, bytes + 12, sealed.size() - 12));
  EXPECT_EQ(bytes[12], 0);
  EXPECT_EQ(GetUint32(bytes + 16), 28u);
  EXPECT_EQ(bytes[20], 1);
  EXPECT_EQ(GetUint32(bytes + 24), 28 + l0);
  const uint32_t dataOffset = 28 + l0 + l1;
  const uint32_t cipherLength = static_cast<uint32_t>(sealed.size()) - dataOffset;
  EXPECT_EQ(cipherLength, (plain.size() / 16 + 1) * 16);  // AES blocks with padding

  const std::string pin = Pin(*install_);
  const std::string key0 = OpenKeyBlock(Cer("yar.vkd"), pin, bytes + 28, l0);
  const std::string key1 = OpenKeyBlock(Cer("p.vkd"), pin, bytes + 28 + l0, l1);
  EXPECT_EQ(key0, key1);
  EXPECT_EQ(DecryptContent(key0, bytes + dataOffset, cipherLength), plain);
  EXPECT_EQ(NewMessages(0), std::vector<std::string>{"FileEn - Sym_Encrypt[0]"});
}

TEST_F(ExportOperationsTest, EachContainerHasAFreshFileKey) {
  const fs::path source = scratch_ / "plain.bin";
  WriteFile(source, "the same content twice");
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, scratch_ / "one.tvl"), RESULT_OK);
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, scratch_ / "two.tvl"), RESULT_OK);
  const std::string one = ReadFile(scratch_ / "one.tvl"), two = ReadFile(scratch_ / "two.tvl");
  ASSERT_EQ(one.size(), two.size());
  const size_t dataOffset = GetUint32(reinterpret_cast<const uint8_t*>(one.data()) + 4);
  EXPECT_NE(one.substr(dataOffset), two.substr(dataOffset));
}

TEST_F(ExportOperationsTest, WithoutTheSecondPublicKeyFileItsBlockIsZeros) {
  fs::remove(Cer("partner.example.com.pkm"));
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  WriteFile(source, "only the first enterprise can open this");
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, target), RESULT_OK);
  const std::string sealed = ReadFile(target);
  const auto* bytes = reinterpret_cast<const uint8_t*>(sealed.data());
  const uint32_t l0 = bytes[13];
  EXPECT_EQ(bytes[21], 200);
  EXPECT_EQ(sealed.substr(28 + l0, 200), std::string(200, '\0'));
  // The first enterprise still opens it.
  ASSERT_EQ(install_->Call(Operation::kExportDecrypt, target, scratch_ / "back.bin"), RESULT_OK);
  EXPECT_EQ(ReadFile(scratch_ / "back.bin"), "only the first enterprise can open this");
}

TEST_F(ExportOperationsTest, TheCurrentIdDoesNotMatter) {
  const fs::path source = scratch_ / "plain.bin";
  WriteFile(source, "content");
  const std::string ini = ReadFile(Cer("cer.ini"));
  const size_t at = ini.find("id=YAR");
  ASSERT_NE(at, std::string::npos);
  for (const char* id : {"01", "nobody"}) {
    SCOPED_TRACE(id);
    WriteFile(Cer("cer.ini"), ini.substr(0, at) + "id=" + id + ini.substr(at + 6));
    EXPECT_EQ(install_->Call(Operation::kExportEncrypt, source, scratch_ / "sealed.tvl"), RESULT_OK);
  }
}

// Sets the last 2 * bytes hex digits of a public-key file's ed25519 value to 0.
void ZeroKeyTop(const fs::path& file, size_t bytes) {
  std::string text = ReadFile(file);
  const size_t end = text.find("ed25519: ") + 9 + 64;
  text.replace(end - 2 * bytes, 2 * bytes, std::string(2 * bytes, '0'));
  WriteFile(file, text);
}

struct FailureCase {
  const char* what;
  void (*arrange)(const fs::path& cer) = nullptr;
  const char* failPoint = nullptr;  // IPK2QZT_FAIL, or null
  std::vector<std::string> lines;
};

TEST_F(ExportOperationsTest, FailuresLogTheirLinesAndLeaveNoTarget) {
  const FailureCase cases[] = {
      {.what = "no public-key file for slot 0",
       .arrange = [](const fs::path& cer) { fs::remove(cer / "yar.example.com.pks"); },
       .lines = {"DataEncrypt_Export 配置文件不对"}},
      {.what = "slot 0's public-key file edited",
       .arrange =
           [](const fs::path& cer) {
             std::string text = ReadFile(cer / "yar.example.com.pks");
             // Another hex digit: still well-formed, so only the self-signature can tell.
             char& digit = text[text.find("x25519: ") + 8];
             digit = digit == '0' ? '1' : '0';
             WriteFile(cer / "yar.example.com.pks", text);
           },
       .lines = {"DataEncrypt_Export IPK_Encrypt_Data Err[9]"}},
      // A partner's file whose ed25519 value's last 16 (or 8) hex digits are 0: the most
      // significant 8 (or 4) bytes of the key, which libgcrypt's check aborted the host on
      // (the 32-bit build at 4). No valid signature is needed to get there.
      {.what = "the partner's ed25519 key with its top 8 bytes zero",
       .arrange = [](const fs::path& cer) { ZeroKeyTop(cer / "partner.example.com.pkm", 8); },
       .lines = {"DataEncrypt_Export IPK_Encrypt_Data Err[8]"}},
      {.what = "the partner's ed25519 key with its top 4 bytes zero",
       .arrange = [](const fs::path& cer) { ZeroKeyTop(cer / "partner.example.com.pkm", 4); },
       .lines = {"DataEncrypt_Export IPK_Encrypt_Data Err[8]"}},
      {.what = "the device refuses to encrypt the file key",
       .failPoint = "IPK_Encrypt_Data:41",
       .lines = {"DataEncrypt_Export IPK_Encrypt_Data Err[41]"}},
      {.what = "the content cipher fails",
       .failPoint = "Sym_Encrypt:77",
       .lines = {"FileEn - Sym_Encrypt[77]", "DataEncrypt_Export 文件加密失败"}},
  };
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  WriteFile(source, "some content");
  WriteFile(target, "an older file that must survive");
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto install = ProvisionedInstallation("export-failure");
    if (c.arrange) c.arrange(install->Folder() / "cer");
    {
      const EnvironmentSwitch fault("IPK2QZT_FAIL", c.failPoint);
      EXPECT_EQ(install->Call(Operation::kExportEncrypt, source, target), RESULT_FAILED);
    }
    std::vector<std::string> messages;
    for (const auto& line : install->LogLines()) messages.push_back(line.message);
    EXPECT_EQ(messages, c.lines);
    EXPECT_EQ(ReadFile(target), "an older file that must survive");
  }
}

TEST_F(ExportOperationsTest, ATargetThatCannotBeCreatedIsLogged) {
  const fs::path source = scratch_ / "plain.bin";
  WriteFile(source, "some content");
  EXPECT_EQ(install_->Call(Operation::kExportEncrypt, source, scratch_ / "no-folder" / "x.tvl"),
            RESULT_FAILED);
  const auto messages = NewMessages(0);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "DataEncrypt_Export 打开目标文件失败");
  // Nothing is left behind in the target's folder or beside the source.
  for (const auto& entry : fs::directory_iterator(scratch_)) {
    EXPECT_EQ(entry.path().filename(), "plain.bin");
  }
}

// A disk that fills up while the target is written: the call fails, and neither a partial
// target nor a temporary file is left; an older file at the target path keeps its content.
TEST_F(ExportOperationsTest, ATargetThatCannotBeWrittenWholeFailsAndKeepsTheOldFile) {
  if (!FileSizeLimit::Available()) GTEST_SKIP() << "this OS has no per-process file size cap";
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  const fs::path sealed = scratch_ / "good.tvl", back = scratch_ / "back.bin";
  WriteFile(source, RandomContent(256 * 1024, 5));
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, sealed), RESULT_OK);
  WriteFile(target, "an older file that must survive");
  WriteFile(back, "an older plain file that must survive");
  const size_t before = install_->LogLines().size();
  {
    const FileSizeLimit limit(64 * 1024);
    EXPECT_EQ(install_->Call(Operation::kExportEncrypt, source, target), RESULT_FAILED);
    EXPECT_EQ(install_->Call(Operation::kExportDecrypt, sealed, back), RESULT_FAILED);
  }
  EXPECT_EQ(NewMessages(before),
            (std::vector<std::string>{"FileEn - Sym_Encrypt[0]", "DataEncrypt_Export 写入目标文件失败",
                                      "FileDe - Sym_Decrypt[0]", "FileDe - 文件写入失败"}));
  EXPECT_EQ(ReadFile(target), "an older file that must survive");
  EXPECT_EQ(ReadFile(back), "an older plain file that must survive");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(scratch_)) ++files, (void)entry;
  EXPECT_EQ(files, 4u);  // source, good.tvl and the two untouched targets: no leftovers
}

TEST_F(ExportOperationsTest, RoundTripsOfEverySizeAtTheSameInstallation) {
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 4096u, 3u * 1024 * 1024 + 5}) {
    SCOPED_TRACE(size);
    const std::string plain = RandomContent(size, static_cast<unsigned>(size));
    const fs::path source = scratch_ / "plain.bin", sealed = scratch_ / "sealed.tvl";
    const fs::path back = scratch_ / "back.bin";
    WriteFile(source, plain);
    ASSERT_EQ(install_->Call(Operation::kExportEncrypt, source, sealed), RESULT_OK);
    const std::string bytes = ReadFile(sealed);
    ASSERT_GE(bytes.size(), 28u);
    const size_t blocks = static_cast<uint8_t>(bytes[13]) + static_cast<uint8_t>(bytes[21]);
    EXPECT_EQ(bytes.size(), 28 + blocks + (size / 16 + 1) * 16);
    ASSERT_EQ(install_->Call(Operation::kExportDecrypt, sealed, back), RESULT_OK);
    EXPECT_EQ(ReadFile(back), plain);
  }
}

}  // namespace
}  // namespace tavelin::testing
