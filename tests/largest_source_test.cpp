// The largest source each version seals: its container, with the content's padding, must
// stay within the 32-bit lengths a reader takes, and the source within the cipher's room. A
// source one byte larger is refused before anything is read. Sparse files: nothing of them
// is on the disk, and the last accepted size is stopped by a device error at its first
// piece, once it is past the size check, so no 4 GiB container is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

struct Version {
  Operation operation;
  const char* lines;  // the operation's name in its lines
  // The development key device's container in front of an empty content: version 2 has
  // 28 bytes and two key blocks of 93, version 1 20 bytes and a signature of 64.
  uint64_t prefix;
  // Counted by hand: the largest size s with prefix + (s - s % 16 + 16) <= 4294967295 and
  // s <= 4294967295 - 100.
  uint64_t lastAccepted;
};

const Version kVersions[] = {
    // 214 + 4294967072 = 4294967286; at 4294967072 the content's padding makes it 4294967302.
    {Operation::kExportEncrypt, "DataEncrypt_Export", 214, 4294967071},
    // 84 + 4294967200 = 4294967284: the cipher's room decides.
    {Operation::kImportEncrypt, "DataEncrypt_Import", 84, 4294967195},
};

void SparseFile(const fs::path& path, uint64_t size) {
  WriteFile(path, "");
  fs::resize_file(path, size);
}

TEST(LargestSourceTest, EachVersionRefusesTheFirstSizeItsReaderCouldNotOpen) {
  auto install = ProvisionedInstallation("largest");
  ScratchFolder scratch("largest");
  for (const Version& version : kVersions) {
    SCOPED_TRACE(version.lines);
    const std::string name = version.lines;
    WriteFile(scratch / "empty", "");
    ASSERT_EQ(install->Call(version.operation, scratch / "empty", scratch / "empty.tvl"),
              RESULT_OK);
    ASSERT_EQ(fs::file_size(scratch / "empty.tvl"), version.prefix + 16);

    const fs::path source = scratch / "large", target = scratch / "large.tvl";
    SparseFile(source, version.lastAccepted + 1);
    size_t from = install->LogLines().size();
    EXPECT_EQ(install->Call(version.operation, source, target), RESULT_FAILED);
    EXPECT_EQ(Messages(*install, from),
              (std::vector<std::string>{"FileEn - 文件太大, 不能超过4GB", name + " 文件加密失败"}));
    EXPECT_FALSE(fs::exists(target));

    fs::resize_file(source, version.lastAccepted);
    {
      const EnvironmentSwitch fault("IPK2QZT_FAIL", "Sym_Encrypt:77");
      from = install->LogLines().size();
      EXPECT_EQ(install->Call(version.operation, source, target), RESULT_FAILED);
    }
    EXPECT_EQ(Messages(*install, from),
              (std::vector<std::string>{"FileEn - Sym_Encrypt[77]", name + " 文件加密失败"}));
    EXPECT_FALSE(fs::exists(target));
    fs::remove(source);
  }
}

}  // namespace
}  // namespace tavelin::testing
