// Where the enterprise's private keys are in memory: only in libgcrypt's secure memory while
// they are in use, and nowhere once the device is closed. The process's writable memory is
// searched for the keys' bytes (Linux only: it reads /proc/self; the other tests of the device
// run on every build). The test learns the keys by opening the container itself into secure
// memory, and searches for bytes 1..30 of each key, forwards and backwards, so that a copy
// with its first and last bytes clamped, or held as a big-endian number, is found too.
#include <gcrypt.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "interfaces/key_device.h"
#include "ipk2qzt_errors.h"
#include "key_container.h"
#include "provisioning.h"
#include "secure_bytes.h"
#include "writable_memory_search.h"

namespace ipk2qzt {
namespace {

namespace fs = std::filesystem;
using testing_support::CountHits;
using testing_support::DescribeOrdinaryHits;
using testing_support::MemorySearch;
using testing_support::SearchWritableMemory;

constexpr uint32_t kTestIterations = 2000;
constexpr char kPin[] = "12345678";
const std::vector<uint8_t> kIdentity = {0x59, 0x41, 0x52};

constexpr size_t kPatternOffset = 1;
constexpr size_t kPatternSize = 30;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out.good();
}

// A search pattern made from a key, kept in secure memory like the key.
SecureBytes Pattern(const uint8_t* key, bool reversed) {
  SecureBytes pattern(kPatternSize);
  for (size_t i = 0; i < kPatternSize; ++i) {
    pattern.data()[i] = key[kPatternOffset + (reversed ? kPatternSize - 1 - i : i)];
  }
  return pattern;
}

struct KeyPatterns {
  const char* name;
  SecureBytes forwards, backwards;
};

class SecretMemory : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("ipk2qzt_secret_memory_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
    vkd_ = (folder_ / "yar.vkd").string();
    pks_ = (folder_ / "yar.pks").string();
  }
  void TearDown() override {
    DevClose();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  bool Provision() {
    Enterprise made;
    return CreateEnterprise(kIdentity, kPin, kTestIterations, made) == IPK_OK &&
           WriteBytes(vkd_, made.containerFile.data(), made.containerFile.size()) &&
           WriteBytes(pks_, made.publicKeyFile.data(), made.publicKeyFile.size());
  }

  // Makes the enterprise in a child process, so that nothing of its making is left here.
  void ProvisionElsewhere() {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(Provision() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Opens the container here, into secure memory, to learn what to search for; the opened
  // copy is released at once, so that only the patterns remain of it.
  void LearnKeys() {
    const std::vector<uint8_t> file = ReadBytes(vkd_);
    EnterpriseKeys keys;
    ASSERT_EQ(OpenContainer(file, kPin, keys), IPK_OK);
    keys_.push_back({"X25519 secret", Pattern(keys.x25519Secret(), false),
                     Pattern(keys.x25519Secret(), true)});
    keys_.push_back({"Ed25519 seed", Pattern(keys.ed25519Secret(), false),
                     Pattern(keys.ed25519Secret(), true)});
  }

  struct SecureCopies {
    const char* key;
    size_t count;
  };

  // No copy of either key, in either order, outside secure memory; the number of copies
  // of each key inside it, forwards.
  std::vector<SecureCopies> ExpectOnlySecureCopies(const char* when) {
    std::vector<std::span<const uint8_t>> patterns;
    for (const KeyPatterns& key : keys_) {
      patterns.push_back({key.forwards.data(), key.forwards.size()});
      patterns.push_back({key.backwards.data(), key.backwards.size()});
    }
    const std::vector<MemorySearch> searches = SearchWritableMemory(patterns);
    std::vector<SecureCopies> secureCopies;
    for (size_t i = 0; i < keys_.size(); ++i) {
      for (size_t order = 0; order < 2; ++order) {
        const MemorySearch& search = searches[2 * i + order];
        EXPECT_GT(search.bytesRead, 0u) << "no memory could be read";
        EXPECT_EQ(CountHits(search, false), 0u)
            << keys_[i].name << (order == 1 ? " backwards" : "") << " " << when
            << " outside secure memory at\n" << DescribeOrdinaryHits(search);
      }
      secureCopies.push_back({keys_[i].name, CountHits(searches[2 * i], true)});
    }
    return secureCopies;
  }

  fs::path folder_;
  std::string vkd_, pks_;
  std::vector<KeyPatterns> keys_;
};

// The search itself finds bytes copied into ordinary memory, and tells them from secure.
TEST_F(SecretMemory, TheSearchFindsACopyInOrdinaryMemory) {
  SecureBytes marker(32);
  ASSERT_TRUE(marker.ok());
  FillRandom({marker.data(), marker.size()});
  std::vector<uint8_t> copy(marker.data(), marker.data() + marker.size());
  const MemorySearch search = SearchWritableMemory({{marker.data(), marker.size()}})[0];
  EXPECT_GT(search.bytesRead, 0u);
  EXPECT_GE(CountHits(search, false), 1u);
  EXPECT_EQ(CountHits(search, true), 0u);
  SecureWipe(copy.data(), copy.size());
}

TEST_F(SecretMemory, ProvisioningLeavesTheNewKeysNowhereOnceItReturns) {
  ASSERT_TRUE(Provision());
  LearnKeys();
  for (const SecureCopies& copies : ExpectOnlySecureCopies("after provisioning")) {
    EXPECT_EQ(copies.count, 0u) << copies.key << " left in secure memory";
  }
}

TEST_F(SecretMemory, TheDeviceHoldsTheKeysInSecureMemoryOnlyAndDropsThemOnClose) {
  ProvisionElsewhere();
  LearnKeys();
  for (const SecureCopies& copies : ExpectOnlySecureCopies("before the device opens")) {
    EXPECT_EQ(copies.count, 0u) << copies.key << " in secure memory";
  }

  ASSERT_EQ(DevOpen(3, vkd_.c_str()), IPK_OK);
  uint32_t answer = 0;
  ASSERT_EQ(DevVerifyPin(2, kPin, &answer), IPK_OK);
  // Both keys at work: a signature (Ed25519) and a key block opened (X25519).
  uint8_t data[32], signature[64];
  FillRandom(data);
  uint32_t signatureLength = sizeof signature;
  ASSERT_EQ(DevSignData(1, data, sizeof data, signature, &signatureLength), IPK_OK);
  EXPECT_EQ(IPK_Verify_Data(pks_.c_str(), data, sizeof data, signature, signatureLength), IPK_OK);
  uint8_t block[200], opened[32];
  uint32_t blockLength = sizeof block, openedLength = sizeof opened;
  ASSERT_EQ(IPK_Encrypt_Data(pks_.c_str(), kIdentity.data(),
                             static_cast<uint32_t>(kIdentity.size()), data, sizeof data, block,
                             &blockLength),
            IPK_OK);
  ASSERT_EQ(DevDecryptData(1, block, blockLength, opened, &openedLength), IPK_OK);
  EXPECT_EQ(std::vector<uint8_t>(opened, opened + openedLength),
            std::vector<uint8_t>(data, data + sizeof data));

  // The unlocked device's own copy is found, in secure memory.
  for (const SecureCopies& copies : ExpectOnlySecureCopies("while the device is unlocked")) {
    EXPECT_GE(copies.count, 1u) << copies.key << " not found in secure memory";
  }
  DevClose();
  for (const SecureCopies& copies : ExpectOnlySecureCopies("after DevClose")) {
    EXPECT_EQ(copies.count, 0u) << copies.key << " left in secure memory after DevClose";
  }
}

}  // namespace
}  // namespace ipk2qzt
