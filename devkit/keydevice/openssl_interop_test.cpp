// Sym_Encrypt output opens with `openssl enc -d -aes-128-ecb -K <first 16 key bytes>`
// (PKCS#7 is openssl's default padding), and openssl's output opens with Sym_Decrypt.
// Needs the openssl program on PATH; skipped without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hex.h"
#include "interfaces/key_device.h"
#include "ipk2qzt_errors.h"
#include "support/common.h"

namespace ipk2qzt {
namespace {

namespace fs = std::filesystem;
using tavelin::testing::ScratchFolder;

bool HaveOpenssl() { return std::system("openssl version > /dev/null 2>&1") == 0; }

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class OpensslInterop : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if (!HaveOpenssl()) GTEST_SKIP() << "openssl is not on PATH";
    key_.resize(32);
    IPK_GetRandom(key_.data(), 32);
    plain_.resize(GetParam());
    IPK_GetRandom(plain_.data(), GetParam());
  }
  int Openssl(const char* direction, const fs::path& in, const fs::path& out) {
    const std::string command = std::string("openssl enc ") + direction + " -aes-128-ecb -K " +
                                ToHex({key_.data(), 16}) + " -in '" + in.string() + "' -out '" +
                                out.string() + "'";
    return std::system(command.c_str());
  }

  ScratchFolder folder_{"openssl"};
  std::vector<uint8_t> key_, plain_;
};

TEST_P(OpensslInterop, OpensslDecryptsWhatTheDeviceEncrypts) {
  std::vector<uint8_t> cipher(plain_.size() + 100);
  uint32_t length = static_cast<uint32_t>(cipher.size());
  ASSERT_EQ(Sym_Encrypt("AES-128-ECB", plain_.data(), static_cast<uint32_t>(plain_.size()),
                        key_.data(), 32, cipher.data(), &length),
            IPK_OK);
  cipher.resize(length);
  WriteAll(folder_ / "cipher", cipher);
  ASSERT_EQ(Openssl("-d", folder_ / "cipher", folder_ / "plain"), 0);
  EXPECT_EQ(ReadAll(folder_ / "plain"), plain_);
}

TEST_P(OpensslInterop, DeviceDecryptsWhatOpensslEncrypts) {
  WriteAll(folder_ / "plain", plain_);
  ASSERT_EQ(Openssl("-e", folder_ / "plain", folder_ / "cipher"), 0);
  std::vector<uint8_t> cipher = ReadAll(folder_ / "cipher");
  EXPECT_EQ(cipher.size(), (plain_.size() / 16 + 1) * 16);
  std::vector<uint8_t> back(cipher.size());
  uint32_t length = static_cast<uint32_t>(back.size());
  ASSERT_EQ(Sym_Decrypt("AES-128-ECB", cipher.data(), static_cast<uint32_t>(cipher.size()),
                        key_.data(), 32, back.data(), &length),
            IPK_OK);
  back.resize(length);
  EXPECT_EQ(back, plain_);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpensslInterop,
                         testing::Values(0u, 1u, 15u, 16u, 17u, 4095u, 65536u, 1000003u));

}  // namespace
}  // namespace ipk2qzt
