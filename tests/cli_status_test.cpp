// tavelin status run as an operator runs it: a complete installation, one that lacks a key
// file, one whose PIN setting the system would refuse, and none at all, each in words and
// as --json; the object's fields against docs/status-json.md.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_json.h"
#include "cli_program.h"
#include "json_document.h"
#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/host_services.h"
#include "platform/secrets.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

// Runs the status command as a child process against provisioned installations and judges its exit
// status, its wording and its JSON object. The fixture gives each test an installation of its own;
// a test that needs a fault changes files in that folder, or replaces install_, before it calls
// Status or StatusJson, because both use whatever install_ holds at that moment. Words and JSON
// come from separate runs, so the folder has to stay as it is between the two. The last test
// gathers reports from four states of an installation and compares their fields with the document
// in both directions.
const fs::path kPinFile = fs::path("cer") / platform::ProtectedSecretFileName("pin");

// Each missing thing as "what slot", e.g. "key-container-file 0".
std::vector<std::string> MissingThings(const Json& report) {
  std::vector<std::string> things;
  for (const Json& missing : report["missing"].items) {
    things.push_back(missing["what"].text);
    // Has tells slot 0 from no slot at all: a key container lacking in slot 0 becomes
    // "key-container-file 0", while the PIN setting, which has no slot, stays "pin-setting".
    if (missing.Has("slot")) things.back() += " " + std::to_string(missing["slot"].number);
  }
  return things;
}

// A PIN setting the system refuses although a file is there: on Linux one others may read,
// on Windows one that is not protected with DPAPI (the PIN as plain text).
void ExposePin(const fs::path& folder) {
  if (platform::kWindows) {
    WriteFile(folder / kPinFile, "1234567890123456");
  } else {
    // Without further options fs::permissions replaces the whole mode, so the file ends at exactly
    // 0644 (owner 4+2, group 4, others 4), the number the tests look for in the text and in the
    // JSON.
    fs::permissions(folder / kPinFile, fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  }
}

// A PIN setting the system takes that does not unlock the key containers.
void SetWrongPin(const fs::path& folder) {
  const std::string pin = "not-the-pin";
  ASSERT_TRUE(platform::WriteProtectedSecret((folder / kPinFile).u16string(),
                                             reinterpret_cast<const uint8_t*>(pin.data()),
                                             pin.size()));
}

// Sets cer.ini's current id, keeping the profiles' sections.
void SetCurrentId(const fs::path& folder, const std::string& id) {
  std::string ini = ReadFile(folder / "cer" / "cer.ini");
  const size_t at = ini.find("id=YAR");
  ASSERT_NE(at, std::string::npos) << ini;
  WriteFile(folder / "cer" / "cer.ini", ini.replace(at, 6, "id=" + id));
}

// Each finding as "what slot problem", e.g. "key-container-file 0 missing".
std::vector<std::string> Findings(const Json& report) {
  std::vector<std::string> findings;
  for (const Json& missing : report["missing"].items) {
    findings.push_back(missing["what"].text);
    if (missing.Has("slot")) findings.back() += " " + std::to_string(missing["slot"].number);
    findings.back() += " " + missing["problem"].text;
  }
  return findings;
}

// The same of inspect's requirements that are not met.
std::vector<std::string> Unmet(const Json& report) {
  std::vector<std::string> unmet;
  for (const Json& requirement : report["installation"]["requirements"].items) {
    if (requirement["present"].boolean && !requirement.Has("problem")) continue;
    unmet.push_back(requirement["what"].text);
    if (requirement.Has("slot")) unmet.back() += " " + std::to_string(requirement["slot"].number);
    unmet.back() += " " + (requirement.Has("problem") ? requirement["problem"].text : "missing");
  }
  return unmet;
}

class CliStatusTest : public ::testing::Test {
 protected:
  // Seals `plain` with the host program, so that this process never loads the
  // installation's libraries (Windows could not remove one then).
  void Seal(const fs::path& plain, const fs::path& sealed) {
    const ProgramRun run = RunProgram(
        HostProgram(),
        {"--install", Arg(install_->Folder()), "export-encrypt", "--force", Arg(plain), Arg(sealed)},
        scratch_);
    ASSERT_EQ(run.status, 0) << run.err;
  }

  // The program inherits the test's environment, and a TAVELIN_HOME set there comes before the
  // program's own folder, so HowTheInstallationWasFound would not get "program-folder".
  void SetUp() override { SetProcessVariable("TAVELIN_HOME", nullptr); }

  // Puts --install before the command and the extra words after it: Status({"--json"}) runs
  // --install DIR status --json. The folder is read from install_ at each call, so a replaced
  // installation is picked up.
  ProgramRun Status(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--install", Arg(install_->Folder()), "status"};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(HostProgram(), args, scratch_);
  }
  // Keeps standard output alone; a test that cares about the exit status calls Status as well.
  Json StatusJson() { return ParseJson(Status({"--json"}).out); }

  std::unique_ptr<Installation> install_ = ProvisionedInstallation("cli-status");
  fs::path scratch_ = MakeScratchFolder("cli-status-files");
};

TEST_F(CliStatusTest, ACompleteInstallationIsReady) {
  const ProgramRun text = Status();
  EXPECT_EQ(text.status, 0) << text.out << text.err;
  EXPECT_NE(text.out.find("installation: " + Arg(install_->Folder()) + " (named with --install)"),
            std::string::npos) << text.out;
  EXPECT_NE(text.out.find(std::string(TAVELIN_LIBRARY_FILE) + ", version " TAVELIN_VERSION),
            std::string::npos) << text.out;
  EXPECT_NE(text.out.find("current enterprise: YAR (slot 0)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("ready: every operation has what it needs"), std::string::npos);
  EXPECT_EQ(text.out.find("MISSING"), std::string::npos) << text.out;
  if (!platform::kWindows) {
    // The PIN is read as the system reads it, and never shown.
    EXPECT_NE(text.out.find("(mode 0600, owned by this user"), std::string::npos) << text.out;
    // The line end has to go before the search: a PIN shown in the middle of a line would not
    // match the PIN followed by a newline.
    std::string pin = ReadFile(install_->Folder() / kPinFile);
    while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
    // An empty string is found at position 0 of every text, so without this stop the next check
    // would fail and blame the output for a PIN file without content.
    ASSERT_FALSE(pin.empty());
    EXPECT_EQ(text.out.find(pin), std::string::npos);
  }

  const Json report = StatusJson();
  EXPECT_TRUE(report["ready"].boolean);
  EXPECT_EQ(report["foundBy"].text, "install-option");
  EXPECT_EQ(report["systemLibrary"]["version"].text, TAVELIN_VERSION);
  EXPECT_EQ(report["currentSlot"].number, 0u);
  EXPECT_EQ(report["pinSetting"]["state"].text, "protected");
  EXPECT_TRUE(report["logFile"]["writable"].boolean);
  EXPECT_TRUE(MissingThings(report).empty());
  for (const Json& profile : report["profiles"].items) {
    EXPECT_TRUE(profile["publicKeyFile"]["present"].boolean);
    EXPECT_TRUE(profile["keyContainerFile"]["present"].boolean);
  }
}

// What the system would lack, each named in words and as the JSON names it.
TEST_F(CliStatusTest, EachMissingThingIsNamed) {
  struct Case {
    const char* what;
    // A plain function pointer, so each lambda in the table must capture nothing; what it needs
    // reaches it through the folder argument.
    void (*spoil)(const fs::path& folder);
    std::vector<std::string> missing;  // as --json names them
    const char* words;                 // in the text
  };
  const Case cases[] = {
      {"the current enterprise's key container",
       [](const fs::path& folder) { fs::remove(folder / "cer" / "yar.vkd"); },
       {"key-container-file 0"}, "the key container file of slot 0 (YAR), the current enterprise"},
      {"the partner's public-key file",
       [](const fs::path& folder) { fs::remove(folder / "cer" / "partner.example.com.pkm"); },
       {"public-key-file 1"}, "the public-key file of slot 1 (01)"},
      {"an unprotected PIN setting", ExposePin, {"pin-setting"},
       platform::kWindows ? "cannot be read or unprotected" : "(mode 0644); the system refuses it"},
      {"no PIN setting", [](const fs::path& folder) { fs::remove(folder / kPinFile); },
       {"pin-setting"}, "is missing"},
      {"the key device library",
       [](const fs::path& folder) { fs::remove(folder / KEY_DEVICE_LIBRARY_FILE); },
       {"key-device-library"}, "without which the system library does not load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Damage stays in the folder, so each round needs a fresh installation; otherwise the second
    // round would report two missing things where the text check expects one.
    install_ = ProvisionedInstallation("cli-status");
    c.spoil(install_->Folder());
    const ProgramRun text = Status();
    EXPECT_EQ(text.status, 1);
    // The count and its singular are part of the text, so a new case has to spoil exactly one
    // thing.
    EXPECT_NE(text.out.find("not ready: 1 thing an operation needs is missing:\n  "),
              std::string::npos) << text.out;
    EXPECT_NE(text.out.find(c.words), std::string::npos) << text.out;
    const Json report = StatusJson();
    EXPECT_FALSE(report["ready"].boolean);
    // Compares the whole list, so a thing reported beyond the expected one fails the case too.
    EXPECT_EQ(MissingThings(report), c.missing);
  }
}

TEST_F(CliStatusTest, TheUnprotectedPinSettingIsShownAsTheSystemFindsIt) {
  ExposePin(install_->Folder());
  const Json report = StatusJson();
  if (platform::kWindows) {
    EXPECT_EQ(report["pinSetting"]["state"].text, "unreadable");
    EXPECT_TRUE(report["pinSetting"].Has("systemError"));
  } else {
    EXPECT_EQ(report["pinSetting"]["state"].text, "too-open");
    EXPECT_EQ(report["pinSetting"]["mode"].text, "0644");
    EXPECT_NE(Status().out.find("chmod 600 " + Arg(install_->Folder() / kPinFile)),
              std::string::npos);
  }
  // And the system itself refuses it.
  const fs::path plain = scratch_ / "plain.txt", sealed = scratch_ / "plain.tvl";
  WriteFile(plain, "a document");
  // Sealing succeeds although the PIN setting is refused; only the opening below fails on it. The
  // assertion matters because, without a container, opening would stop at the source and say
  // nothing about the PIN.
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, sealed), RESULT_OK);
  EXPECT_EQ(install_->Call(Operation::kExportDecrypt, sealed, scratch_ / "opened.txt"),
            RESULT_FAILED);
}

// A log file this user may not make leaves a failing call without its lines: said, though
// every operation still has what it needs.
TEST_F(CliStatusTest, ALogFileThatCannotBeWrittenIsNamed) {
  // The parent folder does not exist, which keeps even root from creating the file; a file mode
  // alone would not.
  const fs::path log = scratch_ / "no-such-folder" / "yaroutput.log";
  // Must live to the end of the test, since the text run and the JSON run both inherit the
  // variable.
  const EnvironmentSwitch named("YAROUTPUT_LOG", log);
  const ProgramRun text = Status();
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("log file: " + Arg(log) + " (named by YAROUTPUT_LOG): this user may "
                          "NOT create it, so a failing call's log lines cannot be shown"),
            std::string::npos) << text.out;
  const Json report = StatusJson();
  EXPECT_EQ(report["logFile"]["path"].text, Arg(log));
  EXPECT_TRUE(report["logFile"]["namedByEnvironment"].boolean);
  EXPECT_FALSE(report["logFile"]["present"].boolean);
  EXPECT_FALSE(report["logFile"]["writable"].boolean);
}

TEST_F(CliStatusTest, HowTheInstallationWasFound) {
  // A copy inside the installation makes the program's own folder the one that counts, with
  // neither --install nor TAVELIN_HOME given.
  const fs::path own = install_->Folder() / HostProgram().filename();
  fs::copy_file(HostProgram(), own);
  EXPECT_EQ(ParseJson(RunProgram(own, {"status", "--json"}, scratch_).out)["foundBy"].text,
            "program-folder");
  {
    EnvironmentSwitch home("TAVELIN_HOME", Arg(install_->Folder()));
    const ProgramRun run = RunProgram(HostProgram(), {"status"}, scratch_);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("(named by TAVELIN_HOME)"), std::string::npos) << run.out;
  }
  const fs::path empty = MakeScratchFolder("cli-status-empty");
  const ProgramRun none = RunProgram(HostProgram(), {"--install", Arg(empty), "status"}, scratch_);
  // For status, having no installation is an answer: it goes to standard output with exit status
  // 1, where an operation stops with 69.
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("not ready: no installation"), std::string::npos) << none.out;
  const Json report =
      ParseJson(RunProgram(HostProgram(), {"--install", Arg(empty), "status", "--json"}, scratch_).out);
  EXPECT_FALSE(report["found"].boolean);
  EXPECT_EQ(report["reason"].text, "install-option");
}

// --version (or -V) names the system library the operations would load, and its version.
TEST_F(CliStatusTest, TheVersionNamesTheSystemLibraryItWouldLoad) {
  const std::string library = Arg(install_->Folder() / TAVELIN_LIBRARY_FILE);
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    const ProgramRun run =
        RunProgram(HostProgram(), {"--install", Arg(install_->Folder()), option}, scratch_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tavelin " TAVELIN_VERSION "\nsystem library: " + library +
                           ", version " TAVELIN_VERSION "\n");
  }
  const fs::path empty = MakeScratchFolder("cli-status-empty");
  const ProgramRun none = RunProgram(HostProgram(), {"--install", Arg(empty), "-V"}, scratch_);
  // The version can be told without an installation, so the second line says why no library was
  // found and the exit status stays 0.
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("\nsystem library: none found (no installation (--install names "),
            std::string::npos) << none.out;
}

// status, inspect and the system itself judge one installation alike: on each broken
// installation, status is ready exactly when inspect says a sealed file can be opened
// there and the system opens it, and both name the same finding.
TEST_F(CliStatusTest, StatusInspectAndTheSystemAgreeOnBrokenInstallations) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& folder);
    std::vector<std::string> findings;  // status's, and inspect's unmet requirements
    bool (*applies)();
  };
  const auto always = [] { return true; };
  const Case cases[] = {
      {"a PIN setting others may read", ExposePin,
       {platform::kWindows ? "pin-setting unreadable" : "pin-setting too-open"}, always},
      {"no key container",
       [](const fs::path& folder) { fs::remove(folder / "cer" / "yar.vkd"); },
       {"key-container-file 0 missing"}, always},
      {"an id that names no slot", [](const fs::path& folder) { SetCurrentId(folder, "02"); },
       {"current-id unknown-id"}, always},
      {"no output library: the system runs and logs nothing",
       [](const fs::path& folder) { fs::remove(folder / OUTPUT_LIBRARY_FILE); }, {}, always},
      {"a PIN setting of another user",
       [](const fs::path& folder) { ChangeOwner(folder / kPinFile, OrdinaryUserId(), 0); },
       {"pin-setting foreign-owner"}, [] { return !platform::kWindows && CanChangeOwners(); }},
      {"a PIN setting that does not unlock the container", SetWrongPin,
       {"pin-setting wrong-pin"}, always},
      {"a folder in the key container's place",
       [](const fs::path& folder) {
         fs::remove(folder / "cer" / "yar.vkd");
         fs::create_directory(folder / "cer" / "yar.vkd");
       },
       {"key-container-file 0 not-a-file"}, always},
  };
  const fs::path plain = scratch_ / "plain.txt";
  WriteFile(plain, "a document to open");
  for (const Case& c : cases) {
    if (!c.applies()) continue;
    SCOPED_TRACE(c.what);
    install_ = ProvisionedInstallation("cli-agree");
    const fs::path sealed = scratch_ / "agree.tvl";
    fs::remove(sealed);
    Seal(plain, sealed);
    c.spoil(install_->Folder());

    const ProgramRun status = Status({"--json"});
    const Json report = ParseJson(status.out);
    const ProgramRun inspect = RunProgram(
        HostProgram(), {"--install", Arg(install_->Folder()), "inspect", "--json", Arg(sealed)},
        scratch_);
    const Json inspection = ParseJson(inspect.out);
    EXPECT_EQ(Findings(report), c.findings) << status.out;
    EXPECT_EQ(Unmet(inspection), c.findings) << inspect.out;
    EXPECT_EQ(report["ready"].boolean, c.findings.empty());
    EXPECT_EQ(status.status, c.findings.empty() ? 0 : 1);
    EXPECT_EQ(inspection["installation"]["holds"].boolean, c.findings.empty()) << inspect.out;
    const ProgramRun opened = RunProgram(
        HostProgram(),
        {"--install", Arg(install_->Folder()), "export-decrypt", "--force", Arg(sealed),
         Arg(scratch_ / "agree.txt")},
        scratch_);
    EXPECT_EQ(opened.status, c.findings.empty() ? RESULT_OK : RESULT_FAILED) << opened.err;
  }
}

// The installation's own key device is asked about each key file as the operations ask it,
// and a file it refuses is named instead of a ready installation.
TEST_F(CliStatusTest, WhatTheKeyDeviceRefusesIsNamed) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& folder);
    std::vector<std::string> findings;
    const char* words;
  };
  const Case cases[] = {
      {"a partner's public-key file of random bytes",
       [](const fs::path& folder) {
         WriteFile(folder / "cer" / "partner.example.com.pkm", RandomContent(700, 3));
       },
       {"public-key-file 1 refused"}, "the key device refuses the public-key file of slot 1 (01)"},
      {"the partner's public-key file in the current enterprise's place",
       [](const fs::path& folder) {
         WriteFile(folder / "cer" / "yar.example.com.pks",
                   ReadFile(folder / "cer" / "partner.example.com.pkm"));
       },
       {"public-key-file 0 mismatch"}, "is not the one of its key container"},
      {"a current key container of random bytes",
       [](const fs::path& folder) {
         WriteFile(folder / "cer" / "yar.vkd", RandomContent(300, 4));
       },
       {"key-container-file 0 refused"}, "the key device refuses to open the key container file"},
      {"an empty current key container",
       [](const fs::path& folder) { WriteFile(folder / "cer" / "yar.vkd", ""); },
       {"key-container-file 0 refused"}, "the key device refuses to open the key container file"},
      {"a current key container cut short",
       [](const fs::path& folder) {
         const std::string bytes = ReadFile(folder / "cer" / "yar.vkd");
         WriteFile(folder / "cer" / "yar.vkd", bytes.substr(0, bytes.size() / 2));
       },
       {"key-container-file 0 refused"}, "the key device refuses to open the key container file"},
      {"a damaged key container of the other enterprise: shown, not needed",
       [](const fs::path& folder) { WriteFile(folder / "cer" / "p.vkd", RandomContent(300, 5)); },
       {}, "(not needed now) the key container file of slot 1 (01)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install_ = ProvisionedInstallation("cli-status-device");
    c.spoil(install_->Folder());
    const ProgramRun text = Status();
    EXPECT_EQ(text.status, c.findings.empty() ? 0 : 1) << text.out;
    EXPECT_NE(text.out.find(c.words), std::string::npos) << text.out;
    EXPECT_EQ(Findings(StatusJson()), c.findings);
  }
}

// A FIFO in the key container's place is never handed to the device, which would wait on it.
TEST_F(CliStatusTest, AKeyContainerThatIsAFifoIsNamedWithoutWaiting) {
  if (!CanMakeFifos()) GTEST_SKIP() << "no FIFOs here";
  fs::remove(install_->Folder() / "cer" / "yar.vkd");
  ASSERT_TRUE(MakeFifo(install_->Folder() / "cer" / "yar.vkd"));
  const Json report = StatusJson();
  EXPECT_EQ(Findings(report), std::vector<std::string>{"key-container-file 0 not-a-file"});
  EXPECT_EQ(report["profiles"][0]["keyContainerFile"]["problem"].text, "not-a-file");
  EXPECT_FALSE(report["profiles"][0]["keyContainerFile"].Has("deviceResult"));
}

// A failed call puts the installation check's finding under the line it explains: the
// file and what to do, as status says it.
TEST_F(CliStatusTest, AFailedCallNamesTheFileAndTheFix) {
  const fs::path plain = scratch_ / "plain.txt", small = scratch_ / "six.txt";
  WriteFile(plain, "a document to open");
  WriteFile(small, "abcdef");
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& folder, const fs::path& sealed);
    const char* command;
    bool sealedSource;                // the sealed file is the source, else the six-byte file
    std::vector<std::string> words;   // in this order in the report
  };
  const Case cases[] = {
      {"a PIN setting others may read",
       [](const fs::path& folder, const fs::path&) { ExposePin(folder); }, "export-decrypt", true,
       {"means:", platform::kWindows ? "found: the PIN setting" : "chmod 600 "}},
      {"an id that names no slot",
       [](const fs::path& folder, const fs::path&) { SetCurrentId(folder, "02"); },
       "export-decrypt", true,
       {"means:", "the id found is '02', the ids accepted are YAR or 01"}},
      {"no key container",
       [](const fs::path& folder, const fs::path&) { fs::remove(folder / "cer" / "yar.vkd"); },
       "export-decrypt", true, {"KeyDe[", "found: the key container file of slot 0 (YAR)", "yar.vkd is missing"}},
      {"a wrong PIN on a six-byte encryption: the short read comes after, not the cause",
       [](const fs::path& folder, const fs::path&) { SetWrongPin(folder); }, "import-encrypt",
       false,
       {"found: the PIN setting", "does not unlock the key container", "tavelin-devkit set-pin",
        "DataIsEncrypt", "(not the cause"}},
      {"a partner's public-key file the device refuses",
       [](const fs::path& folder, const fs::path&) {
         WriteFile(folder / "cer" / "partner.example.com.pkm", RandomContent(700, 3));
       },
       "export-encrypt", false,
       {"IPK_Encrypt_Data Err[", "found: the key device refuses the public-key file of slot 1 (01)"}},
      {"a damaged container",
       [](const fs::path&, const fs::path& sealed) {
         std::string bytes = ReadFile(sealed);
         bytes.back() = static_cast<char>(bytes.back() ^ 1);
         WriteFile(sealed, bytes);
       },
       "export-decrypt", true, {"is damaged (checksum): tavelin inspect "}},
      {"no output library",
       [](const fs::path& folder, const fs::path&) {
         fs::remove(folder / OUTPUT_LIBRARY_FILE);
         SetWrongPin(folder);
       },
       "export-decrypt", true,
       {"no line came: the output library ", " is missing (it is looked for beside the system "
        "library)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install_ = ProvisionedInstallation("cli-failure-words");
    const fs::path sealed = scratch_ / "words.tvl";
    fs::remove(sealed);
    Seal(plain, sealed);
    c.spoil(install_->Folder(), sealed);
    const ProgramRun run = RunProgram(
        HostProgram(),
        {"--install", Arg(install_->Folder()), c.command, "--force",
         Arg(c.sealedSource ? sealed : small), Arg(scratch_ / "words.out")},
        scratch_);
    EXPECT_EQ(run.status, RESULT_FAILED) << run.err;
    size_t at = 0;
    for (const std::string& words : c.words) {
      const size_t found = run.err.find(words, at);
      EXPECT_NE(found, std::string::npos) << "'" << words << "' after " << at << " in\n" << run.err;
      if (found != std::string::npos) at = found + words.size();
    }
  }
}

// Windows builds every configuration path in the ANSI code page: an installation whose
// folder name it cannot hold is said first, its files are not called missing, and a failed
// call names it as the cause. (On POSIX narrow text is UTF-8, which holds every name.)
TEST_F(CliStatusTest, AFolderTheCodePageCannotHoldIsSaidFirst) {
  const fs::path folder = scratch_ / PathFromUtf8("安装2");
  const std::u16string wide = fs::absolute(folder).u16string();
  if (platform::AnsiToWide(platform::WideToAnsi(wide)) == wide) {
    GTEST_SKIP() << "the ANSI code page holds every name here";
  }
  fs::copy(install_->Folder(), folder, fs::copy_options::recursive);
  const std::vector<std::string> args = {"--install", Arg(folder), "status"};
  const ProgramRun text = RunProgram(HostProgram(), args, scratch_);
  EXPECT_EQ(text.status, 1);
  // Its second line, right after the folder itself.
  const size_t secondLine = text.out.find('\n') + 1;
  EXPECT_EQ(text.out.find("folder name: 安装 is outside the ANSI code page (" +
                          std::to_string(platform::AnsiCodePage()) + ")"),
            secondLine) << text.out;
  EXPECT_EQ(text.out.find("MISSING"), std::string::npos) << text.out;
  const Json report =
      ParseJson(RunProgram(HostProgram(), {"--install", Arg(folder), "status", "--json"}, scratch_).out);
  EXPECT_EQ(Findings(report), std::vector<std::string>{"folder-name code-page"});
  EXPECT_EQ(report["folderName"]["outsideCodePage"].text, "安装");
  for (const Json& profile : report["profiles"].items) {
    EXPECT_TRUE(profile["publicKeyFile"]["present"].boolean);
    EXPECT_TRUE(profile["keyContainerFile"]["present"].boolean);
  }
  const fs::path plain = scratch_ / "plain.txt";
  WriteFile(plain, "a document");
  const ProgramRun sealed = RunProgram(
      HostProgram(),
      {"--install", Arg(folder), "export-encrypt", Arg(plain), Arg(scratch_ / "plain.tvl")},
      scratch_);
  EXPECT_EQ(sealed.status, RESULT_FAILED);
  EXPECT_NE(sealed.err.find("\n  the cause: a folder whose name the ANSI code page holds: "),
            std::string::npos) << sealed.err;
}

// A batch's calls use the key device side by side, so its failures carry no finding of
// their own: the check runs once the batch has ended, and only when a call failed.
TEST_F(CliStatusTest, ABatchNamesWhatTheInstallationLacksOnceItEnds) {
  const fs::path plain = scratch_ / "plain.txt";
  WriteFile(plain, "a document to open");
  Seal(plain, scratch_ / "one.tvl");
  Seal(plain, scratch_ / "two.tvl");
  const std::vector<std::string> batch = {"--install", Arg(install_->Folder()), "export-decrypt",
                                          "--force", "--out-dir", Arg(scratch_ / "out"), "-j", "2",
                                          Arg(scratch_ / "one.tvl"), Arg(scratch_ / "two.tvl")};
  ProgramRun run = RunProgram(HostProgram(), batch, scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("the installation lacks"), std::string::npos) << run.err;

  ExposePin(install_->Folder());
  run = RunProgram(HostProgram(), batch, scratch_);
  EXPECT_EQ(run.status, RESULT_FAILED);
  const std::string lacks = "\n  the installation lacks: the PIN setting ";
  const size_t at = run.err.find(lacks);
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("the installation lacks", at + lacks.size()), std::string::npos)
      << run.err;
}

TEST_F(CliStatusTest, EveryFieldIsDocumentedAndEveryDocumentedFieldAppears) {
  const std::string document = ReadFile(STATUS_JSON_DOCUMENT);
  const std::map<std::string, DocumentedField> documented = DocumentedFields(document);
  ASSERT_GT(documented.size(), 40u);

  // Installations that together give every field: a complete one, one whose current id
  // names no slot, which lacks a public-key file and whose PIN setting cannot be read, one
  // with an unprotected PIN setting, and none.
  std::vector<Json> reports = {StatusJson()};
  install_ = ProvisionedInstallation("cli-status");
  WriteFile(install_->Folder() / "cer" / "cer.ini", "[CUR]\nid=XX\n");
  fs::remove(install_->Folder() / "cer" / "partner.example.com.pkm");
  fs::remove(install_->Folder() / kPinFile);
  if (platform::kWindows) {
    ExposePin(install_->Folder());
  } else {
    fs::create_symlink(install_->Folder() / "cer" / "cer.ini", install_->Folder() / kPinFile);
  }
  reports.push_back(StatusJson());
  EXPECT_EQ(reports.back()["pinSetting"]["state"].text, "unreadable");
  install_ = ProvisionedInstallation("cli-status");
  ExposePin(install_->Folder());
  reports.push_back(StatusJson());
  // One whose current container is no file and whose other container the device refuses,
  // and one whose current public-key file is not its container's.
  install_ = ProvisionedInstallation("cli-status");
  fs::remove(install_->Folder() / "cer" / "yar.vkd");
  fs::create_directory(install_->Folder() / "cer" / "yar.vkd");
  WriteFile(install_->Folder() / "cer" / "p.vkd", RandomContent(300, 5));
  reports.push_back(StatusJson());
  install_ = ProvisionedInstallation("cli-status");
  WriteFile(install_->Folder() / "cer" / "yar.example.com.pks",
            ReadFile(install_->Folder() / "cer" / "partner.example.com.pkm"));
  reports.push_back(StatusJson());
  const fs::path empty = MakeScratchFolder("cli-status-empty");
  reports.push_back(ParseJson(
      RunProgram(HostProgram(), {"--install", Arg(empty), "status", "--json"}, scratch_).out));

  std::set<std::string> seen;
  for (const Json& report : reports) {
    EXPECT_EQ(report["format"].number, 2u);
    CheckDocumented(report, "", documented, "docs/status-json.md", seen);
  }
  for (const auto& [path, field] : documented) {
    if (platform::kWindows && path == "pinSetting.mode") continue;  // Linux only
    // A folder the code page cannot hold: Windows only, its own test.
    if (path.starts_with("folderName")) continue;
    EXPECT_EQ(seen.count(path), 1u) << path << " is documented but no status shows it";
  }
  const std::vector<std::string> examples = DocumentExamples(document);
  EXPECT_EQ(examples.size(), 2u);
  for (const std::string& example : examples) {
    std::set<std::string> inExample;
    CheckDocumented(ParseJson(example), "", documented, "docs/status-json.md", inExample);
  }
}

}  // namespace
}  // namespace tavelin::testing
