// Import encryption and decryption through the exports, checked from the outside: round
// trips between two organisations, the file key as the fingerprint of the signer's
// public-key file (checked with the key device and with openssl), and every failure with
// its lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/file_finger.h"
#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "interfaces/key_device.h"
#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/secrets.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;
using format::GetUint32;
using format::PutUint32;

const char kSlot0Pks[] = "yar.example.com.pks";
const char kSlot1Pks[] = "partner.example.com.pkm";
const char kDecrypted[] = "FileDe - Sym_Decrypt[0]";
const char kEncrypted[] = "FileEn - Sym_Encrypt[0]";

uint8_t* Bytes(std::string& container) { return reinterpret_cast<uint8_t*>(container.data()); }
const uint8_t* Bytes(const std::string& container) {
  return reinterpret_cast<const uint8_t*>(container.data());
}

// Stores the checksum of everything after the header, so that only the edit is wrong.
void Reseal(std::string& container) {
  PutUint32(Bytes(container) + format::kCrcOffset,
            ContainerCrcReference(0, container.data() + format::kCrcStart,
                                  container.size() - format::kCrcStart));
}

// The fingerprint of a file, computed by the system's own fingerprint code.
std::string Fingerprint(const fs::path& file) {
  crypto::CFileFinger finger;
  uint8_t hex[crypto::kFingerprintSize] = {};
  EXPECT_TRUE(finger.GetFileInfo(platform::WideToAnsi(file.u16string()).c_str(), hex));
  return std::string(reinterpret_cast<char*>(hex), sizeof hex);
}

std::string Content(const std::string& container) {
  return container.substr(GetUint32(Bytes(container) + 4));
}

std::string SymDecrypt(const std::string& key, const std::string& content) {
  std::vector<uint8_t> plain(content.size() + 16);
  uint32_t length = static_cast<uint32_t>(plain.size());
  const int32_t r = Sym_Decrypt("AES-128-ECB", Bytes(content), static_cast<uint32_t>(content.size()),
                                Bytes(key), 32, plain.data(), &length);
  EXPECT_EQ(r, 0);
  return r == 0 ? std::string(reinterpret_cast<char*>(plain.data()), length) : std::string();
}

class ImportOperationsTest : public ::testing::Test {
 protected:
  fs::path scratch_ = MakeScratchFolder("import");

  // Protects `plain` at `install` into a container file of its own.
  fs::path Protect(Installation& install, const std::string& plain, const std::string& name) {
    return testing::Protect(install, Operation::kImportEncrypt, scratch_, plain, name);
  }
};

TEST_F(ImportOperationsTest, AFileSignedAtEitherOrganisationOpensAtTheOther) {
  InstallationPair pair = ProvisionedPair("import-round-trip");
  struct Direction {
    const char* what;
    Installation* signer;
    Installation* opener;
    uint8_t slot;  // the signer's slot, in the record
  };
  const Direction directions[] = {
      {"signed at A (current YAR), opened at B", pair.a.get(), pair.b.get(), 0},
      {"signed at B (current 01), opened at A", pair.b.get(), pair.a.get(), 1},
  };
  for (const Direction& d : directions) {
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 2u * 1024 * 1024 + 9}) {
      SCOPED_TRACE(std::string(d.what) + ", " + std::to_string(size) + " bytes");
      const std::string plain = RandomContent(size, static_cast<unsigned>(size) + d.slot);
      const size_t signerLines = d.signer->LogLines().size();
      const fs::path sealed = Protect(*d.signer, plain, "round-trip");
      // A source under 12 bytes is too short for the protection check to look at.
      std::vector<std::string> lines{kEncrypted};
      if (size < 12) lines.insert(lines.begin(), "DataIsEncrypt 文件读取长度错误");
      EXPECT_EQ(Messages(*d.signer, signerLines), lines);
      const std::string container = ReadFile(sealed);
      ASSERT_GE(container.size(), 20u + 64 + 16);
      EXPECT_EQ(Bytes(container)[1], 1);
      EXPECT_EQ(Bytes(container)[12], d.slot);
      EXPECT_EQ(Bytes(container)[13], 64);  // the signature
      EXPECT_EQ(GetUint32(Bytes(container) + 4), 20u + 64);
      EXPECT_EQ(container.size(), 20 + 64 + (size / 16 + 1) * 16);

      const fs::path back = scratch_ / "back.bin";
      fs::remove(back);
      const size_t openerLines = d.opener->LogLines().size();
      ASSERT_EQ(d.opener->Call(Operation::kImportDecrypt, sealed, back), RESULT_OK);
      EXPECT_TRUE(ReadFile(back) == plain);
      EXPECT_EQ(Messages(*d.opener, openerLines), std::vector<std::string>{kDecrypted});
    }
  }
}

TEST_F(ImportOperationsTest, TheFileKeyIsTheFingerprintOfTheSignersPublicKeyFile) {
  InstallationPair pair = ProvisionedPair("import-file-key");
  struct Signer {
    Installation* install;
    const char* pks;
  };
  for (const Signer& s : {Signer{pair.a.get(), kSlot0Pks}, Signer{pair.b.get(), kSlot1Pks}}) {
    SCOPED_TRACE(s.pks);
    const std::string key = Fingerprint(s.install->Folder() / "cer" / s.pks);
    const std::string plain1 = RandomContent(4000, 1), plain2 = RandomContent(4000, 2);
    const std::string one = ReadFile(Protect(*s.install, plain1, "one"));
    const std::string two = ReadFile(Protect(*s.install, plain2, "two"));
    EXPECT_EQ(SymDecrypt(key, Content(one)), plain1);
    EXPECT_EQ(SymDecrypt(key, Content(two)), plain2);
    EXPECT_NE(Content(one), Content(two));
    EXPECT_NE(GetUint32(Bytes(one) + 8), GetUint32(Bytes(two) + 8));
    // The record carries the signature made over the fingerprint and nothing else: Ed25519
    // is deterministic, so both containers hold the same 64 bytes, which the device verifies
    // against the signer's public-key file.
    const std::string signature = one.substr(format::kImportPrefixSize, 64);
    EXPECT_EQ(two.substr(format::kImportPrefixSize, 64), signature);
    const std::string pks = platform::WideToAnsi((s.install->Folder() / "cer" / s.pks).u16string());
    EXPECT_EQ(IPK_Verify_Data(pks.c_str(), Bytes(key), 32, Bytes(signature), 64), 0);
  }
}

TEST_F(ImportOperationsTest, TheContentOpensWithOpensslUnderTheFingerprint) {
  if (platform::kWindows) {
    GTEST_SKIP() << "openssl of this machine can't be run from a Windows program";
  }
  if (std::system("openssl version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "openssl is not on PATH";
  }
  auto install = ProvisionedInstallation("import-openssl");
  const std::string key = Fingerprint(install->Folder() / "cer" / kSlot0Pks);
  const std::string hex = Hex(std::string_view(key).substr(0, 16));
  for (size_t size : {0u, 17u, 100000u}) {
    SCOPED_TRACE(size);
    const std::string plain = RandomContent(size, 40 + static_cast<unsigned>(size));
    const fs::path content = scratch_ / "content.bin", opened = scratch_ / "opened.bin";
    WriteFile(content, Content(ReadFile(Protect(*install, plain, "openssl"))));
    const std::string command = "openssl enc -d -aes-128-ecb -K " + hex + " -in '" +
                                content.string() + "' -out '" + opened.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(ReadFile(opened) == plain);
  }
}

// The fields of a version-1 container's record that the failures change.
constexpr size_t kSlotByte = format::kImportRecordOffset + format::kRecordSlotOffset;
constexpr size_t kSignatureOffsetField =
    format::kImportRecordOffset + format::kRecordBlockOffsetOffset;

// Where a failure is made, which operation meets it, and the lines it must give.
struct FailureCase {
  const char* what;
  // Prepares the pair and the container `sealed` (signed at A, or at B when signedAtB).
  void (*arrange)(InstallationPair& pair, std::string& sealed) = nullptr;
  bool signedAtB = false;
  const char* failPoint = nullptr;  // IPK2QZT_FAIL for the call, or null
  Operation operation;    // import encryption at A, or import decryption at B (at A if signedAtB)
  std::vector<std::string> lines;
};

fs::path Cer(const std::unique_ptr<Installation>& install, const char* name) {
  return install->Folder() / "cer" / name;
}

TEST_F(ImportOperationsTest, FailuresLogTheirLinesAndLeaveNoTarget) {
  const FailureCase cases[] = {
      // No fingerprint: the key container is never opened, so no KeyDe line.
      {.what = "the signer's public-key file has 511 bytes",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             const std::string text = ReadFile(Cer(pair.a, kSlot0Pks));
             WriteFile(Cer(pair.a, kSlot0Pks), text.substr(0, 511));
           },
       .operation = Operation::kImportEncrypt,
       .lines = {"DataEncrypt_Import 文件MD5获取失败"}},
      {.what = "the device refuses to sign",
       .failPoint = "DevSignData:33",
       .operation = Operation::kImportEncrypt,
       .lines = {"KeyDe[33]", "DataEncrypt_Import 签名失败"}},
      // The signature made does not verify against the current enterprise's public-key
      // file, as import decryption would find: nothing is written.
      {.what = "the signer's public-key file replaced by the partner's",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             WriteFile(Cer(pair.a, kSlot0Pks), ReadFile(Cer(pair.a, kSlot1Pks)));
           },
       .operation = Operation::kImportEncrypt,
       .lines = {"KeyDe[16]", "DataEncrypt_Import 签名失败"}},
      {.what = "the signer's public-key file replaced by random bytes",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             WriteFile(Cer(pair.a, kSlot0Pks), RandomContent(700, 27));
           },
       .operation = Operation::kImportEncrypt,
       .lines = {"KeyDe[8]", "DataEncrypt_Import 签名失败"}},
      {.what = "the signer's public-key file with bytes appended",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             WriteFile(Cer(pair.a, kSlot0Pks), ReadFile(Cer(pair.a, kSlot0Pks)) + "appended");
           },
       .operation = Operation::kImportEncrypt,
       .lines = {"KeyDe[8]", "DataEncrypt_Import 签名失败"}},
      {.what = "the device refuses the new signature",
       .failPoint = "IPK_Verify_Data:16",
       .operation = Operation::kImportEncrypt,
       .lines = {"KeyDe[16]", "DataEncrypt_Import 签名失败"}},
      {.what = "the PIN setting is missing",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             fs::remove(Cer(pair.a, platform::ProtectedSecretFileName("pin").c_str()));
           },
       .operation = Operation::kImportEncrypt,
       .lines = {"KeyDe - 找不到PIN设置", "DataEncrypt_Import 签名失败"}},
      {.what = "the content cipher fails",
       .failPoint = "Sym_Encrypt:77",
       .operation = Operation::kImportEncrypt,
       .lines = {"FileEn - Sym_Encrypt[77]", "DataEncrypt_Import 文件加密失败"}},
      {.what = "cut to 19 bytes",
       .arrange = [](InstallationPair&, std::string& c) { c.resize(19); },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件长度错误"}},
      {.what = "a content byte flipped",
       .arrange = [](InstallationPair&, std::string& c) { c.back() ^= 1; },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件内容错误"}},
      {.what = "slot byte 2 with a correct checksum",
       .arrange =
           [](InstallationPair&, std::string& c) {
             c[kSlotByte] = 2;
             Reseal(c);
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件内容错误"}},
      {.what = "the signature starts beyond the end",
       .arrange =
           [](InstallationPair&, std::string& c) {
             PutUint32(Bytes(c) + kSignatureOffsetField, static_cast<uint32_t>(c.size()) - 63);
             Reseal(c);
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件内容错误"}},
      // The header is not checksummed: dataOffset can lie with a correct crc.
      {.what = "dataOffset beyond the end",
       .arrange =
           [](InstallationPair&, std::string& c) {
             PutUint32(Bytes(c) + format::kDataOffsetOffset, static_cast<uint32_t>(c.size()) + 1);
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件内容错误"}},
      {.what = "slot 1's public-key file missing at the opening side",
       .arrange = [](InstallationPair& pair, std::string&) { fs::remove(Cer(pair.a, kSlot1Pks)); },
       .signedAtB = true,
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件内容错误"}},
      {.what = "the signer's public-key file under 512 bytes at the opening side",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             const std::string text = ReadFile(Cer(pair.b, kSlot0Pks));
             WriteFile(Cer(pair.b, kSlot0Pks), text.substr(0, 400));
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 文件MD5获取失败"}},
      // Another valid public-key file: another fingerprint, so the signature does not match.
      {.what = "the signer's public-key file replaced by the other enterprise's",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             WriteFile(Cer(pair.b, kSlot0Pks), ReadFile(Cer(pair.b, kSlot1Pks)));
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 验证签失败"}},
      // A signer's file crafted so that libgcrypt's check aborted the host before.
      {.what = "the signer's ed25519 key with its top 8 bytes zero at the opening side",
       .arrange =
           [](InstallationPair& pair, std::string&) {
             std::string text = ReadFile(Cer(pair.b, kSlot0Pks));
             text.replace(text.find("ed25519: ") + 9 + 48, 16, std::string(16, '0'));
             WriteFile(Cer(pair.b, kSlot0Pks), text);
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 验证签失败"}},
      {.what = "a signature byte flipped and the checksum re-sealed",
       .arrange =
           [](InstallationPair&, std::string& c) {
             c[format::kImportPrefixSize + 10] ^= 0x04;
             Reseal(c);
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 验证签失败"}},
      // The content step: the signature holds, the cipher refuses what it is given.
      {.what = "the content one byte short of whole blocks",
       .arrange =
           [](InstallationPair&, std::string& c) {
             c.pop_back();
             Reseal(c);
           },
       .operation = Operation::kImportDecrypt,
       .lines = {"FileDe - Sym_Decrypt[5]"}},
      {.what = "the content cipher fails to decrypt",
       .failPoint = "Sym_Decrypt:78",
       .operation = Operation::kImportDecrypt,
       .lines = {"FileDe - Sym_Decrypt[78]"}},
      {.what = "the device refuses the signature",
       .failPoint = "IPK_Verify_Data:16",
       .operation = Operation::kImportDecrypt,
       .lines = {"DataDecrypt_Import 验证签失败"}},
  };
  auto healthy = ProvisionedInstallation("import-healthy");
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "existing.bin";
  const std::string plain = RandomContent(1500, 9);
  WriteFile(source, plain);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallationPair pair = ProvisionedPair("import-failure");
    const fs::path sealedPath = Protect(c.signedAtB ? *pair.b : *pair.a, plain, "sealed");
    std::string sealed = ReadFile(sealedPath);
    if (c.arrange) c.arrange(pair, sealed);
    WriteFile(sealedPath, sealed);
    WriteFile(target, "an older file that must survive");

    const bool encrypts = c.operation == Operation::kImportEncrypt;
    Installation& install = encrypts || c.signedAtB ? *pair.a : *pair.b;
    // The call under test, with the row's fault injected for it alone.
    const auto call = [&] {
      const EnvironmentSwitch fault("IPK2QZT_FAIL", c.failPoint);
      return install.Call(c.operation, encrypts ? source : sealedPath, target);
    };
    const size_t before = install.LogLines().size();
    EXPECT_EQ(call(), RESULT_FAILED);
    EXPECT_EQ(Messages(install, before), c.lines);
    EXPECT_EQ(ReadFile(target), "an older file that must survive");
    fs::remove(target);
    EXPECT_EQ(call(), RESULT_FAILED);
    EXPECT_FALSE(fs::exists(target));

    // The next call in this process that needs the key container succeeds: a container
    // left open by the failure would make the device answer busy.
    EXPECT_EQ(healthy->Call(Operation::kImportEncrypt, source, target), RESULT_OK);
    fs::remove(target);
  }
  for (const LogLine& line : healthy->LogLines()) EXPECT_EQ(line.message, kEncrypted);
}

TEST_F(ImportOperationsTest, AfterASigningFailureTheSameInstallationSignsAgain) {
  auto install = ProvisionedInstallation("import-sign-again");
  const fs::path source = scratch_ / "plain.bin", target = scratch_ / "sealed.tvl";
  WriteFile(source, "signed twice");
  // DevSignData fails after the container was opened and unlocked.
  {
    const EnvironmentSwitch fault("IPK2QZT_FAIL", "DevSignData:-5");
    EXPECT_EQ(install->Call(Operation::kImportEncrypt, source, target), RESULT_FAILED);
  }
  EXPECT_FALSE(fs::exists(target));
  ASSERT_EQ(install->Call(Operation::kImportEncrypt, source, target), RESULT_OK);
  EXPECT_EQ(Messages(*install), (std::vector<std::string>{"KeyDe[-5]", "DataEncrypt_Import 签名失败",
                                                          kEncrypted}));
  ASSERT_EQ(install->Call(Operation::kImportDecrypt, target, scratch_ / "back.bin"), RESULT_OK);
  EXPECT_EQ(ReadFile(scratch_ / "back.bin"), "signed twice");
}

}  // namespace
}  // namespace tavelin::testing
