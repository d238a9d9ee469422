// The probe against the development key device: standard, switched to nonstandard padding,
// and failing each of the two cipher operations; and the once-per-process answer.
#include "crypto/cipher_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/common.h"

namespace tavelin {
namespace {

using testing::SetProcessVariable;

constexpr char kFaultVariable[] = "IPK2QZT_FAIL";
constexpr char kPaddingVariable[] = "IPK2QZT_NONSTANDARD_PADDING";

void ClearDeviceSwitches() {
  SetProcessVariable(kFaultVariable, nullptr);
  SetProcessVariable(kPaddingVariable, nullptr);
}

class CipherProbe : public ::testing::Test {
 protected:
  void SetUp() override { ClearDeviceSwitches(); }
  void TearDown() override { ClearDeviceSwitches(); }
};

// One way the device may behave, and whether the probe accepts it.
struct DeviceCase {
  const char* name;
  const char* variable = nullptr;  // null: the device as it is
  const char* value = nullptr;
  bool blockwise;
};

const DeviceCase kDeviceCases[] = {
    {.name = "Standard", .blockwise = true},
    // Round-trips with itself and keeps the sizes, but is not AES-128-ECB with PKCS#7.
    {.name = "NonstandardPadding", .variable = kPaddingVariable, .value = "1", .blockwise = false},
    {.name = "EncryptionFails",
     .variable = kFaultVariable,
     .value = "Sym_Encrypt:77",
     .blockwise = false},
    {.name = "DecryptionFails",
     .variable = kFaultVariable,
     .value = "Sym_Decrypt:77",
     .blockwise = false},
    // A fault of an operation the probe does not use changes nothing.
    {.name = "OtherOperationFails",
     .variable = kFaultVariable,
     .value = "DevOpen:77",
     .blockwise = true},
};

class CipherProbeDevice : public CipherProbe,
                          public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(CipherProbeDevice, AcceptsOnlyTheStandardCipherAndRecoversWhenCleared) {
  const DeviceCase& c = GetParam();
  ASSERT_TRUE(ProbeKeyDeviceCipher());
  if (c.variable != nullptr) SetProcessVariable(c.variable, c.value);
  EXPECT_EQ(ProbeKeyDeviceCipher(), c.blockwise);
  // Run anew, the probe gives the same answer while the device is unchanged...
  EXPECT_EQ(ProbeKeyDeviceCipher(), c.blockwise);
  // ...and accepts the device again once it is back to normal.
  ClearDeviceSwitches();
  EXPECT_TRUE(ProbeKeyDeviceCipher());
}

INSTANTIATE_TEST_SUITE_P(Devices, CipherProbeDevice, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The only test of this program that asks for the process's answer, so the threads below
// are its first users and race for the decision.
TEST_F(CipherProbe, ProcessAnswerIsDecidedOnceAndSharedByAllThreads) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<int> answers(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      answers[t] = KeyDeviceCipherIsBlockwise() ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answers[t], 1) << "thread " << t;
  EXPECT_TRUE(KeyDeviceCipherIsBlockwise());

  // Decided once: a device that changes later does not change the process's answer, while
  // the probe itself, run anew, sees the change.
  SetProcessVariable(kPaddingVariable, "1");
  EXPECT_FALSE(ProbeKeyDeviceCipher());
  EXPECT_TRUE(KeyDeviceCipherIsBlockwise());
}

}  // namespace
}  // namespace tavelin
