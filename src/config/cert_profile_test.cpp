#include "config/cert_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ansi_text.h"
#include "support/common.h"

namespace tavelin {
namespace {
namespace fs = std::filesystem;

// A library folder with a cer folder, as an installation has.
class CertProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_ / "cer"); }
  void WriteCer(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / "cer" / name, std::ios::binary) << text;
  }
  std::string CerPath(const std::string& name) const {
    return platform::WideToAnsi((folder_ / "cer" / name).u16string());
  }

  testing::ScratchFolder folder_{"profile"};
  std::string directory_ = platform::WideToAnsi(folder_.Path().u16string());
};

TEST_F(CertProfileTest, WithoutCerIniTheDefaultsApply) {
  EXPECT_EQ(ReadCurrentEnterpriseId(directory_), "YAR");
  CertProfile profile;
  EXPECT_FALSE(LoadCertProfile(directory_, profile, 0));  // no default public-key file
  EXPECT_EQ(profile.pksPath, CerPath("yar.example.com.pks"));
  EXPECT_EQ(profile.vkdPath, CerPath("yar.vkd"));
  EXPECT_EQ(profile.idLen, 1u);   // "yar": one pair, "ya", without a leading hex digit
  EXPECT_EQ(profile.idBytes[0], 0);

  WriteCer("yar.example.com.pks", "key");
  CertProfile current;
  ASSERT_TRUE(LoadCurrentProfile(directory_, current));
  EXPECT_EQ(current.slot, 0);

  CertProfile partner;
  EXPECT_FALSE(LoadCertProfile(directory_, partner, 1));
  EXPECT_EQ(partner.pksPath, CerPath("partner.example.com.pkm"));
  EXPECT_EQ(partner.vkdPath, CerPath("p.vkd"));
  EXPECT_EQ(partner.idLen, 0u);  // "p": no whole pair
  EXPECT_EQ(partner.slot, 1);
}

TEST_F(CertProfileTest, BothSlotsFromCerIni) {
  WriteCer("cer.ini",
           "[cur]\nID = 01\n"
           "[YAR]\npks=a.pks\nvkd=a.vkd\nname=0A1b\n"
           "[01]\npks=b.pkm\nvkd=b.vkd\nname=ABC\n");
  WriteCer("a.pks", "key");
  WriteCer("b.pkm", "key");

  CertProfile current;
  ASSERT_TRUE(LoadCurrentProfile(directory_, current));
  EXPECT_EQ(current.slot, 1);
  EXPECT_EQ(current.pksPath, CerPath("b.pkm"));
  EXPECT_EQ(current.vkdPath, CerPath("b.vkd"));
  EXPECT_EQ(current.idLen, 1u);  // "ABC": the odd character is ignored
  EXPECT_EQ(current.idBytes[0], 0xAB);

  CertProfile first;
  ASSERT_TRUE(LoadCertProfile(directory_, first, 0));
  EXPECT_EQ(first.idLen, 2u);
  EXPECT_EQ(first.idBytes[0], 0x0A);
  EXPECT_EQ(first.idBytes[1], 0x1B);

  ReleaseCertProfile(first);
  EXPECT_TRUE(first.pksPath.empty());
  EXPECT_TRUE(first.vkdPath.empty());
}

// Notepad saves "Unicode" as UTF-16LE with a byte order mark and CRLF line ends; such a
// cer.ini names the same enterprises as one in single bytes, not the defaults.
TEST_F(CertProfileTest, ACerIniSavedAsUnicodeIsRead) {
  const std::u16string text =
      u"\uFEFF[CUR]\r\nid=01\r\n[01]\r\npks=b.pkm\r\nvkd=b.vkd\r\nname=ABC\r\n";
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteCer("cer.ini", bytes);
  WriteCer("b.pkm", "key");

  EXPECT_EQ(ReadCurrentEnterpriseId(directory_), "01");
  CertProfile current;
  ASSERT_TRUE(LoadCurrentProfile(directory_, current));
  EXPECT_EQ(current.slot, 1);
  EXPECT_EQ(current.pksPath, CerPath("b.pkm"));
  EXPECT_EQ(current.vkdPath, CerPath("b.vkd"));
  EXPECT_EQ(current.idLen, 1u);
  EXPECT_EQ(current.idBytes[0], 0xAB);
}

TEST_F(CertProfileTest, TheCurrentIdMustMatchExactly) {
  WriteCer("yar.example.com.pks", "key");
  for (const char* id : {"yar", "Yar", "1", "001", "YAR2", "ABC", ""}) {
    SCOPED_TRACE(id);
    WriteCer("cer.ini", std::string("[CUR]\nid=") + id + "\n");
    CertProfile profile;
    EXPECT_FALSE(LoadCurrentProfile(directory_, profile));
    EXPECT_TRUE(profile.pksPath.empty());  // left as it was
  }
  WriteCer("cer.ini", "[CUR]\nid=YAR\n");
  CertProfile profile;
  EXPECT_TRUE(LoadCurrentProfile(directory_, profile));
}

TEST_F(CertProfileTest, AFolderCountsAsThePublicKeyFile) {
  fs::create_directories(folder_ / "cer" / "folder.pks");
  WriteCer("cer.ini", "[YAR]\npks=folder.pks\n");
  CertProfile profile;
  EXPECT_TRUE(LoadCertProfile(directory_, profile, 0));
}

TEST_F(CertProfileTest, LongValuesAreCutToTheirBuffers) {
  const std::string longName(60, 'n'), longHex(140, 'f'), longId(70, 'Y');
  WriteCer("cer.ini", "[CUR]\nid=" + longId + "\n[YAR]\npks=" + longName + "\nvkd=" + longName +
                          "\nname=" + longHex + "\n");
  EXPECT_EQ(ReadCurrentEnterpriseId(directory_), std::string(49, 'Y'));
  CertProfile profile;
  LoadCertProfile(directory_, profile, 0);
  EXPECT_EQ(profile.pksPath, CerPath(std::string(49, 'n')));
  EXPECT_EQ(profile.vkdPath, CerPath(std::string(49, 'n')));
  EXPECT_EQ(profile.idLen, 63u);  // 127 characters kept
  EXPECT_EQ(profile.idBytes[62], 0xFF);
  EXPECT_EQ(profile.idBytes[63], 0);
}

TEST(HexToBytes, PairsDecodeAsTheirLeadingHexDigits) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"0A1b", {0x0A, 0x1B}},
      {"ffFF00", {0xFF, 0xFF, 0x00}},
      {"ABC", {0xAB}},        // trailing odd character ignored
      {"yar", {0x00}},        // no hex digit in the pair
      {"a?", {0x0A}},         // one digit, then a stop
      {"?a", {0x00}},         // a pair that starts with no digit
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xEE);
    HexToBytes(c.text, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes);
    EXPECT_EQ(out[c.bytes.size()], 0xEE);  // nothing written past the pairs
  }
}

// The one rule from a current id to a slot: exactly a section's name, nothing near it.
TEST(CurrentIdTest, OnlyASlotsSectionNamesIt) {
  const struct {
    const char* id;
    int slot;
  } cases[] = {{"YAR", 0}, {"01", 1}, {"yar", -1}, {"1", -1}, {"01 ", -1}, {"02", -1}, {"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SlotOfCurrentId(c.id), c.slot);
  }
  EXPECT_EQ(AcceptedCurrentIds(), "YAR or 01");
}

}  // namespace
}  // namespace tavelin
