// Export decryption through the exports, checked from the outside: round trips between two
// organisations, every failure of the key container steps with its lines and the call that
// follows it, and damaged containers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "keydevice/ipk2qzt_errors.h"
#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/host_services.h"
#include "platform/secrets.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;
using format::GetUint32;
using format::PutUint32;

const char kBadConfig[] = "DataDecrypt_Export 配置文件不对";
const char kBadLength[] = "DataDecrypt_Export 文件长度错误";
const char kBadContent[] = "DataDecrypt_Export 文件内容错误";
const char kDecrypted[] = "FileDe - Sym_Decrypt[0]";

std::string KeyDe(int code) { return "KeyDe[" + std::to_string(code) + "]"; }

uint8_t* Bytes(std::string& container) { return reinterpret_cast<uint8_t*>(container.data()); }

// Stores the checksum of everything after the header, so that only the edit is wrong.
void Reseal(std::string& container) {
  PutUint32(Bytes(container) + format::kCrcOffset,
            ContainerCrcReference(0, container.data() + format::kCrcStart,
                                  container.size() - format::kCrcStart));
}

// The parts of a version-2 container that the damages reach: key block 0, and record 0's
// fields that say where it lies.
constexpr size_t kKeyBlock0 = format::kExportPrefixSize;
constexpr size_t kKeyBlock0Length = format::kExportRecord0Offset + format::kRecordLengthOffset;
constexpr size_t kKeyBlock0Offset =
    format::kExportRecord0Offset + format::kRecordBlockOffsetOffset;

fs::path PinFile(const Installation& install) {
  return install.Folder() / "cer" / platform::ProtectedSecretFileName("pin");
}

// The current enterprise's (YAR's) key container.
fs::path ContainerFile(const Installation& install) {
  return install.Folder() / "cer" / "yar.vkd";
}

std::string ReadPin(const Installation& install) {
  uint8_t pin[16] = {};
  size_t length = 0;
  EXPECT_EQ(platform::ReadProtectedSecret(platform::WideToAnsi(PinFile(install).u16string()), pin,
                                          sizeof pin, &length),
            platform::SecretStatus::kOk);
  return std::string(reinterpret_cast<char*>(pin), length);
}

void WritePin(const Installation& install, const std::string& pin) {
  ASSERT_TRUE(platform::WriteProtectedSecret(platform::WideToAnsi(PinFile(install).u16string()),
                                             reinterpret_cast<const uint8_t*>(pin.data()),
                                             pin.size()));
}

class ExportDecryptionTest : public ::testing::Test {
 protected:
  fs::path scratch_ = MakeScratchFolder("export-decryption");

  // Protects `plain` at `install` into a container file of its own.
  fs::path Protect(Installation& install, const std::string& plain, const std::string& name) {
    return testing::Protect(install, Operation::kExportEncrypt, scratch_, plain, name);
  }
};

TEST_F(ExportDecryptionTest, AFileProtectedAtOneOrganisationOpensAtBoth) {
  InstallationPair pair = ProvisionedPair("export-round-trip");
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 2u * 1024 * 1024 + 3}) {
    SCOPED_TRACE(size);
    const std::string plain = RandomContent(size, static_cast<unsigned>(size) + 7);
    const fs::path sealed = Protect(*pair.a, plain, "round-trip");
    for (Installation* opener : {pair.b.get(), pair.a.get()}) {
      const fs::path back = scratch_ / "back.bin";
      fs::remove(back);
      const size_t before = opener->LogLines().size();
      ASSERT_EQ(opener->Call(Operation::kExportDecrypt, sealed, back), RESULT_OK);
      EXPECT_TRUE(ReadFile(back) == plain) << "the content differs at " << opener->Folder();
      EXPECT_EQ(Messages(*opener, before), std::vector<std::string>{kDecrypted});
    }
  }
}

TEST_F(ExportDecryptionTest, WithoutSlotOnesPublicKeyFileOnlyTheFirstEnterpriseOpens) {
  InstallationPair pair = ProvisionedPair("export-zero-block");
  fs::remove(pair.a->Folder() / "cer" / "partner.example.com.pkm");
  const std::string plain = RandomContent(1000, 3);
  const fs::path sealed = Protect(*pair.a, plain, "zero-block");
  const fs::path back = scratch_ / "back.bin";

  ASSERT_EQ(pair.a->Call(Operation::kExportDecrypt, sealed, back), RESULT_OK);
  EXPECT_TRUE(ReadFile(back) == plain);
  fs::remove(back);

  // Slot 1's key container is handed 200 zero bytes, which are no key block at all.
  EXPECT_EQ(pair.b->Call(Operation::kExportDecrypt, sealed, back), RESULT_FAILED);
  EXPECT_EQ(Messages(*pair.b), std::vector<std::string>{KeyDe(IPK_ERR_BAD_KEY_BLOCK)});
  EXPECT_FALSE(fs::exists(back));

  // The device was closed: a container that B can open still opens.
  const fs::path fromB = Protect(*pair.b, plain, "from-b");
  EXPECT_EQ(pair.b->Call(Operation::kExportDecrypt, fromB, back), RESULT_OK);
}

// A fault of the key container steps, made in an installation and taken back again.
struct KeyStepCase {
  const char* what;
  bool posixOnly = false;
  // Damages the installation or the bytes of the container to open.
  std::function<void(Installation&, std::string& container)> arrange;
  // Takes the damage to the installation back (the PIN setting is always rewritten).
  std::function<void(Installation&)> restore = {};
  std::vector<std::string> lines = {};  // the exact lines, or
  const char* linePrefix = nullptr;     // the start of the one line, when it ends in an OS code
  bool (*possible)() = nullptr;         // when set: whether this process can arrange the case
};

// A call that must come back within a limit: one that waits (on a FIFO in the PIN setting's
// place, say) is a failure of the case, not a suite that never ends. When the limit has
// passed, `release` is to let the call go on.
int32_t CallWithin(Installation& install, const fs::path& source, const fs::path& target,
                   std::chrono::seconds limit, const std::function<void()>& release) {
  std::future<int32_t> call = std::async(std::launch::async, [&] {
    return install.Call(Operation::kExportDecrypt, source, target);
  });
  if (call.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the call had not returned after " << limit.count() << " s";
    release();
  }
  return call.get();
}

TEST_F(ExportDecryptionTest, KeyContainerStepFailuresAreLoggedAndTheNextCallSucceeds) {
  const std::string tooLong(17, 'p');
  const auto moveAway = [](Installation& install, std::string&) {
    fs::rename(PinFile(install), install.Folder() / "cer" / "pin.away");
  };
  const auto moveBack = [](Installation& install) {
    fs::remove(PinFile(install));
    fs::rename(install.Folder() / "cer" / "pin.away", PinFile(install));
  };
  Ownership owner;
  const KeyStepCase cases[] = {
      // DevOpen fails: no PIN is presented, so the wrong-PIN code never appears.
      {.what = "the key container file is missing",
       .arrange =
           [](Installation& install, std::string&) {
             fs::rename(install.Folder() / "cer" / "yar.vkd",
                        install.Folder() / "cer" / "yar.away");
           },
       .restore =
           [](Installation& install) {
             fs::rename(install.Folder() / "cer" / "yar.away",
                        install.Folder() / "cer" / "yar.vkd");
           },
       .lines = {KeyDe(IPK_ERR_FILE_MISSING)}},
      // The device reads only a regular file, and never waits for a FIFO's writer.
      {.what = "the key container file is a folder",
       .arrange =
           [](Installation& install, std::string&) {
             fs::rename(ContainerFile(install), install.Folder() / "cer" / "yar.away");
             fs::create_directory(ContainerFile(install));
           },
       .restore =
           [](Installation& install) {
             fs::remove(ContainerFile(install));
             fs::rename(install.Folder() / "cer" / "yar.away", ContainerFile(install));
           },
       .lines = {KeyDe(IPK_ERR_FILE_UNREADABLE)}},
      {.what = "the key container file is a FIFO",
       .posixOnly = true,
       .arrange =
           [](Installation& install, std::string&) {
             fs::rename(ContainerFile(install), install.Folder() / "cer" / "yar.away");
             ASSERT_TRUE(MakeFifo(ContainerFile(install)));
           },
       .restore =
           [](Installation& install) {
             fs::remove(ContainerFile(install));
             fs::rename(install.Folder() / "cer" / "yar.away", ContainerFile(install));
           },
       .lines = {KeyDe(IPK_ERR_FILE_UNREADABLE)},
       .possible = CanMakeFifos},
      // DevVerifyPin fails after DevOpen succeeded.
      {.what = "the PIN setting holds another PIN",
       .arrange = [](Installation& install, std::string&) { WritePin(install, "another-pin"); },
       .lines = {KeyDe(IPK_ERR_WRONG_PIN)}},
      // DevDecryptData fails after the PIN was accepted: a byte inside slot 0's key block.
      {.what = "the current slot's key block is damaged",
       .arrange =
           [](Installation&, std::string& container) {
             container[kKeyBlock0 + 50] ^= 0x01;
             Reseal(container);
           },
       .lines = {KeyDe(IPK_ERR_DECRYPTION_FAILED)}},
      // The PIN setting is refused before the device is asked for anything.
      {.what = "the PIN setting is missing",
       .arrange =
           [](Installation& install, std::string&) {
             fs::rename(PinFile(install), install.Folder() / "cer" / "pin.away");
           },
       .restore =
           [](Installation& install) {
             fs::rename(install.Folder() / "cer" / "pin.away", PinFile(install));
           },
       .lines = {"KeyDe - 找不到PIN设置"}},
      {.what = "the PIN setting has 17 characters",
       .arrange = [&](Installation& install, std::string&) { WritePin(install, tooLong); },
       .lines = {"KeyDe - PIN设置超过16个字符"}},
      {.what = "the PIN setting is a folder",
       .arrange =
           [&](Installation& install, std::string& container) {
             moveAway(install, container);
             fs::create_directory(PinFile(install));
             fs::permissions(PinFile(install), fs::perms::owner_all);
           },
       .restore = moveBack,
       .lines = {"KeyDe - PIN设置不是普通文件"}},
      // Opened as a file is, a FIFO would keep the call waiting for a writer for ever.
      {.what = "the PIN setting is a FIFO",
       .posixOnly = true,
       .arrange =
           [&](Installation& install, std::string& container) {
             moveAway(install, container);
             ASSERT_TRUE(MakeFifo(PinFile(install)));
           },
       .restore = moveBack,
       .lines = {"KeyDe - PIN设置不是普通文件"},
       .possible = CanMakeFifos},
      {.what = "the PIN setting is a device",
       .posixOnly = true,
       .arrange =
           [&](Installation& install, std::string& container) {
             moveAway(install, container);
             ASSERT_TRUE(MakeNullDevice(PinFile(install)));
           },
       .restore = moveBack,
       .lines = {"KeyDe - PIN设置不是普通文件"},
       .possible = CanMakeDeviceNodes},
      // A symbolic link is refused whatever it names (here a device), as it always was.
      {.what = "the PIN setting is a link to a device",
       .posixOnly = true,
       .arrange =
           [&](Installation& install, std::string& container) {
             moveAway(install, container);
             fs::create_symlink("/dev/null", PinFile(install));
           },
       .restore = moveBack,
       .linePrefix = "KeyDe - PIN设置读取失败["},
      // Mode 0600 as it should be, but another user's file.
      {.what = "the PIN setting belongs to another user",
       .posixOnly = true,
       .arrange =
           [&](Installation& install, std::string&) {
             owner = OwnershipOf(PinFile(install));
             ChangeOwner(PinFile(install), OrdinaryUserId(), OrdinaryUserId());
           },
       .restore =
           [&](Installation& install) { ChangeOwner(PinFile(install), owner.owner, owner.group); },
       .lines = {"KeyDe - PIN设置文件不属于当前用户"},
       .possible = CanChangeOwners},
      {.what = "the PIN setting may be read by the group",
       .posixOnly = true,
       .arrange =
           [](Installation& install, std::string&) {
             fs::permissions(PinFile(install), fs::perms::group_read, fs::perm_options::add);
           },
       .restore =
           [](Installation& install) {
             fs::permissions(PinFile(install), fs::perms::group_read, fs::perm_options::remove);
           },
       .lines = {"KeyDe - PIN设置文件权限过宽, 只允许所有者读写"}},
  };
  for (const KeyStepCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posixOnly && platform::kWindows) continue;
    if (c.possible != nullptr && !c.possible()) {
      std::printf("[  SKIPPED ] %s: this process cannot arrange it here\n", c.what);
      continue;
    }
    auto install = ProvisionedInstallation("export-key-step");
    const std::string pin = ReadPin(*install);
    const std::string plain = RandomContent(777, 11);
    const fs::path good = Protect(*install, plain, "good");
    std::string container = ReadFile(good);
    c.arrange(*install, container);
    const fs::path bad = scratch_ / "arranged.tvl", target = scratch_ / "existing.bin";
    WriteFile(bad, container);
    WriteFile(target, "an older file that must survive");

    const size_t before = install->LogLines().size();
    EXPECT_EQ(CallWithin(*install, bad, target, std::chrono::seconds(30),
                         [&] {
                           ReleaseFifoReader(PinFile(*install));
                           ReleaseFifoReader(ContainerFile(*install));
                         }),
              RESULT_FAILED);
    const std::vector<std::string> messages = Messages(*install, before);
    if (c.linePrefix == nullptr) {
      EXPECT_EQ(messages, c.lines);
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind(c.linePrefix, 0), 0u) << messages[0];
    }
    EXPECT_EQ(ReadFile(target), "an older file that must survive");

    // Taken back, the same installation opens the intact container in the same process:
    // a device left open would answer the next DevOpen with its busy code.
    if (c.restore) c.restore(*install);
    WritePin(*install, pin);
    const size_t after = install->LogLines().size();
    ASSERT_EQ(install->Call(Operation::kExportDecrypt, good, target), RESULT_OK);
    EXPECT_TRUE(ReadFile(target) == plain);
    EXPECT_EQ(Messages(*install, after), std::vector<std::string>{kDecrypted});
  }
}

// One damage to an intact container, and the line it must give.
struct DamageCase {
  const char* what;
  void (*damage)(std::string& container);
  const char* line;
};

TEST_F(ExportDecryptionTest, DamagedContainersAreRefusedWithTheirLines) {
  const DamageCase cases[] = {
      {.what = "a reserved byte of record 0",
       .damage =
           [](std::string& c) {
             c[format::kExportRecord0Offset + format::kRecordReservedOffset] ^= 1;
           },
       .line = kBadContent},
      {.what = "record 1's slot byte",
       .damage =
           [](std::string& c) { c[format::kExportRecord1Offset + format::kRecordSlotOffset] ^= 1; },
       .line = kBadContent},
      {.what = "a byte of key block 0",
       .damage = [](std::string& c) { c[kKeyBlock0 + 12] ^= '\x80'; },
       .line = kBadContent},
      {.what = "the last content byte",
       .damage = [](std::string& c) { c.back() ^= 1; },
       .line = kBadContent},
      {.what = "cut to 27 bytes",
       .damage = [](std::string& c) { c.resize(27); },
       .line = kBadLength},
      // The checksum does not cover the header, so its fields can lie with a correct crc.
      {.what = "dataOffset one beyond the end",
       .damage =
           [](std::string& c) {
             PutUint32(Bytes(c) + format::kDataOffsetOffset, static_cast<uint32_t>(c.size()) + 1);
           },
       .line = kBadContent},
      {.what = "dataOffset at the largest value",
       .damage =
           [](std::string& c) { PutUint32(Bytes(c) + format::kDataOffsetOffset, 0xFFFFFFFFu); },
       .line = kBadContent},
      // A record's fields are covered: the edit is re-sealed so only the range is wrong.
      {.what = "block 0 starts beyond the end",
       .damage =
           [](std::string& c) {
             PutUint32(Bytes(c) + kKeyBlock0Offset, static_cast<uint32_t>(c.size()) + 1);
             Reseal(c);
           },
       .line = kBadContent},
      {.what = "block 0 ends one byte beyond the end",
       .damage =
           [](std::string& c) {
             PutUint32(Bytes(c) + kKeyBlock0Offset,
                       static_cast<uint32_t>(c.size()) - Bytes(c)[kKeyBlock0Length] + 1);
             Reseal(c);
           },
       .line = kBadContent},
      {.what = "block 0 starts at the largest offset",
       .damage =
           [](std::string& c) {
             PutUint32(Bytes(c) + kKeyBlock0Offset, 0xFFFFFFFFu);
             Reseal(c);
           },
       .line = kBadContent},
  };
  // The content step: the file key opens, the cipher refuses what it is given.
  const std::string notWholeBlocks = "FileDe - Sym_Decrypt[" +
                                     std::to_string(IPK_ERR_BAD_CIPHERTEXT_LENGTH) + "]";
  const DamageCase contentCases[] = {
      {.what = "the content one byte short of whole blocks",
       .damage =
           [](std::string& c) {
             c.pop_back();
             Reseal(c);
           },
       .line = notWholeBlocks.c_str()},
      {.what = "dataOffset at the end: no content at all",
       .damage =
           [](std::string& c) {
             PutUint32(Bytes(c) + format::kDataOffsetOffset, static_cast<uint32_t>(c.size()));
           },
       .line = notWholeBlocks.c_str()},
      // The format allows it: the content runs from inside the header to the end.
      {.what = "dataOffset inside the header",
       .damage = [](std::string& c) { PutUint32(Bytes(c) + format::kDataOffsetOffset, 4); },
       .line = notWholeBlocks.c_str()},
  };
  std::vector<DamageCase> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(contentCases), std::end(contentCases));
  auto install = ProvisionedInstallation("export-damage");
  const std::string intact = ReadFile(Protect(*install, RandomContent(300, 5), "intact"));
  const fs::path damaged = scratch_ / "damaged.tvl", target = scratch_ / "existing.bin";
  for (const DamageCase& c : all) {
    SCOPED_TRACE(c.what);
    std::string container = intact;
    c.damage(container);
    WriteFile(damaged, container);
    WriteFile(target, "an older file that must survive");
    const size_t before = install->LogLines().size();
    EXPECT_EQ(install->Call(Operation::kExportDecrypt, damaged, target), RESULT_FAILED);
    EXPECT_EQ(Messages(*install, before), std::vector<std::string>{c.line});
    EXPECT_EQ(ReadFile(target), "an older file that must survive");
    fs::remove(target);
    EXPECT_EQ(install->Call(Operation::kExportDecrypt, damaged, target), RESULT_FAILED);
    EXPECT_FALSE(fs::exists(target));
  }
  // No temporary file was left beside the target.
  for (const auto& entry : fs::directory_iterator(scratch_)) {
    const fs::path name = entry.path().filename();
    EXPECT_TRUE(name == "intact.plain" || name == "intact.tvl" || name == "damaged.tvl") << name;
  }
}

TEST_F(ExportDecryptionTest, ACurrentIdThatNamesNoSlotIsAConfigurationError) {
  auto install = ProvisionedInstallation("export-current-id");
  const fs::path sealed = Protect(*install, "content", "sealed");
  const fs::path ini = install->Folder() / "cer" / "cer.ini";
  const std::string text = ReadFile(ini);
  const size_t at = text.find("id=YAR");
  ASSERT_NE(at, std::string::npos);
  // Only "YAR" and "01", exactly, name a slot.
  for (const char* id : {"nobody", "yar", "1"}) {
    SCOPED_TRACE(id);
    WriteFile(ini, text.substr(0, at) + "id=" + id + text.substr(at + 6));
    const size_t before = install->LogLines().size();
    EXPECT_EQ(install->Call(Operation::kExportDecrypt, sealed, scratch_ / "back.bin"),
              RESULT_FAILED);
    EXPECT_EQ(Messages(*install, before), std::vector<std::string>{kBadConfig});
    EXPECT_FALSE(fs::exists(scratch_ / "back.bin"));
  }
}

}  // namespace
}  // namespace tavelin::testing
