// tavelin inspect and tavelin fingerprint run as an operator runs them: the fields of both
// container versions as --json reports them, damaged files with exactly the faults they
// carry (checked against what the system itself does with them), what an installation
// lacks, and fingerprints against MD5 computed outside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_json.h"
#include "json_document.h"
#include "cli_program.h"
#include "crypto/md5.h"
#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "platform/host_services.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;
using format::GetUint32;
using format::PutUint32;

uint8_t* Bytes(std::string& text) { return reinterpret_cast<uint8_t*>(text.data()); }

// Stores the checksum the bytes after the header now have.
void Reseal(std::string& file) {
  PutUint32(Bytes(file) + format::kCrcOffset,
            ContainerCrcReference(0, Bytes(file) + format::kCrcStart,
                                  file.size() - format::kCrcStart));
}

// Each fault's kind, with the position of its record for a record fault ("record 1").
std::vector<std::string> FaultKinds(const Json& report) {
  std::vector<std::string> kinds;
  for (const Json& fault : report["faults"].items) {
    kinds.push_back(fault["kind"].text);
    if (fault.Has("record")) kinds.back() += " " + std::to_string(fault["record"].number);
  }
  return kinds;
}

// Each requirement as "what slot present", e.g. "key-block 0 yes".
std::vector<std::string> Requirements(const Json& report) {
  std::vector<std::string> requirements;
  for (const Json& requirement : report["installation"]["requirements"].items) {
    std::string line = requirement["what"].text;
    if (requirement.Has("slot")) line += " " + std::to_string(requirement["slot"].number);
    requirements.push_back(line + (requirement["present"].boolean ? " yes" : " no"));
  }
  return requirements;
}

std::vector<uint64_t> Numbers(const Json& array) {
  std::vector<uint64_t> numbers;
  for (const Json& item : array.items) numbers.push_back(item.number);
  return numbers;
}

class CliInspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProcessVariable("TAVELIN_HOME", nullptr);
    WriteFile(plain_, RandomContent(5000, 1));
    ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain_, exported_), RESULT_OK);
    ASSERT_EQ(install_->Call(Operation::kImportEncrypt, plain_, imported_), RESULT_OK);
  }

  // tavelin --install DIR inspect --json FILE, parsed.
  Json Inspect(const fs::path& file, int* status) {
    const ProgramRun run =
        RunProgram(HostProgram(), {"--install", Arg(install_->Folder()), "inspect", "--json", Arg(file)},
                   scratch_);
    *status = run.status;
    return ParseJson(run.out);
  }

  std::unique_ptr<Installation> install_ = ProvisionedInstallation("cli-inspect");
  fs::path scratch_ = MakeScratchFolder("cli-inspect-files");
  fs::path plain_ = scratch_ / "plain.bin";
  fs::path exported_ = scratch_ / "export.tvl";
  fs::path imported_ = scratch_ / "import.tvl";
};

TEST_F(CliInspectTest, AVersion2ContainerShowsEveryFieldAndBothOpeners) {
  std::string file = ReadFile(exported_);
  const uint8_t* bytes = Bytes(file);
  const uint32_t l0 = bytes[13], l1 = bytes[21];
  int status = -1;
  const Json report = Inspect(exported_, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(report["format"].number, 2u);
  EXPECT_TRUE(report["container"].boolean);
  EXPECT_TRUE(report["intact"].boolean);
  EXPECT_EQ(report["size"].number, file.size());
  EXPECT_EQ(report["layout"].number, 2u);
  EXPECT_EQ(report["header"]["magic"].number, 0x56u);
  EXPECT_EQ(report["header"]["version"].number, 2u);
  EXPECT_EQ(report["header"]["dataOffset"].number, 28 + l0 + l1);
  EXPECT_EQ(report["header"]["crc"].number, GetUint32(bytes + 8));
  EXPECT_EQ(report["checksum"]["computed"].number,
            ContainerCrcReference(0, bytes + 12, file.size() - 12));
  EXPECT_TRUE(report["checksum"]["matches"].boolean);
  ASSERT_EQ(report["records"].items.size(), 2u);
  const uint64_t expected[2][3] = {{0, l0, 28}, {1, l1, 28 + l0}};  // slot, length, offset
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Json& record = report["records"][i];
    EXPECT_EQ(record["at"].number, 12 + 8 * i);
    EXPECT_EQ(record["slot"].number, expected[i][0]);
    EXPECT_EQ(record["length"].number, expected[i][1]);
    EXPECT_EQ(record["offset"].number, expected[i][2]);
    EXPECT_TRUE(record["inside"].boolean);
    EXPECT_FALSE(record["zerosOnly"].boolean);
  }
  EXPECT_EQ(report["content"]["offset"].number, 28 + l0 + l1);
  EXPECT_TRUE(report["content"]["inside"].boolean);
  EXPECT_EQ(report["content"]["length"].number, file.size() - (28 + l0 + l1));
  EXPECT_EQ(report["checksum"]["stored"].number, GetUint32(bytes + 8));
  EXPECT_TRUE(report["faults"].items.empty());
  EXPECT_EQ(Numbers(report["openers"]), (std::vector<uint64_t>{0, 1}));
  EXPECT_NE(report["statement"].text.find("both enterprises"), std::string::npos);
  EXPECT_NE(report["statement"].text.find("not deliberate changes"), std::string::npos);
  const Json& installation = report["installation"];
  EXPECT_TRUE(installation["found"].boolean);
  EXPECT_EQ(installation["folder"].text, Arg(install_->Folder()));
  EXPECT_EQ(installation["currentId"].text, "YAR");
  EXPECT_TRUE(installation["holds"].boolean);
  EXPECT_EQ(Requirements(report),
            (std::vector<std::string>{"public-key-file 0 yes", "key-container-file 0 yes",
                                      "pin-setting yes", "key-block 0 yes"}));
  EXPECT_NE(installation["requirements"][1]["path"].text.find("yar.vkd"), std::string::npos);
  EXPECT_FALSE(installation["requirements"][3].Has("path"));

  // The text form says the same in words.
  const ProgramRun text =
      RunProgram(HostProgram(), {"--install", Arg(install_->Folder()), "inspect", Arg(exported_)},
                 scratch_);
  EXPECT_EQ(text.status, 0);
  for (const std::string& part :
       {std::string("version 2"), "dataOffset " + std::to_string(28 + l0 + l1),
        "slot 1, length " + std::to_string(l1) + ", offset " + std::to_string(28 + l0),
        std::string("checksum: matches"), std::string("verdict: intact"),
        std::string("can be opened by: slot 0 (YAR), slot 1 (01)")}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
  }
}

TEST_F(CliInspectTest, AVersion1ContainerNamesItsSignerAndWhatReadingItTakes) {
  std::string file = ReadFile(imported_);
  int status = -1;
  const Json report = Inspect(imported_, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(report["intact"].boolean);
  EXPECT_EQ(report["header"]["version"].number, 1u);
  EXPECT_EQ(report["header"]["dataOffset"].number, 20u + Bytes(file)[13]);
  ASSERT_EQ(report["records"].items.size(), 1u);
  EXPECT_EQ(report["records"][0]["slot"].number, 0u);
  EXPECT_EQ(report["records"][0]["offset"].number, 20u);
  EXPECT_EQ(report["records"][0]["length"].number, Bytes(file)[13]);
  EXPECT_EQ(report["layout"].number, 1u);
  EXPECT_EQ(Numbers(report["openers"]), std::vector<uint64_t>{0});
  EXPECT_NE(report["statement"].text.find("anyone who holds that file can read"), std::string::npos);
  EXPECT_FALSE(report["installation"].Has("currentId"));
  EXPECT_EQ(Requirements(report), std::vector<std::string>{"public-key-file 0 yes"});
  const Json& requirements = report["installation"]["requirements"];
  ASSERT_EQ(requirements.items.size(), 1u);
  EXPECT_NE(requirements[0]["path"].text.find("yar.example.com.pks"), std::string::npos);
  EXPECT_TRUE(report["installation"]["holds"].boolean);
}

struct DamageCase {
  const char* what;
  bool version1 = false;  // damage the version-1 container, else the version-2 one
  void (*damage)(std::string& file);
  int status;  // of inspect
  std::vector<std::string> faults;
  int systemResult;  // what the system's decrypting operation returns (current YAR)
};

// The record fields the damages change, by record: the two of a version-2 container and the
// one of a version-1 container.
constexpr size_t kRecord0 = format::kExportRecord0Offset;
constexpr size_t kRecord1 = format::kExportRecord1Offset;
constexpr size_t kSignerRecord = format::kImportRecordOffset;

const DamageCase kDamageCases[] = {
    {.what = "untouched",
     .damage = [](std::string&) {},
     .status = 0, .faults = {}, .systemResult = RESULT_OK},
    {.what = "a content byte changed",
     .damage = [](std::string& f) { f.back() ^= 0x01; },
     .status = 1, .faults = {"checksum"}, .systemResult = RESULT_FAILED},
    {.what = "a record's reserved byte changed",
     .damage = [](std::string& f) { f[kRecord0 + format::kRecordReservedOffset] ^= 0x01; },
     .status = 1, .faults = {"checksum"}, .systemResult = RESULT_FAILED},
    // Nothing a reader may refuse: the version byte and the header's reserved bytes.
    {.what = "the version byte is 7",
     .damage = [](std::string& f) { f[format::kVersionOffset] = 7; },
     .status = 0, .faults = {}, .systemResult = RESULT_OK},
    // A version the system never writes whose content lies outside the file: both readers
    // refuse it.
    {.what = "version 7 with dataOffset beyond the end",
     .damage =
         [](std::string& f) {
           f[format::kVersionOffset] = 7;
           PutUint32(Bytes(f) + format::kDataOffsetOffset, static_cast<uint32_t>(f.size() + 1));
         },
     .status = 1, .faults = {"content"}, .systemResult = RESULT_FAILED},
    {.what = "version 7, the header alone, its checksum that of no bytes",
     .damage =
         [](std::string& f) {
           f[format::kVersionOffset] = 7;
           f.resize(format::kHeaderSize);
           PutUint32(Bytes(f) + format::kCrcOffset, 0);
         },
     .status = 1, .faults = {"length"}, .systemResult = RESULT_FAILED},
    {.what = "the header's reserved bytes are set",
     .damage =
         [](std::string& f) {
           f[format::kHeaderReservedOffset] = f[format::kHeaderReservedOffset + 1] = 0x5A;
         },
     .status = 0, .faults = {}, .systemResult = RESULT_OK},
    {.what = "cut to 20 bytes",
     .damage = [](std::string& f) { f.resize(20); },
     .status = 1, .faults = {"length", "checksum"}, .systemResult = RESULT_FAILED},
    // Only the installation of slot 1 reads record 1, so the system here still opens it.
    {.what = "record 1's block beyond the end",
     .damage =
         [](std::string& f) {
           PutUint32(Bytes(f) + kRecord1 + format::kRecordBlockOffsetOffset,
                     static_cast<uint32_t>(f.size()));
           Reseal(f);
         },
     .status = 1, .faults = {"record 1"}, .systemResult = RESULT_OK},
    {.what = "record 0's block beyond the end",
     .damage =
         [](std::string& f) {
           PutUint32(Bytes(f) + kRecord0 + format::kRecordBlockOffsetOffset, 0xFFFFFFF0u);
           Reseal(f);
         },
     .status = 1, .faults = {"record 0"}, .systemResult = RESULT_FAILED},
    {.what = "dataOffset beyond the end",
     .damage =
         [](std::string& f) {
           PutUint32(Bytes(f) + format::kDataOffsetOffset, static_cast<uint32_t>(f.size() + 1));
         },
     .status = 1, .faults = {"content"}, .systemResult = RESULT_FAILED},
    {.what = "the magic byte is wrong",
     .damage = [](std::string& f) { f[format::kMagicOffset] = 'W'; },
     .status = 3, .faults = {"magic"}, .systemResult = RESULT_NOT_PROTECTED},
    {.what = "eleven bytes",
     .damage = [](std::string& f) { f.resize(11); },
     .status = 3, .faults = {"header"}, .systemResult = RESULT_NOT_PROTECTED},
    {.what = "version 1 untouched",
     .version1 = true,
     .damage = [](std::string&) {},
     .status = 0, .faults = {}, .systemResult = RESULT_OK},
    {.what = "version 1 made version 7, dataOffset beyond the end",
     .version1 = true,
     .damage =
         [](std::string& f) {
           f[format::kVersionOffset] = 7;
           PutUint32(Bytes(f) + format::kDataOffsetOffset, 0xFFFFFFFFu);
         },
     .status = 1, .faults = {"content"}, .systemResult = RESULT_FAILED},
    {.what = "version 1 signed in slot 5",
     .version1 = true,
     .damage =
         [](std::string& f) {
           f[kSignerRecord + format::kRecordSlotOffset] = 5;
           Reseal(f);
         },
     .status = 1, .faults = {"signer-slot"}, .systemResult = RESULT_FAILED},
    {.what = "version 1 cut to 19 bytes",
     .version1 = true,
     .damage = [](std::string& f) { f.resize(19); },
     .status = 1, .faults = {"length", "checksum"}, .systemResult = RESULT_FAILED},
    {.what = "version 1 signature beyond the end",
     .version1 = true,
     .damage =
         [](std::string& f) {
           f[kSignerRecord + format::kRecordLengthOffset] = static_cast<char>(0xFF);
           PutUint32(Bytes(f) + kSignerRecord + format::kRecordBlockOffsetOffset,
                     static_cast<uint32_t>(f.size() - 10));
           Reseal(f);
         },
     .status = 1, .faults = {"record 0"}, .systemResult = RESULT_FAILED},
};

TEST_F(CliInspectTest, DamagedFilesShowExactlyTheirFaultsAndTheSystemAgrees) {
  int round = 0;
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.what);
    std::string file = ReadFile(c.version1 ? imported_ : exported_);
    c.damage(file);
    const fs::path damaged = scratch_ / ("damaged" + std::to_string(round++));
    WriteFile(damaged, file);
    int status = -1;
    const Json report = Inspect(damaged, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(FaultKinds(report), c.faults);
    EXPECT_EQ(report["intact"].boolean, c.faults.empty());
    EXPECT_EQ(report["container"].boolean, c.status != 3);
    const Operation reader = c.version1 ? Operation::kImportDecrypt : Operation::kExportDecrypt;
    EXPECT_EQ(install_->Call(reader, damaged, scratch_ / "opened"), c.systemResult);
  }
}

TEST_F(CliInspectTest, WhatTheInstallationLacksIsNamed) {
  // The public-key file of slot 1 was missing when this one was sealed: its block is zeros.
  const fs::path partnerKey = install_->Folder() / "cer" / "partner.example.com.pkm";
  const std::string partnerKeyBytes = ReadFile(partnerKey);
  fs::remove(partnerKey);
  const fs::path onlyYar = scratch_ / "only-yar.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain_, onlyYar), RESULT_OK);
  WriteFile(partnerKey, partnerKeyBytes);
  int status = -1;
  Json report = Inspect(onlyYar, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(report["records"][1]["zerosOnly"].boolean);
  EXPECT_EQ(Numbers(report["openers"]), std::vector<uint64_t>{0});

  // Without slot 0's key container this installation cannot open a version-2 file.
  fs::remove(install_->Folder() / "cer" / "yar.vkd");
  report = Inspect(exported_, &status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(report["installation"]["holds"].boolean);
  EXPECT_EQ(Requirements(report),
            (std::vector<std::string>{"public-key-file 0 yes", "key-container-file 0 no",
                                      "pin-setting yes", "key-block 0 yes"}));

  // Without any installation, the file is still described.
  const fs::path lonely = MakeScratchFolder("cli-inspect-lonely");
  fs::copy_file(HostProgram(), lonely / HostProgram().filename());
  const ProgramRun run =
      RunProgram(lonely / HostProgram().filename(), {"inspect", "--json", Arg(exported_)}, scratch_);
  EXPECT_EQ(run.status, 0);
  report = ParseJson(run.out);
  EXPECT_TRUE(report["intact"].boolean);
  EXPECT_FALSE(report["installation"]["found"].boolean);
  EXPECT_EQ(report["installation"]["reason"].text, "not-named");
  const ProgramRun text =
      RunProgram(lonely / HostProgram().filename(), {"inspect", Arg(exported_)}, scratch_);
  EXPECT_NE(text.out.find("TAVELIN_HOME is not set"), std::string::npos) << text.out;

  // An installation named by the option or the variable that holds no system library.
  const fs::path empty = MakeScratchFolder("cli-inspect-empty");
  report = ParseJson(RunProgram(lonely / HostProgram().filename(),
                                {"--install", Arg(empty), "inspect", "--json", Arg(exported_)},
                                scratch_).out);
  EXPECT_EQ(report["installation"]["reason"].text, "install-option");
  SetProcessVariable("TAVELIN_HOME", Arg(empty).c_str());
  report = ParseJson(RunProgram(lonely / HostProgram().filename(),
                                {"inspect", "--json", Arg(exported_)}, scratch_).out);
  SetProcessVariable("TAVELIN_HOME", nullptr);
  EXPECT_EQ(report["installation"]["reason"].text, "tavelin-home");
}

// ---- The fields against docs/inspect-json.md --------------------------------------------

TEST_F(CliInspectTest, EveryFieldIsDocumentedAndEveryDocumentedFieldAppears) {
  const std::string document = ReadFile(INSPECT_JSON_DOCUMENT);
  const std::map<std::string, DocumentedField> documented = DocumentedFields(document);
  ASSERT_GT(documented.size(), 40u);

  // Files that together give every field: both versions with an installation, a damaged
  // record, a file that is no container, one that cannot be opened, and no installation.
  std::string damaged = ReadFile(exported_);
  PutUint32(Bytes(damaged) + 24, static_cast<uint32_t>(damaged.size()));
  Reseal(damaged);
  WriteFile(scratch_ / "damaged.tvl", damaged);
  std::vector<Json> reports;
  int status = -1;
  for (const fs::path& file : {exported_, imported_, scratch_ / "damaged.tvl", plain_,
                               scratch_ / "absent.tvl"}) {
    reports.push_back(Inspect(file, &status));
  }
  // An installation that lacks what opening takes names the problem.
  fs::remove(install_->Folder() / "cer" / "yar.vkd");
  reports.push_back(Inspect(exported_, &status));
  const fs::path lonely = MakeScratchFolder("cli-inspect-documented");
  fs::copy_file(HostProgram(), lonely / HostProgram().filename());
  reports.push_back(ParseJson(
      RunProgram(lonely / HostProgram().filename(), {"inspect", "--json", Arg(imported_)}, scratch_)
          .out));

  std::set<std::string> seen;
  for (const Json& report : reports) {
    SCOPED_TRACE(report["file"].text);
    EXPECT_EQ(report["format"].number, 2u);
    CheckDocumented(report, "", documented, "docs/inspect-json.md", seen);
  }
  for (const auto& [path, field] : documented) {
    EXPECT_EQ(seen.count(path), 1u) << path << " is documented but no inspection shows it";
  }

  // The document's own examples hold documented fields only.
  const std::vector<std::string> examples = DocumentExamples(document);
  EXPECT_EQ(examples.size(), 3u);
  for (const std::string& example : examples) {
    std::set<std::string> inExample;
    CheckDocumented(ParseJson(example), "", documented, "docs/inspect-json.md", inExample);
  }
}

TEST_F(CliInspectTest, NamesBeyondAsciiAreOpenedAndShownWhole) {
  const std::string container = ReadFile(exported_);
  for (const WideName& name : kWideNames) {
    SCOPED_TRACE(name.what);
    const fs::path folder = scratch_ / PathFromUtf8(name.folder);
    fs::create_directories(folder);
    const fs::path file = folder / PathFromUtf8(std::string(name.file) + ".tvl");
    WriteFile(file, container);

    int status = -1;
    const Json report = Inspect(file, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report["file"].text, Arg(file));
    EXPECT_TRUE(report["intact"].boolean);
    const ProgramRun text = RunProgram(
        HostProgram(), {"--install", Arg(install_->Folder()), "inspect", Arg(file)}, scratch_);
    EXPECT_EQ(text.status, 0);
    const std::string firstLine =
        "file: " + Arg(file) + " (" + std::to_string(container.size()) + " bytes)\n";
    EXPECT_EQ(text.out.substr(0, firstLine.size()), firstLine) << text.out;

    // A file that is not there is named whole too.
    const fs::path absent = folder / PathFromUtf8("缺 " + std::string(name.file));
    const ProgramRun missing = RunProgram(HostProgram(), {"inspect", Arg(absent)}, scratch_);
    EXPECT_EQ(missing.status, 1);
    // An error, with the system's words for it, on standard error.
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("tavelin inspect: " + Arg(absent) + ": cannot be opened: " +
                                    platform::ErrorText(2),
                                0),
              0u)
        << missing.err;
  }
}

std::string Md5Hex(const std::string& bytes) {
  crypto::Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  uint8_t digest[crypto::kMd5DigestSize];
  md5.Final(digest);
  return Hex(digest);
}

TEST_F(CliInspectTest, TheFingerprintIsTheMd5OfAFileUnder20MiB) {
  std::string counting;
  for (int i = 0; i < 512; ++i) counting += static_cast<char>(i & 0xFF);
  const struct {
    const char* what;
    std::string bytes;
    std::string expected;  // empty: MD5 computed here
  } cases[] = {
      // hashlib.md5(bytes(range(256)) * 2).hexdigest()
      {"512 counting bytes", counting, "f5c8e3c31c044bae0e65569560b54332"},
      {"300 KB of random bytes", RandomContent(300000, 7), ""},
      {"the installation's public-key file",
       ReadFile(install_->Folder() / "cer" / "yar.example.com.pks"), ""},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = scratch_ / ("finger" + std::to_string(round++));
    WriteFile(file, c.bytes);
    const ProgramRun run = RunProgram(HostProgram(), {"fingerprint", Arg(file)}, scratch_);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expected = c.expected.empty() ? Md5Hex(c.bytes) : c.expected;
    EXPECT_EQ(run.out, expected + "  " + Arg(file) + "\n");
  }

  const fs::path small = scratch_ / "small";
  WriteFile(small, counting.substr(0, 511));
  ProgramRun run = RunProgram(HostProgram(), {"fingerprint", Arg(small)}, scratch_);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("511 bytes; a fingerprint needs at least 512"), std::string::npos) << run.err;
  run = RunProgram(HostProgram(), {"fingerprint", Arg(scratch_ / "absent")}, scratch_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tavelin fingerprint: " + Arg(scratch_ / "absent") + " cannot be opened: " +
                         platform::ErrorText(2) + " (system error 2)\n");
  // --install is the program's option, which a fingerprint takes and does not need.
  run = RunProgram(HostProgram(), {"--install", Arg(scratch_ / "none"), "fingerprint", Arg(small)},
                   scratch_);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("511 bytes"), std::string::npos) << run.err;
}

TEST_F(CliInspectTest, AFingerprintIsTakenOfANameBeyondAsciiAndNamesItWhole) {
  const std::string bytes = RandomContent(4000, 9);
  for (const WideName& name : kWideNames) {
    SCOPED_TRACE(name.what);
    const fs::path folder = scratch_ / "finger" / PathFromUtf8(name.folder);
    fs::create_directories(folder);
    const fs::path file = folder / PathFromUtf8(name.file);
    WriteFile(file, bytes);
    const ProgramRun run = RunProgram(HostProgram(), {"fingerprint", Arg(file)}, scratch_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Md5Hex(bytes) + "  " + Arg(file) + "\n");
  }
}

}  // namespace
}  // namespace tavelin::testing
