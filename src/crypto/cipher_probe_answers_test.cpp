// Every known answer of the cipher probe computed again with the openssl program, so that
// a wrong constant can't pass. Needs openssl on PATH; skipped without it.
#include "crypto/cipher_probe_answers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/common.h"

namespace tavelin::cipher_probe {
namespace {

namespace fs = std::filesystem;
using testing::Hex;

bool HaveOpenssl() { return std::system("openssl version > /dev/null 2>&1") == 0; }

class ProbeAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveOpenssl()) GTEST_SKIP() << "openssl is not on PATH";
  }

  // openssl's AES-128-ECB with PKCS#7 of the probe's plaintext under the first 16 bytes of
  // the probe's key.
  std::vector<uint8_t> OpensslAnswer(const std::array<uint8_t, kKeySize>& key, uint32_t length,
                                     uint8_t seed) {
    const fs::path plain = folder_ / "plain", cipher = folder_ / "cipher";
    {
      std::ofstream out(plain, std::ios::binary | std::ios::trunc);
      for (uint32_t i = 0; i < length; ++i) out.put(static_cast<char>(PlaintextByte(seed, i)));
    }
    fs::remove(cipher);
    const std::string command = "openssl enc -aes-128-ecb -nosalt -K " +
                                Hex(std::span(key).first(16)) + " -in '" + plain.string() +
                                "' -out '" + cipher.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(cipher, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  testing::ScratchFolder folder_{"probe-answers"};
};

TEST_F(ProbeAnswers, EveryAnswerIsOpensslsCiphertext) {
  for (const Probe& probe : kProbes) {
    SCOPED_TRACE("length " + std::to_string(probe.length) + " seed " +
                 std::to_string(probe.seed));
    const std::vector<uint8_t> expected = OpensslAnswer(probe.key, probe.length, probe.seed);
    EXPECT_EQ(Hex(probe.answer), Hex(expected));
  }
}

// The piece-wise check takes its padding block from this constant and its blocks from the
// long answer.
TEST_F(ProbeAnswers, LongProbeAndItsKeysPaddingBlockAreOpensslsCiphertext) {
  EXPECT_EQ(Hex(kLongProbe.answer),
            Hex(OpensslAnswer(kLongProbe.key, kLongProbe.length, kLongProbe.seed)));
  EXPECT_EQ(Hex(kEmptyAnswerUnderLongProbesKey), Hex(OpensslAnswer(kLongProbe.key, 0, 0)));
}

// What makes the probes worth running: two AES keys, and a long answer that repeats no
// block, so a block moved, dropped or repeated by the device shows.
TEST(ProbeConstants, KeysDifferWhereAesReadsThemAndTheLongAnswerRepeatsNoBlock) {
  EXPECT_NE(Hex(std::span(kKeyA).first(16)), Hex(std::span(kKeyB).first(16)));
  std::set<std::string> blocks;
  for (size_t at = 0; at < kLongProbe.answer.size(); at += kBlockSize) {
    blocks.insert(Hex(kLongProbe.answer.subspan(at, kBlockSize)));
  }
  EXPECT_EQ(blocks.size() * kBlockSize, kLongProbe.answer.size());
}

}  // namespace
}  // namespace tavelin::cipher_probe
