// The ten operations as the system calls them, through the built library, with key files
// made by provisioning and written to a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/key_device.h"
#include "ipk2qzt_errors.h"
#include "key_block.h"
#include "provisioning.h"
#include "support/common.h"
#include "unusable_keys_test.h"

namespace ipk2qzt {
namespace {

namespace fs = std::filesystem;
using tavelin::testing::ScratchFolder;
using tavelin::testing::SetProcessVariable;

constexpr uint32_t kTestIterations = 2000;
constexpr char kPin[] = "12345678";

void WriteFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  ASSERT_TRUE(out.good()) << path;
}

struct Installation {
  std::vector<uint8_t> identity;
  std::string pks, vkd;      // paths
  std::string publicText;    // the public-key file's text
};

// Two enterprises, made once for the whole program.
class KeyDevice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder("device");
    yar_ = new Installation(Make("yar", {0x59, 0x41, 0x52}));
    other_ = new Installation(Make("other", {0x01, 0x02, 0x03, 0x04}));
  }
  static void TearDownTestSuite() {
    delete yar_;
    delete other_;
    delete folder_;
  }
  void SetUp() override {
    DevClose();
    SetProcessVariable("IPK2QZT_FAIL", nullptr);
    for (size_t i = 0; i < 32; ++i) fileKey_[i] = static_cast<uint8_t>(0xC0 + i);
  }
  void TearDown() override {
    DevClose();
    SetProcessVariable("IPK2QZT_FAIL", nullptr);
  }

  static Installation Make(const std::string& name, std::vector<uint8_t> identity) {
    Enterprise e;
    EXPECT_EQ(CreateEnterprise(identity, kPin, kTestIterations, e), IPK_OK);
    Installation in;
    in.identity = identity;
    in.pks = (*folder_ / (name + ".pks")).string();
    in.vkd = (*folder_ / (name + ".vkd")).string();
    in.publicText = e.publicKeyFile;
    WriteFile(in.pks, e.publicKeyFile.data(), e.publicKeyFile.size());
    WriteFile(in.vkd, e.containerFile.data(), e.containerFile.size());
    return in;
  }

  static std::string Path(const std::string& name) { return (*folder_ / name).string(); }

  // A key block of fileKey_ for `to`, bound to `identity`.
  std::vector<uint8_t> Block(const Installation& to, const std::vector<uint8_t>& identity) {
    std::vector<uint8_t> block(200);
    uint32_t length = 200;
    EXPECT_EQ(IPK_Encrypt_Data(to.pks.c_str(), identity.data(),
                               static_cast<uint32_t>(identity.size()), fileKey_, 32,
                               block.data(), &length),
              IPK_OK);
    block.resize(length);
    return block;
  }

  void OpenAndUnlock(const Installation& in) {
    ASSERT_EQ(DevOpen(3, in.vkd.c_str()), IPK_OK);
    uint32_t answer = 0;
    ASSERT_EQ(DevVerifyPin(2, kPin, &answer), IPK_OK);
  }

  int32_t DecryptBlock(const std::vector<uint8_t>& block, std::vector<uint8_t>& out) {
    out.assign(32, 0);
    uint32_t length = 32;
    int32_t r = DevDecryptData(1, block.data(), static_cast<uint32_t>(block.size()), out.data(),
                               &length);
    if (r == IPK_OK) {
      EXPECT_EQ(length, 32u);
    }
    return r;
  }

  std::vector<uint8_t> FileKey() const { return {fileKey_, fileKey_ + 32}; }

  uint8_t fileKey_[32];
  static ScratchFolder* folder_;
  static Installation* yar_;
  static Installation* other_;
};

ScratchFolder* KeyDevice::folder_ = nullptr;
Installation* KeyDevice::yar_ = nullptr;
Installation* KeyDevice::other_ = nullptr;

TEST_F(KeyDevice, KeyBlockRoundTripsThroughTheContainer) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  EXPECT_LE(block.size(), 200u);
  OpenAndUnlock(*yar_);
  std::vector<uint8_t> out;
  ASSERT_EQ(DecryptBlock(block, out), IPK_OK);
  EXPECT_EQ(out, FileKey());
}

TEST_F(KeyDevice, KeyBlocksOfOneKeyDifferEachTime) {
  EXPECT_NE(Block(*yar_, yar_->identity), Block(*yar_, yar_->identity));
}

TEST_F(KeyDevice, AnotherEnterprisesBlockDoesNotDecrypt) {
  const std::vector<uint8_t> block = Block(*other_, other_->identity);
  OpenAndUnlock(*yar_);
  std::vector<uint8_t> out;
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_DECRYPTION_FAILED);
  EXPECT_EQ(out, std::vector<uint8_t>(32, 0));
}

// The container decrypts with the identity it holds; a block bound to any other fails.
class KeyDeviceIdentity : public KeyDevice,
                          public testing::WithParamInterface<std::vector<uint8_t>> {};

TEST_P(KeyDeviceIdentity, BlockForAnotherIdentityDoesNotDecrypt) {
  const std::vector<uint8_t> block = Block(*yar_, GetParam());
  OpenAndUnlock(*yar_);
  std::vector<uint8_t> out;
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_DECRYPTION_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Identities, KeyDeviceIdentity,
                         testing::Values(std::vector<uint8_t>{0x59, 0x41, 0x53},  // last byte
                                         std::vector<uint8_t>{0x59, 0x41},        // prefix
                                         std::vector<uint8_t>{0x59, 0x41, 0x52, 0x00},
                                         std::vector<uint8_t>{}));

TEST_F(KeyDevice, EmptyIdentityWorksBothWays) {
  Installation none = Make("none", {});
  const std::vector<uint8_t> block = Block(none, {});
  // The system may pass its identity buffer with a length of 0.
  std::vector<uint8_t> viaPointer(200);
  uint32_t length = 200;
  const uint8_t ignored[4] = {1, 2, 3, 4};
  ASSERT_EQ(IPK_Encrypt_Data(none.pks.c_str(), ignored, 0, fileKey_, 32, viaPointer.data(),
                             &length),
            IPK_OK);
  viaPointer.resize(length);
  OpenAndUnlock(none);
  std::vector<uint8_t> out;
  ASSERT_EQ(DecryptBlock(block, out), IPK_OK);
  EXPECT_EQ(out, FileKey());
  ASSERT_EQ(DecryptBlock(viaPointer, out), IPK_OK);
  EXPECT_EQ(out, FileKey());
}

TEST_F(KeyDevice, EncryptRefusesAnOutputTooSmall) {
  std::vector<uint8_t> block(200, 0xEE);
  uint32_t length = 200;
  ASSERT_EQ(IPK_Encrypt_Data(yar_->pks.c_str(), yar_->identity.data(), 3, fileKey_, 32,
                             block.data(), &length),
            IPK_OK);
  const uint32_t needed = length;
  std::vector<uint8_t> small(200, 0xEE);
  length = needed - 1;
  EXPECT_EQ(IPK_Encrypt_Data(yar_->pks.c_str(), yar_->identity.data(), 3, fileKey_, 32,
                             small.data(), &length),
            IPK_ERR_OUTPUT_TOO_SMALL);
  EXPECT_EQ(small, std::vector<uint8_t>(200, 0xEE));
  // More data than a 200-byte block holds, and none at all.
  std::vector<uint8_t> big(140, 1);
  length = 200;
  EXPECT_EQ(IPK_Encrypt_Data(yar_->pks.c_str(), yar_->identity.data(), 3, big.data(), 140,
                             block.data(), &length),
            IPK_ERR_BAD_ARGUMENT);
  EXPECT_EQ(IPK_Encrypt_Data(yar_->pks.c_str(), yar_->identity.data(), 3, fileKey_, 0,
                             block.data(), &length),
            IPK_ERR_BAD_ARGUMENT);
}

// Damaged key blocks, each with its outcome.
struct BlockDamage {
  const char* name;
  void (*damage)(std::vector<uint8_t>&);
  int32_t result;
};

// Bytes of a key block (key_block.h lays it out): one inside each field.
constexpr size_t kVersionByte = 0;
constexpr size_t kEphemeralKeyByte = 5;  // of the key at 1 to 32
constexpr size_t kNonceByte = 40;        // of the nonce at 33 to 44
constexpr size_t kCiphertextByte = 50;   // of the ciphertext from 45 on

const BlockDamage kBlockDamage[] = {
    {.name = "Version",
     .damage = [](std::vector<uint8_t>& b) { b[kVersionByte] = 2; },
     .result = IPK_ERR_BAD_KEY_BLOCK},
    {.name = "Truncated",
     .damage = [](std::vector<uint8_t>& b) { b.pop_back(); },
     .result = IPK_ERR_DECRYPTION_FAILED},
    {.name = "OnlyTheHeader",
     .damage = [](std::vector<uint8_t>& b) { b.resize(kKeyBlockOverhead); },
     .result = IPK_ERR_BAD_KEY_BLOCK},
    {.name = "PaddedTo200",
     .damage = [](std::vector<uint8_t>& b) { b.resize(200); },
     .result = IPK_ERR_DECRYPTION_FAILED},
    {.name = "Over200",
     .damage = [](std::vector<uint8_t>& b) { b.resize(201); },
     .result = IPK_ERR_BAD_KEY_BLOCK},
    {.name = "EphemeralKey",
     .damage = [](std::vector<uint8_t>& b) { b[kEphemeralKeyByte] ^= 1; },
     .result = IPK_ERR_DECRYPTION_FAILED},
    {.name = "Nonce",
     .damage = [](std::vector<uint8_t>& b) { b[kNonceByte] ^= 1; },
     .result = IPK_ERR_DECRYPTION_FAILED},
    {.name = "Ciphertext",
     .damage = [](std::vector<uint8_t>& b) { b[kCiphertextByte] ^= 1; },
     .result = IPK_ERR_DECRYPTION_FAILED},
    {.name = "Tag",
     .damage = [](std::vector<uint8_t>& b) { b.back() ^= 1; },
     .result = IPK_ERR_DECRYPTION_FAILED},
    {.name = "ZeroBlock",
     .damage = [](std::vector<uint8_t>& b) { b.assign(200, 0); },
     .result = IPK_ERR_BAD_KEY_BLOCK},
};

class KeyDeviceBlockDamage : public KeyDevice,
                             public testing::WithParamInterface<BlockDamage> {};

TEST_P(KeyDeviceBlockDamage, IsRefusedWithItsCode) {
  std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  GetParam().damage(block);
  OpenAndUnlock(*yar_);
  std::vector<uint8_t> out;
  EXPECT_EQ(DecryptBlock(block, out), GetParam().result);
  EXPECT_EQ(out, std::vector<uint8_t>(32, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyDeviceBlockDamage, testing::ValuesIn(kBlockDamage),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(KeyDevice, DecryptRefusesAnOutputTooSmall) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  OpenAndUnlock(*yar_);
  std::vector<uint8_t> out(32, 0);
  uint32_t length = 31;
  EXPECT_EQ(DevDecryptData(1, block.data(), static_cast<uint32_t>(block.size()), out.data(),
                           &length),
            IPK_ERR_OUTPUT_TOO_SMALL);
  EXPECT_EQ(out, std::vector<uint8_t>(32, 0));
}

TEST_F(KeyDevice, WrongPinUnlocksNothing) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  ASSERT_EQ(DevOpen(3, yar_->vkd.c_str()), IPK_OK);
  uint32_t answer = 0;
  for (const char* wrong : {"1234567", "123456789", "", "87654321"}) {
    EXPECT_EQ(DevVerifyPin(2, wrong, &answer), IPK_ERR_WRONG_PIN) << wrong;
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_NOT_UNLOCKED);
  uint8_t signature[256];
  uint32_t signatureLength = 256;
  EXPECT_EQ(DevSignData(1, fileKey_, 32, signature, &signatureLength), IPK_ERR_NOT_UNLOCKED);
  // The right PIN still works afterwards; a wrong one later locks the container again.
  ASSERT_EQ(DevVerifyPin(2, kPin, &answer), IPK_OK);
  ASSERT_EQ(DecryptBlock(block, out), IPK_OK);
  EXPECT_EQ(DevVerifyPin(2, "wrong", &answer), IPK_ERR_WRONG_PIN);
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_NOT_UNLOCKED);
}

TEST_F(KeyDevice, OnlyOneContainerIsOpenAtATime) {
  ASSERT_EQ(DevOpen(3, yar_->vkd.c_str()), IPK_OK);
  EXPECT_EQ(DevOpen(3, yar_->vkd.c_str()), IPK_ERR_BUSY);
  EXPECT_EQ(DevOpen(3, other_->vkd.c_str()), IPK_ERR_BUSY);
  DevClose();
  EXPECT_EQ(DevOpen(3, other_->vkd.c_str()), IPK_OK);
}

TEST_F(KeyDevice, ContainerOperationsNeedAnOpenContainer) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  uint32_t answer = 0;
  std::vector<uint8_t> out;
  uint8_t signature[256];
  uint32_t signatureLength = 256;
  EXPECT_EQ(DevVerifyPin(2, kPin, &answer), IPK_ERR_NOT_OPEN);
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_NOT_OPEN);
  EXPECT_EQ(DevSignData(1, fileKey_, 32, signature, &signatureLength), IPK_ERR_NOT_OPEN);
  ASSERT_EQ(DevOpen(3, yar_->vkd.c_str()), IPK_OK);
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_NOT_UNLOCKED);
  EXPECT_EQ(DevSignData(1, fileKey_, 32, signature, &signatureLength), IPK_ERR_NOT_UNLOCKED);
}

TEST_F(KeyDevice, CloseForgetsTheContainerAndItsPin) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  OpenAndUnlock(*yar_);
  DevClose();
  DevClose();  // closing twice is harmless
  std::vector<uint8_t> out;
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_NOT_OPEN);
  ASSERT_EQ(DevOpen(3, yar_->vkd.c_str()), IPK_OK);
  EXPECT_EQ(DecryptBlock(block, out), IPK_ERR_NOT_UNLOCKED);
  uint32_t answer = 0;
  ASSERT_EQ(DevVerifyPin(2, kPin, &answer), IPK_OK);
  ASSERT_EQ(DecryptBlock(block, out), IPK_OK);
  EXPECT_EQ(out, FileKey());
}

TEST_F(KeyDevice, ConstantFirstArgumentsAreChecked) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  EXPECT_EQ(DevOpen(2, yar_->vkd.c_str()), IPK_ERR_BAD_SELECTOR);
  EXPECT_EQ(DevOpen(0, yar_->vkd.c_str()), IPK_ERR_BAD_SELECTOR);
  ASSERT_EQ(DevOpen(3, yar_->vkd.c_str()), IPK_OK);
  uint32_t answer = 0;
  EXPECT_EQ(DevVerifyPin(1, kPin, &answer), IPK_ERR_BAD_SELECTOR);
  EXPECT_EQ(DevVerifyPin(3, kPin, &answer), IPK_ERR_BAD_SELECTOR);
  ASSERT_EQ(DevVerifyPin(2, kPin, &answer), IPK_OK);
  uint8_t out[32];
  uint32_t length = 32;
  EXPECT_EQ(DevDecryptData(2, block.data(), static_cast<uint32_t>(block.size()), out, &length),
            IPK_ERR_BAD_SELECTOR);
  uint8_t signature[256];
  uint32_t signatureLength = 256;
  EXPECT_EQ(DevSignData(0, fileKey_, 32, signature, &signatureLength), IPK_ERR_BAD_SELECTOR);
}

TEST_F(KeyDevice, OpenRefusesMissingAndMalformedContainers) {
  EXPECT_EQ(DevOpen(3, Path("absent.vkd").c_str()), IPK_ERR_FILE_MISSING);
  const std::vector<uint8_t> junk(200, 0x41);
  WriteFile(Path("junk.vkd"), junk.data(), junk.size());
  EXPECT_EQ(DevOpen(3, Path("junk.vkd").c_str()), IPK_ERR_FILE_MALFORMED);
  // A public-key file is not a container either.
  EXPECT_EQ(DevOpen(3, yar_->pks.c_str()), IPK_ERR_FILE_MALFORMED);
  // A container asking for more PBKDF2 iterations than a container may carry (100,000,000
  // would take many seconds to derive) is refused by DevOpen, before any PIN is tried.
  std::ifstream in(yar_->vkd, std::ios::binary);
  std::vector<uint8_t> greedy{std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>()};
  ASSERT_GT(greedy.size(), 16u);
  for (size_t i = 0; i < 4; ++i) greedy[12 + i] = static_cast<uint8_t>(100000000u >> (8 * i));
  WriteFile(Path("greedy.vkd"), greedy.data(), greedy.size());
  EXPECT_EQ(DevOpen(3, Path("greedy.vkd").c_str()), IPK_ERR_FILE_MALFORMED);
  uint32_t answer = 0;
  EXPECT_EQ(DevVerifyPin(2, kPin, &answer), IPK_ERR_NOT_OPEN);  // nothing was left open
  EXPECT_EQ(DevOpen(3, nullptr), IPK_ERR_BAD_ARGUMENT);
}

TEST_F(KeyDevice, SignatureVerifiesWithThePublicKeyFile) {
  OpenAndUnlock(*yar_);
  uint8_t signature[256] = {};
  uint32_t length = 256;
  ASSERT_EQ(DevSignData(1, fileKey_, 32, signature, &length), IPK_OK);
  ASSERT_EQ(length, 64u);
  EXPECT_EQ(IPK_Verify_Data(yar_->pks.c_str(), fileKey_, 32, signature, 64), IPK_OK);

  EXPECT_EQ(IPK_Verify_Data(other_->pks.c_str(), fileKey_, 32, signature, 64),
            IPK_ERR_SIGNATURE_BAD);
  EXPECT_EQ(IPK_Verify_Data(yar_->pks.c_str(), fileKey_, 32, signature, 63),
            IPK_ERR_SIGNATURE_BAD);
  EXPECT_EQ(IPK_Verify_Data(yar_->pks.c_str(), fileKey_, 31, signature, 64),
            IPK_ERR_SIGNATURE_BAD);
  for (size_t i : {0u, 31u, 32u, 63u}) {
    uint8_t damaged[64];
    std::copy(signature, signature + 64, damaged);
    damaged[i] ^= 0x40;
    EXPECT_EQ(IPK_Verify_Data(yar_->pks.c_str(), fileKey_, 32, damaged, 64),
              IPK_ERR_SIGNATURE_BAD)
        << i;
  }
  uint8_t otherData[32];
  std::copy(fileKey_, fileKey_ + 32, otherData);
  otherData[7] ^= 1;
  EXPECT_EQ(IPK_Verify_Data(yar_->pks.c_str(), otherData, 32, signature, 64),
            IPK_ERR_SIGNATURE_BAD);
}

TEST_F(KeyDevice, SignRefusesASignatureBufferTooSmall) {
  OpenAndUnlock(*yar_);
  uint8_t signature[64];
  uint32_t length = 63;
  EXPECT_EQ(DevSignData(1, fileKey_, 32, signature, &length), IPK_ERR_OUTPUT_TOO_SMALL);
  EXPECT_EQ(length, 63u);
  length = 64;
  EXPECT_EQ(DevSignData(1, fileKey_, 32, signature, &length), IPK_OK);
}

// A public-key file changed on disk: both operations that read it refuse it.
struct FileDamage {
  const char* name;
  std::string (*damage)(std::string);
  int32_t result;
};

const FileDamage kFileDamage[] = {
    {.name = "FlippedCommentCharacter",
     .damage = [](std::string t) { t[t.find("# ") + 2] ^= 0x20; return t; },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "FlippedKeyDigit",
     .damage =
         [](std::string t) {
           const size_t at = t.find("ed25519: ") + 9;
           t[at] = t[at] == 'a' ? 'b' : 'a';
           return t;
         },
     .result = IPK_ERR_FILE_SIGNATURE_BAD},
    {.name = "FlippedFormatCharacter",
     .damage = [](std::string t) { t[1] ^= 0x01; return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "TruncatedByOne",
     .damage = [](std::string t) { t.pop_back(); return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "TruncatedTo511",
     .damage = [](std::string t) { t.resize(511); return t; },
     .result = IPK_ERR_FILE_MALFORMED},
    {.name = "Empty",
     .damage = [](std::string) { return std::string(); },
     .result = IPK_ERR_FILE_MALFORMED},
};

class KeyDeviceFileDamage : public KeyDevice, public testing::WithParamInterface<FileDamage> {};

TEST_P(KeyDeviceFileDamage, IsRefusedByEncryptAndVerify) {
  OpenAndUnlock(*yar_);
  uint8_t signature[256];
  uint32_t signatureLength = 256;
  ASSERT_EQ(DevSignData(1, fileKey_, 32, signature, &signatureLength), IPK_OK);
  const std::string damaged = GetParam().damage(yar_->publicText);
  ASSERT_NE(damaged, yar_->publicText);
  const std::string path = Path(std::string("damaged_") + GetParam().name + ".pks");
  WriteFile(path, damaged.data(), damaged.size());

  uint8_t block[200];
  uint32_t length = 200;
  EXPECT_EQ(IPK_Encrypt_Data(path.c_str(), yar_->identity.data(), 3, fileKey_, 32, block,
                             &length),
            GetParam().result);
  EXPECT_EQ(IPK_Verify_Data(path.c_str(), fileKey_, 32, signature, signatureLength),
            GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyDeviceFileDamage, testing::ValuesIn(kFileDamage),
                         [](const auto& test) { return std::string(test.param.name); });

// A partner's file whose ed25519 value libgcrypt can't take (no valid signature needed):
// both operations that read it answer with the code of a malformed file, in either build.
TEST_F(KeyDevice, AnEd25519KeyLibgcryptCannotTakeIsRefusedByEncryptAndVerify) {
  const size_t at = yar_->publicText.find("ed25519: ") + 9;
  uint8_t signature[64] = {};
  for (const testing_keys::KeyCase& c : testing_keys::kKeyCases) {
    if (c.usable) continue;
    SCOPED_TRACE(c.name);
    std::string crafted = yar_->publicText;
    crafted.replace(at, 64, c.hex);
    const std::string path = Path(std::string("crafted_") + c.name + ".pkm");
    WriteFile(path, crafted.data(), crafted.size());
    uint8_t block[200];
    uint32_t length = 200;
    EXPECT_EQ(IPK_Encrypt_Data(path.c_str(), yar_->identity.data(), 3, fileKey_, 32, block,
                               &length),
              IPK_ERR_FILE_MALFORMED);
    EXPECT_EQ(IPK_Verify_Data(path.c_str(), fileKey_, 32, signature, 64),
              IPK_ERR_FILE_MALFORMED);
  }
}

// A folder where a key file belongs is refused at once as no file to read.
TEST_F(KeyDevice, AFolderInAKeyFilesPlaceIsRefused) {
  const std::string folder = Path("a-folder.vkd");
  fs::create_directory(folder);
  EXPECT_EQ(DevOpen(3, folder.c_str()), IPK_ERR_FILE_UNREADABLE);
  uint8_t block[200], signature[64] = {};
  uint32_t length = 200;
  EXPECT_EQ(IPK_Encrypt_Data(folder.c_str(), yar_->identity.data(), 3, fileKey_, 32, block,
                             &length),
            IPK_ERR_FILE_UNREADABLE);
  EXPECT_EQ(IPK_Verify_Data(folder.c_str(), fileKey_, 32, signature, 64),
            IPK_ERR_FILE_UNREADABLE);
}

TEST_F(KeyDevice, MissingPublicKeyFileIsReported) {
  uint8_t block[200], signature[64] = {};
  uint32_t length = 200;
  const std::string absent = Path("absent.pks");
  EXPECT_EQ(IPK_Encrypt_Data(absent.c_str(), yar_->identity.data(), 3, fileKey_, 32, block,
                             &length),
            IPK_ERR_FILE_MISSING);
  EXPECT_EQ(IPK_Verify_Data(absent.c_str(), fileKey_, 32, signature, 64), IPK_ERR_FILE_MISSING);
}

TEST_F(KeyDevice, RandomBytesFillTheBuffer) {
  // 64 bytes all equal, or two fills alike, has probability 2^-504 for a working source.
  uint8_t a[64] = {}, b[64] = {};
  IPK_GetRandom(a, sizeof a);
  IPK_GetRandom(b, sizeof b);
  EXPECT_NE(std::vector<uint8_t>(a, a + 64), std::vector<uint8_t>(b, b + 64));
  EXPECT_NE(std::vector<uint8_t>(a, a + 64), std::vector<uint8_t>(64, a[0]));
  uint8_t guard[4] = {7, 7, 7, 7};
  IPK_GetRandom(guard, 0);
  EXPECT_EQ(guard[0], 7);
}

// Fault injection: each operation answers the injected code and does nothing else.
struct FaultCase {
  const char* operation;
  int32_t (*call)(const Installation&, uint8_t*);
};

int32_t CallSymEncrypt(const Installation&, uint8_t* key) {
  uint8_t out[32];
  uint32_t length = 32;
  return Sym_Encrypt("AES-128-ECB", key, 16, key, 32, out, &length);
}
int32_t CallSymDecrypt(const Installation&, uint8_t* key) {
  uint8_t cipher[32], out[32];
  uint32_t length = 32;
  Sym_Encrypt("AES-128-ECB", key, 8, key, 32, cipher, &length);
  length = 32;
  return Sym_Decrypt("AES-128-ECB", cipher, 16, key, 32, out, &length);
}
int32_t CallEncryptData(const Installation& in, uint8_t* key) {
  uint8_t block[200];
  uint32_t length = 200;
  return IPK_Encrypt_Data(in.pks.c_str(), in.identity.data(), 3, key, 32, block, &length);
}
int32_t CallVerifyData(const Installation& in, uint8_t* key) {
  DevOpen(3, in.vkd.c_str());
  uint32_t answer = 0;
  DevVerifyPin(2, kPin, &answer);
  uint8_t signature[64];
  uint32_t length = 64;
  DevSignData(1, key, 32, signature, &length);
  DevClose();
  return IPK_Verify_Data(in.pks.c_str(), key, 32, signature, 64);
}
int32_t CallOpen(const Installation& in, uint8_t*) { return DevOpen(3, in.vkd.c_str()); }
int32_t CallVerifyPin(const Installation& in, uint8_t*) {
  DevOpen(3, in.vkd.c_str());
  uint32_t answer = 0;
  return DevVerifyPin(2, kPin, &answer);
}
int32_t CallDecryptData(const Installation& in, uint8_t* key) {
  uint8_t block[200];
  uint32_t length = 200;
  IPK_Encrypt_Data(in.pks.c_str(), in.identity.data(), 3, key, 32, block, &length);
  DevOpen(3, in.vkd.c_str());
  uint32_t answer = 0;
  DevVerifyPin(2, kPin, &answer);
  uint8_t out[32];
  uint32_t outLength = 32;
  return DevDecryptData(1, block, length, out, &outLength);
}
int32_t CallSignData(const Installation& in, uint8_t* key) {
  DevOpen(3, in.vkd.c_str());
  uint32_t answer = 0;
  DevVerifyPin(2, kPin, &answer);
  uint8_t signature[256];
  uint32_t length = 256;
  return DevSignData(1, key, 32, signature, &length);
}

const FaultCase kFaultCases[] = {
    {"Sym_Encrypt", CallSymEncrypt},       {"Sym_Decrypt", CallSymDecrypt},
    {"IPK_Encrypt_Data", CallEncryptData}, {"IPK_Verify_Data", CallVerifyData},
    {"DevOpen", CallOpen},                 {"DevVerifyPin", CallVerifyPin},
    {"DevDecryptData", CallDecryptData},   {"DevSignData", CallSignData},
};

class KeyDeviceFault : public KeyDevice, public testing::WithParamInterface<FaultCase> {};

TEST_P(KeyDeviceFault, InjectedCodeIsReturnedUntilCleared) {
  const FaultCase& c = GetParam();
  ASSERT_EQ(c.call(*yar_, fileKey_), IPK_OK);
  DevClose();
  const std::string value = std::string(c.operation) + ":77";
  SetProcessVariable("IPK2QZT_FAIL", value.c_str());
  EXPECT_EQ(c.call(*yar_, fileKey_), 77);
  DevClose();
  SetProcessVariable("IPK2QZT_FAIL", (std::string(c.operation) + ":-5").c_str());
  EXPECT_EQ(c.call(*yar_, fileKey_), -5);
  DevClose();
  // Another operation's fault, an unreadable code and 0 leave this one alone.
  for (const char* other : {"DevClose:77", "Sym_Encrypt_X:77", "", ":77"}) {
    SetProcessVariable("IPK2QZT_FAIL", other);
    EXPECT_EQ(c.call(*yar_, fileKey_), IPK_OK) << other;
    DevClose();
  }
  // From the third call on: two calls pass, then every call fails; a new value counts anew.
  SetProcessVariable("IPK2QZT_FAIL", (value + "@3").c_str());
  for (int call = 1; call <= 4; ++call) {
    EXPECT_EQ(c.call(*yar_, fileKey_), call < 3 ? IPK_OK : 77) << "call " << call;
    DevClose();
  }
  SetProcessVariable("IPK2QZT_FAIL", (value + "@2").c_str());
  EXPECT_EQ(c.call(*yar_, fileKey_), IPK_OK);
  DevClose();
  EXPECT_EQ(c.call(*yar_, fileKey_), 77);
  DevClose();
  for (const std::string& ignored : {value + "x", std::string(c.operation) + ":",
                                     std::string(c.operation) + ":0", value + "@0",
                                     value + "@", value + "@x"}) {
    SetProcessVariable("IPK2QZT_FAIL", ignored.c_str());
    EXPECT_EQ(c.call(*yar_, fileKey_), IPK_OK) << ignored;
    DevClose();
  }
  SetProcessVariable("IPK2QZT_FAIL", nullptr);
  EXPECT_EQ(c.call(*yar_, fileKey_), IPK_OK);
}

INSTANTIATE_TEST_SUITE_P(Operations, KeyDeviceFault, testing::ValuesIn(kFaultCases),
                         [](const auto& test) { return std::string(test.param.operation); });

// One open container serves several threads; the device's lock keeps each call whole.
TEST_F(KeyDevice, ThreadsShareTheOpenContainer) {
  const std::vector<uint8_t> block = Block(*yar_, yar_->identity);
  OpenAndUnlock(*yar_);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        uint8_t out[32];
        uint32_t length = 32;
        if (DevDecryptData(1, block.data(), static_cast<uint32_t>(block.size()), out, &length) !=
                IPK_OK ||
            !std::equal(out, out + 32, fileKey_)) {
          ++failures;
        }
        uint8_t data[32] = {static_cast<uint8_t>(t), static_cast<uint8_t>(i)};
        uint8_t signature[64];
        uint32_t signatureLength = 64;
        if (DevSignData(1, data, 32, signature, &signatureLength) != IPK_OK ||
            IPK_Verify_Data(yar_->pks.c_str(), data, 32, signature, 64) != IPK_OK) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace ipk2qzt
