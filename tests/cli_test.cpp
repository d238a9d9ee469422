// The host program run as an operator runs it: the four commands against provisioned
// installations, their exit statuses, the failure line with the log lines of the call,
// usage errors, how the installation is found, existing targets, batch mode and the help
// texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli_json.h"
#include "cli_program.h"
#include "format/container_layout.h"
#include "platform/build_os.h"
#include "platform/host_services.h"
#include "platform/secrets.h"
#include "support/file_access.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

// Splits on '\n' and keeps only lines that end in one: text after the last newline is dropped.
// "a\r\n\nb" gives {"a", ""}: the first line loses its '\r', the second is empty, and "b" has no
// newline after it. An empty text gives no lines. Tests that count lines therefore also rely on
// the program ending its last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // One trailing '\r' is removed, so text written with CRLF line ends compares equal to text
    // written with LF. An empty line is checked for first, because back() on an empty string is
    // undefined.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines the program showed from the output library's file, without their prefix.
std::vector<std::string> ShownLogLines(const std::string& err) {
  std::vector<std::string> shown;
  for (const std::string& line : Lines(err)) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The prefix is
    // seven characters long, two spaces, "log:" and a space, hence substr(7); the two numbers and
    // the text must change together.
    if (line.rfind("  log: ", 0) == 0) shown.push_back(line.substr(7));
  }
  return shown;
}

// The message of a raw log line: <time> <level> <module> <source>:<line> <message>.
std::string MessageOf(const std::string& raw) {
  // Finds the fourth space, since four fields stand before the message. In "T L M s.c:9 a b" the
  // searches stop at 1, 3, 5 and 11, and the result is "a b" with its own space kept. Two spaces
  // in a row would count as two fields. A line with fewer than four spaces gives an empty string,
  // which then fails the comparison in the caller.
  size_t at = 0;
  for (int field = 0; field < 4 && at != std::string::npos; ++field) at = raw.find(' ', at + 1);
  return at == std::string::npos ? std::string() : raw.substr(at + 1);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names a folder holds, as UTF-8.
std::set<std::string> NamesOf(const fs::path& folder) {
  std::set<std::string> names;
  // Lists files and subfolders directly in the folder, without descending. The set makes the
  // comparison independent of the order in which the file system returns the entries. The iterator
  // throws if the folder does not exist, so callers name folders that were made before.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(Arg(entry.path().filename()));
  return names;
}

class CliTest : public ::testing::Test {
 protected:
  // The programs started by a test inherit this process's environment, so a value left from the
  // operator's shell or from an earlier test would change which installation is found or which log
  // file is read. TearDown calls this again, which undoes whatever a test set, even when an ASSERT
  // ended it early.
  void SetUp() override {
    SetProcessVariable("TAVELIN_HOME", nullptr);
    SetProcessVariable("YAROUTPUT_LOG", nullptr);
  }
  void TearDown() override { SetUp(); }

  // Passes the arguments as they are, without naming an installation. Tests that put --install in
  // an unusual place, leave it out or name a wrong folder use this; the others go through RunIn.
  ProgramRun Run(const std::vector<std::string>& args) {
    return RunProgram(HostProgram(), args, scratch_);
  }
  // A command against the installation: tavelin --install DIR COMMAND ARGS...
  ProgramRun RunIn(const Installation& install, const std::string& command,
                   std::vector<std::string> args) {
    // Puts the installation and the command in front, so args holds only what follows the command,
    // options included. Naming the installation here keeps TAVELIN_HOME and the program's own
    // folder out of the lookup. The vector is taken by value because it is changed.
    args.insert(args.begin(), {"--install", Arg(install.Folder()), command});
    return Run(args);
  }
  // The content depends on size and seed alone, so a test can build it again with RandomContent
  // and show that a source was left unchanged. The encrypting commands refuse a source that begins
  // with the letter V with result 2, so a new seed must not produce such a first byte.
  fs::path Plain(const std::string& name, size_t size, unsigned seed) {
    const fs::path path = scratch_ / name;
    WriteFile(path, RandomContent(size, seed));
    return path;
  }
  // The raw lines appended to the installation's log file since `size` bytes.
  std::vector<std::string> LogSince(size_t size) const {
    // The caller takes the size just before the call it wants to watch. If the file has not grown
    // past that size, the result is empty; the comparison also keeps substr from throwing when the
    // file is shorter than expected.
    const std::string text = ReadFile(install_->LogFile());
    return Lines(text.size() > size ? text.substr(size) : std::string());
  }

  // gtest builds a new fixture object for each test, so these two initialisers run again before
  // each one. They run in the constructor, that is before SetUp.
  std::unique_ptr<Installation> install_ = ProvisionedInstallation("cli");
  fs::path scratch_ = MakeScratchFolder("cli-files");
};

// ---- The four commands ---------------------------------------------------------------------

TEST_F(CliTest, TheFourCommandsRoundTripAndSucceedSilently) {
  const fs::path source = Plain("plain.bin", 70000, 1);
  // The order matters: each decrypting step reads the container that the step before it wrote.
  // Both round trips start from the same plain file, so either result can be compared with that
  // one source.
  struct Step {
    const char* command;
    fs::path from, to;
    int version;  // of the container written, or 0 for plain content
  } steps[] = {
      {"export-encrypt", source, scratch_ / "export.tvl", 2},
      {"export-decrypt", scratch_ / "export.tvl", scratch_ / "export.back", 0},
      {"import-encrypt", source, scratch_ / "import.tvl", 1},
      {"import-decrypt", scratch_ / "import.tvl", scratch_ / "import.back", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    const ProgramRun run = RunIn(*install_, step.command, {Arg(step.from), Arg(step.to)});
    EXPECT_EQ(run.status, 0) << run.err;
    // Failure lines begin with the program's name, so its absence is taken as silence. Other text
    // on standard error does not fail the test.
    EXPECT_FALSE(Contains(run.err, "tavelin")) << run.err;
    const std::string written = ReadFile(step.to);
    if (step.version == 0) {
      EXPECT_EQ(written, ReadFile(source));
    } else {
      // ASSERT ends the test on a short file, so the two index accesses below stay inside the
      // string. The container starts with the letter V followed by its version as a raw byte, 2
      // for export and 1 for import.
      ASSERT_GE(written.size(), 20u);
      EXPECT_EQ(written[0], 'V');
      EXPECT_EQ(written[1], step.version);
    }
  }
}

// One call that does reach the system and fails there. The status is both the system's result and
// the program's exit status, and the meaning is the wording the program gives that result on its
// failure line.
struct FailureCase {
  const char* what;
  const char* command;
  const char* source;  // plain, export, import, damaged-export, damaged-import
  int status;
  const char* meaning;
  std::vector<std::string> messages;  // the log messages the call adds, in order
};

// A container given to an encrypting command and a missing source never reach the system:
// see ACallTheSystemWouldRefuseIsNotStarted.
const FailureCase kFailureCases[] = {
    {.what = "opening a plain file (export)",
     .command = "export-decrypt", .source = "plain", .status = 3,
     .meaning = "the source is not a protected container",
     .messages = {"DataDecrypt_Export 文件不是加密文件"}},
    {.what = "opening a plain file (import)",
     .command = "import-decrypt", .source = "plain", .status = 3,
     .meaning = "the source is not a protected container",
     .messages = {"DataDecrypt_Import 文件不是加密文件"}},
    {.what = "a broken checksum (export)",
     .command = "export-decrypt", .source = "damaged-export", .status = 1,
     .meaning = "the operation failed",
     .messages = {"DataDecrypt_Export 文件内容错误"}},
    {.what = "a broken checksum (import)",
     .command = "import-decrypt", .source = "damaged-import", .status = 1,
     .meaning = "the operation failed",
     .messages = {"DataDecrypt_Import 文件内容错误"}},
};

TEST_F(CliTest, AFailureNamesItsResultAndShowsTheLinesOfItsCall) {
  const fs::path plain = Plain("plain.bin", 3000, 2);
  const fs::path exported = scratch_ / "export.tvl", imported = scratch_ / "import.tvl";
  // Both containers are made by calling the library directly, so this test does not depend on the
  // program's encrypting commands. Anything these calls log is in the file before the size is
  // taken below.
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, exported), RESULT_OK);
  ASSERT_EQ(install_->Call(Operation::kImportEncrypt, plain, imported), RESULT_OK);
  for (const fs::path& container : {exported, imported}) {
    std::string bytes = ReadFile(container);
    // XOR with 1 changes the byte whatever its value, while writing a fixed value might leave it
    // as it was. The length stays the same, so the container still looks like one and fails on its
    // content.
    bytes.back() ^= 0x01;
    // stem() drops ".tvl", so export.tvl becomes "damaged-export". This is the very word the table
    // uses as a source, and the lookup below depends on the two being equal.
    WriteFile(scratch_ / ("damaged-" + container.stem().string()), bytes);
  }

  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.what);
    const std::string kind = c.source;
    // Three words stand for paths made above; any other word is taken as a file name in the
    // scratch folder, which is how the damaged copies are found.
    const fs::path source = kind == "plain"    ? plain
                            : kind == "export" ? exported
                            : kind == "import" ? imported
                                               : scratch_ / kind;
    // The size is taken afresh for each case, right before the run, so the lines of earlier cases
    // and of the setup calls are not counted as this call's.
    const size_t logSize = ReadFile(install_->LogFile()).size();
    const ProgramRun run = RunIn(*install_, c.command, {Arg(source), Arg(scratch_ / "target")});
    EXPECT_EQ(run.status, c.status);
    // The first line would read, for instance, "tavelin export-decrypt: result 3: the source is
    // not a protected container". It is searched for rather than compared whole, because the log
    // lines and their meanings follow it. Unlike a refusal before the call, it does not name the
    // source.
    EXPECT_TRUE(Contains(run.err, std::string("tavelin ") + c.command + ": result " +
                                      std::to_string(c.status) + ": " + c.meaning))
        << run.err;
    // Exactly the lines this call appended, in order, whatever came before them.
    const std::vector<std::string> shown = ShownLogLines(run.err);
    // Two checks share the work: the raw lines must equal what the file gained, and their messages
    // must equal the table's. The time, level, module and source position of a line thus need no
    // expected value of their own.
    EXPECT_EQ(shown, LogSince(logSize));
    std::vector<std::string> messages;
    for (const std::string& line : shown) messages.push_back(MessageOf(line));
    EXPECT_EQ(messages, c.messages);
  }
}

// A partner's public-key file crafted from outside (its ed25519 value's last 16 hex digits
// set to 0): the host program ends with its result in words, where libgcrypt's abort()
// ended it with SIGABRT (134; 3 under Wine) before.
TEST_F(CliTest, ACraftedPartnerKeyFileFailsInWordsNotByASignal) {
  // The test changes a key file, so it takes an installation of its own and leaves the fixture's
  // keys as they were provisioned.
  auto install = ProvisionedInstallation("cli-crafted-key");
  const fs::path pkm = install->Folder() / "cer" / "partner.example.com.pkm";
  std::string text = ReadFile(pkm);
  // The label "ed25519: " is 9 characters long, and the value behind it has 64 hex digits.
  // Skipping 9 + 48 leaves the last 16 digits, which are replaced by as many zeros, so the length
  // of the file and the lines after it do not move. This counts on the label being present in the
  // file.
  text.replace(text.find("ed25519: ") + 9 + 48, 16, std::string(16, '0'));
  WriteFile(pkm, text);
  const fs::path target = scratch_ / "sealed.tvl";
  const ProgramRun run =
      RunIn(*install, "export-encrypt", {Arg(Plain("plain.bin", 100, 4)), Arg(target)});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "tavelin export-encrypt: result 1: the operation failed"))
      << run.err;
  std::vector<std::string> messages;
  for (const std::string& line : ShownLogLines(run.err)) messages.push_back(MessageOf(line));
  // Comparing the whole vector also fixes the number of lines: the failing call shows this one
  // message and no second.
  EXPECT_EQ(messages, std::vector<std::string>{"DataEncrypt_Export IPK_Encrypt_Data Err[8]"});
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(CliTest, TheLogFileNamedByTheEnvironmentIsTheOneRead) {
  const fs::path plain = Plain("plain.bin", 100, 3);
  const fs::path elsewhere = scratch_ / "elsewhere.log";
  // Set after the fixture has built the installation and before the run, so the started program
  // inherits it. The size of the installation's own log is taken to show below that nothing was
  // appended there.
  SetProcessVariableToPath("YAROUTPUT_LOG", elsewhere);
  const size_t installLogSize = ReadFile(install_->LogFile()).size();
  const ProgramRun run = RunIn(*install_, "export-decrypt", {Arg(plain), Arg(scratch_ / "t")});
  EXPECT_EQ(run.status, 3);
  const std::vector<std::string> shown = ShownLogLines(run.err);
  ASSERT_EQ(shown.size(), 1u) << run.err;
  EXPECT_EQ(MessageOf(shown[0]), "DataDecrypt_Export 文件不是加密文件");
  // The file did not exist before the run, so it holds this call's line and nothing else. The
  // program must show exactly what was written here.
  EXPECT_EQ(Lines(ReadFile(elsewhere)), shown);
  EXPECT_EQ(ReadFile(install_->LogFile()).size(), installLogSize);
}

// ---- Before the call: what the system would refuse -------------------------------------------

struct RefusalCase {
  // Names the row in a failing test's trace and in the note printed when the row is skipped.
  const char* what;
  const char* command;
  // plain, export (version 2), import (version 1), other (magic byte, version 7), vtext (a
  // text that begins with V), missing, folder, -, fifo, socket, device (POSIX)
  const char* source;
  // "target" in the scratch folder, -, folder (the scratch folder's "folder"), or nowhere
  // (a file in a folder that does not exist)
  const char* target;
  // A missing file, a folder, a pipe, a socket or a device gives 1 when encrypting and 3 when
  // decrypting; sealing something that begins with V gives 2; a container of the wrong version or
  // a target that cannot be used gives 1. Where the target is not "-", the test puts the same call
  // to the library, so a wrong number here is noticed.
  int status;  // what the system answers for such a source
  // In it, {target} and {folder} stand for the target and its folder.
  const char* reason;
};

// Used where the first byte is V but the second is neither version 1 nor version 2. A real
// container gets the reason that it already is protected; this text is for a file that is none but
// would be mistaken for one.
constexpr char kBeginsWithV[] =
    "it begins with the letter V, which the system takes for a container's mark, so it cannot "
    "be sealed as it is; put it in an archive first";

// Each row is refused by the program itself. The reason is compared as part of the whole of
// standard error, so a change to any wording in the program has to be made here as well.
const RefusalCase kRefusalCases[] = {
    {.what = "a missing source (encrypting)", .command = "export-encrypt", .source = "missing",
     .target = "target", .status = 1, .reason = "it does not exist"},
    // The system's container test comes first, and finds no container.
    {.what = "a missing source (decrypting)", .command = "import-decrypt", .source = "missing",
     .target = "target", .status = 3, .reason = "it does not exist"},
    {.what = "a folder (encrypting)", .command = "import-encrypt", .source = "folder",
     .target = "target", .status = 1, .reason = "it is a folder, not a file"},
    {.what = "a folder (decrypting)", .command = "export-decrypt", .source = "folder",
     .target = "target", .status = 3, .reason = "it is a folder, not a file"},
    {.what = "standard input (encrypting)", .command = "export-encrypt", .source = "-",
     .target = "target", .status = 1,
     .reason = "standard input is not supported as a source: name a file (./- for a file called -)"},
    {.what = "standard input (decrypting)", .command = "import-decrypt", .source = "-",
     .target = "target", .status = 3,
     .reason = "standard input is not supported as a source: name a file (./- for a file called -)"},
    {.what = "standard output", .command = "export-encrypt", .source = "plain", .target = "-",
     .status = 1,
     .reason = "its target - would be standard output, which is not supported: name a file (./- for a file called -)"},
    {.what = "a version-1 container to export-decrypt", .command = "export-decrypt",
     .source = "import", .target = "target", .status = 1,
     .reason = "it is a version-1 container (made by import-encrypt): open it with import-decrypt"},
    {.what = "a version-2 container to import-decrypt", .command = "import-decrypt",
     .source = "export", .target = "target", .status = 1,
     .reason = "it is a version-2 container (made by export-encrypt): open it with export-decrypt"},
    {.what = "sealing a container again", .command = "export-encrypt", .source = "export",
     .target = "target", .status = 2, .reason = "it already is a protected container (version 2)"},
    {.what = "sealing a version-1 container", .command = "export-encrypt", .source = "import",
     .target = "target", .status = 2, .reason = "it already is a protected container (version 1)"},
    {.what = "signing a container again", .command = "import-encrypt", .source = "import",
     .target = "target", .status = 2, .reason = "it already is a protected container (version 1)"},
    {.what = "signing a version-2 container", .command = "import-encrypt", .source = "export",
     .target = "target", .status = 2, .reason = "it already is a protected container (version 2)"},
    {.what = "sealing a file that starts as a container does", .command = "export-encrypt",
     .source = "other", .target = "target", .status = 2, .reason = kBeginsWithV},
    {.what = "sealing a text that begins with V", .command = "export-encrypt", .source = "vtext",
     .target = "target", .status = 2, .reason = kBeginsWithV},
    {.what = "signing a text that begins with V", .command = "import-encrypt", .source = "vtext",
     .target = "target", .status = 2, .reason = kBeginsWithV},
    // The target: a folder is never replaced, so --force would not help.
    {.what = "a folder as target (encrypting)", .command = "export-encrypt", .source = "plain",
     .target = "folder", .status = 1, .reason = "its target {target} is a folder; name a file"},
    {.what = "a folder as target (decrypting)", .command = "export-decrypt", .source = "export",
     .target = "folder", .status = 1, .reason = "its target {target} is a folder; name a file"},
    {.what = "a missing target folder (encrypting)", .command = "import-encrypt",
     .source = "plain", .target = "nowhere", .status = 1,
     .reason = "its target's folder {folder} does not exist"},
    {.what = "a missing target folder (decrypting)", .command = "import-decrypt",
     .source = "import", .target = "nowhere", .status = 1,
     .reason = "its target's folder {folder} does not exist"},
    // Sources that are no file: the system cannot open them as files.
    {.what = "a FIFO (encrypting)", .command = "export-encrypt", .source = "fifo",
     .target = "target", .status = 1, .reason = "it is a pipe, not a file"},
    {.what = "a FIFO (decrypting)", .command = "export-decrypt", .source = "fifo",
     .target = "target", .status = 3, .reason = "it is a pipe, not a file"},
    {.what = "a socket (encrypting)", .command = "import-encrypt", .source = "socket",
     .target = "target", .status = 1, .reason = "it is a socket, not a file"},
    {.what = "a socket (decrypting)", .command = "export-decrypt", .source = "socket",
     .target = "target", .status = 3, .reason = "it is a socket, not a file"},
    {.what = "a device (encrypting)", .command = "import-encrypt", .source = "device",
     .target = "target", .status = 1, .reason = "it is a device, not a file"},
    {.what = "a device (decrypting)", .command = "import-decrypt", .source = "device",
     .target = "target", .status = 3, .reason = "it is a device, not a file"},
};

// Replaces every occurrence, starting the search at the beginning each time. The value must not
// contain the mark, or the loop would not end; the scratch paths put in here hold neither {target}
// nor {folder}. A text without the mark comes back unchanged.
std::string Filled(std::string text, const std::string& mark, const std::string& value) {
  for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  return text;
}

// Any name that is not one of the first three becomes kImportDecrypt, so a misspelt command in a
// table would quietly ask the library for the wrong operation. The rows must use the four names
// exactly.
Operation OperationNamed(const std::string& command) {
  return command == "export-encrypt"   ? Operation::kExportEncrypt
         : command == "export-decrypt" ? Operation::kExportDecrypt
         : command == "import-encrypt" ? Operation::kImportEncrypt
                                       : Operation::kImportDecrypt;
}

// Each row is checked from two sides. The program must refuse with one exact line, log nothing and
// write nothing; then the library is called directly with the same source and target and must
// return the status the program announced.
TEST_F(CliTest, ACallTheSystemWouldRefuseIsNotStarted) {
  const fs::path plain = Plain("plain.bin", 3000, 6);
  const fs::path exported = scratch_ / "export.tvl", imported = scratch_ / "import.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, exported), RESULT_OK);
  ASSERT_EQ(install_->Call(Operation::kImportEncrypt, plain, imported), RESULT_OK);
  fs::create_directories(scratch_ / "folder");
  // The two characters in the literal are the letter V and the byte 7, followed by 30 bytes of
  // content. Version 7 is not one the program knows, so the file gets the letter V reason, just as
  // the text file below does with 'e' as its second byte.
  WriteFile(scratch_ / "other", std::string("V\x07") + RandomContent(30, 9));
  WriteFile(scratch_ / "vtext", "Version 3 of the plan, as agreed.\n");
  // Both helpers report whether the node could be made. Where it could not, only the rows that
  // need it are skipped and the rest of the table still runs.
  const bool fifo = MakeFifo(scratch_ / "fifo");
  const bool socket = MakeSocket(scratch_ / "socket");
  // The containers serve as sources in several rows. Their bytes are kept so that each row can
  // show they were not touched, and a later row does not work on a container an earlier one
  // changed.
  const std::string exportedBytes = ReadFile(exported), importedBytes = ReadFile(imported);

  for (const RefusalCase& c : kRefusalCases) {
    SCOPED_TRACE(c.what);
    const std::string kind = c.source;
    // There is no node to make for "device": the row uses /dev/null, which exists on POSIX systems
    // but not on Windows, so the platform decides.
    if ((kind == "fifo" && !fifo) || (kind == "socket" && !socket) ||
        (kind == "device" && platform::kWindows)) {
      std::printf("  skipped \"%s\": no FIFO, socket or device node here\n", c.what);
      continue;
    }
    // "-" must be passed bare, since a path such as scratch/- would be an ordinary file. The words
    // that fall through to the last branch are names in the scratch folder; "missing" is a name
    // for which nothing was created.
    const std::string source = kind == "plain"    ? Arg(plain)
                               : kind == "export" ? Arg(exported)
                               : kind == "import" ? Arg(imported)
                               : kind == "-"      ? std::string("-")
                               : kind == "device" ? std::string("/dev/null")
                                                  : Arg(scratch_ / kind);
    const std::string targetKind = c.target;
    // The folder "nowhere" is never made, neither here nor by the calls below. It therefore gives
    // a target whose parent does not exist in each row that asks for one.
    const fs::path targetPath = targetKind == "nowhere" ? scratch_ / "nowhere" / "target"
                                                        : scratch_ / targetKind;
    const std::string target = targetKind == "-" ? "-" : Arg(targetPath);
    // For "nowhere", {folder} becomes the path of the scratch folder's "nowhere", and {target}
    // would be the file inside it. The target is filled in as it was passed on the command line,
    // because the program repeats it in that form.
    const std::string reason = Filled(Filled(c.reason, "{target}", target), "{folder}",
                                      Arg(targetPath.parent_path()));
    const size_t logSize = ReadFile(install_->LogFile()).size();
    const ProgramRun run = RunIn(*install_, c.command, {source, target});
    EXPECT_EQ(run.status, c.status);
    // The whole of standard error is compared: one line with the source, the result and the
    // reason, ending in "; not started". An extra log line or a second message would fail the row.
    EXPECT_EQ(run.err, std::string("tavelin ") + c.command + ": " + source + ": result " +
                           std::to_string(c.status) + ": " + reason + "; not started\n");
    // The system was not called: it logged nothing and wrote nothing.
    EXPECT_EQ(LogSince(logSize), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(scratch_ / "target"));
    EXPECT_EQ(ReadFile(exported), exportedBytes);
    EXPECT_EQ(ReadFile(imported), importedBytes);
    // The system answers the same source with the same result (a target "-" would be a file
    // of that name to it).
    if (target != "-") {
      const fs::path sourcePath = PathFromUtf8(source);
      // Keeps the table honest: the status the program announces without calling must be the one
      // the library returns. For a source "-" the library gets a relative path of that name, and
      // the rows expect the same results as for a missing file, 1 when encrypting and 3 when
      // decrypting.
      EXPECT_EQ(install_->Call(OperationNamed(c.command), sourcePath, targetPath), c.status);
      EXPECT_FALSE(fs::exists(scratch_ / "target"));
      EXPECT_TRUE(fs::is_directory(scratch_ / "folder"));
      // The library does not create a missing target folder either, which is why the program may
      // refuse such a target beforehand.
      EXPECT_FALSE(fs::exists(scratch_ / "nowhere"));
    }
  }
}

// A decrypting operation answers a source that is no container before it looks at the
// target, so the target's checks give way to the system's answer there.
TEST_F(CliTest, ATargetIsCheckedOnlyWhereTheSystemWouldReachIt) {
  const fs::path plain = Plain("plain.bin", 100, 12);
  // The source is plain and the target's folder is missing, so two answers compete. Result 3 must
  // win over the 1 that the missing folder gives a true container in the refusal table.
  const ProgramRun run =
      RunIn(*install_, "export-decrypt", {Arg(plain), Arg(scratch_ / "nowhere" / "target")});
  EXPECT_EQ(run.status, 3) << run.err;
  // The "  log: " right behind the failure line shows that the call really took place and was not
  // refused beforehand.
  EXPECT_TRUE(Contains(run.err, "tavelin export-decrypt: result 3: the source is not a protected "
                                "container\n  log: "))
      << run.err;
}

// After a failing call the program says what it sees of the cause that the log lines do not
// name; here a disk too small for the container. The cipher's success line, which the
// system logs on the way, is no reason and is not shown.
TEST_F(CliTest, AFullDiskIsNamedWithItsFreeSpace) {
  const fs::path small = scratch_ / "small";
  fs::create_directories(small);
  // The file system holds 256 KiB and the source is 1 MiB, so the container cannot fit, however
  // little it adds to the content.
  if (!MountSmallFileSystem(small, 256 * 1024)) {
    GTEST_SKIP() << "no small file system can be mounted here (needs root and tmpfs)";
  }
  const fs::path plain = Plain("plain.bin", 1 << 20, 13);
  const ProgramRun run = RunIn(*install_, "export-encrypt", {Arg(plain), Arg(small / "t.tvl")});
  // Counted while the file system is still mounted, because unmounting takes its files away. The
  // entries should be none: a target that was only partly written must not stay behind.
  const auto left = std::distance(fs::directory_iterator(small), fs::directory_iterator{});
  // Unmounted before the checks, so that no failed expectation can leave the mount in place.
  UnmountSmallFileSystem(small);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "    means: the target could not be written completely"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "  the disk holding " + Arg(small) + " is full (")) << run.err;
  // The source has 1 << 20 = 1048576 bytes, exactly 1 MiB, which the message rounds to "about 1.0
  // MiB". The free space in front of it is not pinned, since it depends on the file system.
  EXPECT_TRUE(Contains(run.err, " free, about 1.0 MiB needed)\n")) << run.err;
  EXPECT_FALSE(Contains(run.err, "Sym_Encrypt[0]")) << run.err;
  EXPECT_EQ(left, 0);
}

// What an ordinary user may not write is named: a target's folder, an existing target
// (with --force), and the output library's file, without which a failure has no lines.
TEST_F(CliTest, AsAnOrdinaryUserWhatCannotBeWrittenIsNamed) {
  if (!OrdinaryUserDiffers()) {
    GTEST_SKIP() << "this process has no other user to run as (not root, or Windows)";
  }
  // Folders the ordinary user may read and search; only "runs" and "open" take new files.
  const fs::path runs = scratch_ / "runs", open = scratch_ / "open", closed = scratch_ / "closed";
  for (const fs::path& folder : {runs, open, closed}) fs::create_directories(folder);
  // The permissions are set after the folders are made, because the process's umask narrows what
  // create_directories gives but does not affect this call. perms::all lets others write; 0755 on
  // the closed folder lets them read and search only.
  fs::permissions(runs, fs::perms::all);
  fs::permissions(open, fs::perms::all);
  fs::permissions(closed, fs::perms(0755));
  const fs::path plain = Plain("plain.bin", 100, 14);
  fs::permissions(plain, fs::perms(0644));
  // Mode 0644 lets the ordinary user read this file but not write it, although the folder around
  // it takes new files. The refusal thus has to come from the file itself and not from its folder.
  WriteFile(open / "kept.tvl", "an older file");
  fs::permissions(open / "kept.tvl", fs::perms(0644));
  // The installation's log file is the test's own user's, as under Program Files.
  if (!fs::exists(install_->LogFile())) WriteFile(install_->LogFile(), "");
  // The file has to exist and belong to the test's own user, so that appending to it fails for the
  // ordinary user. The third case depends on this: the library has a reason to log and nowhere to
  // write it.
  fs::permissions(install_->LogFile(), fs::perms(0644));
  const std::string log = Arg(install_->LogFile());

  // The first two cases are refused before the call and so end in "not started"; the third is
  // called and fails, so its text explains why no log line follows. Standard error is compared
  // whole.
  const struct {
    const char* what;
    std::vector<std::string> args;  // after --install DIR
    int status;
    std::string err;  // the whole of standard error
  } cases[] = {
      {"a folder the user may not write in", {"export-encrypt", Arg(plain), Arg(closed / "t.tvl")},
       1,
       "tavelin export-encrypt: " + Arg(plain) + ": result 1: its target's folder " + Arg(closed) +
           " exists, but you may not write in it; not started\n"},
      {"a file the user may not write",
       {"export-encrypt", "--force", Arg(plain), Arg(open / "kept.tvl")}, 1,
       "tavelin export-encrypt: " + Arg(plain) + ": result 1: its target " +
           Arg(open / "kept.tvl") + " exists, but you may not write it (it is read-only to "
           "you); not started\n"},
      // The system logs that the file is no container, but the line cannot be appended.
      {"a log file the user may not write", {"export-decrypt", Arg(plain), Arg(open / "t")}, 3,
       "tavelin export-decrypt: result 3: the source is not a protected container\n"
       "  no reason was logged: the development output library writes its lines to " + log +
           ", which this user may not write (YAROUTPUT_LOG names another file)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built by hand instead of through RunIn, which hands the scratch folder to RunProgram. The
    // ordinary user may create files in "runs", so that folder is passed instead.
    std::vector<std::string> args = {"--install", Arg(install_->Folder())};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // What comes back from here is the status alone. Standard error therefore travels through a
    // file in "runs", which the test reads once it is its own user again. Each case overwrites the
    // file of the case before.
    const int status = RunAsOrdinaryUser([&] {
      const ProgramRun run = RunProgram(HostProgram(), args, runs);
      WriteFile(runs / "err", run.err);
      return run.status;
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ReadFile(runs / "err"), c.err);
  }
  // --force was given for this file and the content is still the old one: a refusal must not have
  // emptied or removed it first. The two folder listings show that no other target was started
  // either.
  EXPECT_EQ(ReadFile(open / "kept.tvl"), "an older file");
  EXPECT_EQ(NamesOf(open), (std::set<std::string>{"kept.tvl"}));
  EXPECT_EQ(NamesOf(closed), std::set<std::string>{});
}

TEST_F(CliTest, ABatchRefusesEachSourceTheSystemWouldAndRunsTheRest) {
  const fs::path plain = Plain("plain.bin", 2000, 7);
  const fs::path exported = scratch_ / "export.tvl", imported = scratch_ / "import.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, exported), RESULT_OK);
  ASSERT_EQ(install_->Call(Operation::kImportEncrypt, plain, imported), RESULT_OK);
  fs::create_directories(scratch_ / "folder");
  const std::string missing = Arg(scratch_ / "missing.tvl"), folder = Arg(scratch_ / "folder");
  // Without the pipe there are six sources. The missing file, the folder, "-" and the plain file
  // give result 3, the version-1 container gives 1, and the version-2 container opens: 1 written,
  // 1 failed, 4 not protected. The pipe adds one more result 3, hence 7 and 5 below. The exit
  // status is 1, since a failure outranks "not protected".
  std::vector<std::string> args = {"--out-dir", Arg(scratch_ / "out"), "-j", "1", missing,
                                   folder, "-", Arg(imported), Arg(plain), Arg(exported)};
  // A FIFO without a writer, where one can be made: refused without waiting on it.
  const bool fifo = MakeFifo(scratch_ / "fifo");
  if (fifo) args.push_back(Arg(scratch_ / "fifo"));
  const ProgramRun run = RunIn(*install_, "export-decrypt", args);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.out, fifo ? "7 files: 1 written, 1 failed, 0 already protected, 5 not protected"
                                     : "6 files: 1 written, 1 failed, 0 already protected, 4 not protected"))
      << run.out;
  const std::vector<std::string> lines = Lines(run.err);
  if (fifo) {
    // In a batch each failure stands on a line of its own that names the source. The line is
    // looked up among all lines, so the test does not fix where in the output it appears.
    const std::string line = "tavelin export-decrypt: " + Arg(scratch_ / "fifo") +
                             ": result 3: it is a pipe, not a file; not started";
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << run.err;
  }
  // A braced list in a range-for needs one element type. The rows built with + are std::string
  // already; the two that are pure literals are wrapped to match.
  for (const std::string& line :
       {"tavelin export-decrypt: " + missing + ": result 3: it does not exist; not started",
        "tavelin export-decrypt: " + folder + ": result 3: it is a folder, not a file; not started",
        std::string("tavelin export-decrypt: -: result 3: standard input is not supported as a "
                    "source: name a file (./- for a file called -); not started"),
        "tavelin export-decrypt: " + Arg(imported) + ": result 1: it is a version-1 container "
        "(made by import-encrypt): open it with import-decrypt; not started",
        // The plain file reaches the system, which logs its line.
        "tavelin export-decrypt: " + Arg(plain) + ": result 3: the source is not a protected container",
        std::string("    means: the source is not a container (result 3)")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.err;
  }
  // Of the refused sources none reached the system, so the plain file accounts for the single log
  // line.
  EXPECT_EQ(ShownLogLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(ReadFile(scratch_ / "out" / "export"), ReadFile(plain));
  EXPECT_FALSE(fs::exists(scratch_ / "out" / "import"));
}

// ---- After the call: what each log line means ----------------------------------------------

// A log line as the program showed it, with the lines it put under it.
struct Shown {
  // The message of a raw log line, cut by MessageOf, without its time, level, module and source
  // position.
  std::string message;
  std::string meaning;  // after "    means: "
  std::string number;   // after "    n = "
};

// Walks the lines once and attaches each "means" or "n" line to the log line last seen. Lines
// before the first log line, such as the failure line, are ignored. The cuts at 7, 11 and 8 are
// the lengths of the three prefixes, spaces included. A log line without explanations keeps empty
// fields.
std::vector<Shown> ShownWithMeanings(const std::string& err) {
  std::vector<Shown> shown;
  for (const std::string& line : Lines(err)) {
    if (line.rfind("  log: ", 0) == 0) {
      shown.push_back({MessageOf(line.substr(7)), "", ""});
    } else if (!shown.empty() && line.rfind("    means: ", 0) == 0) {
      shown.back().meaning = line.substr(11);
    } else if (!shown.empty() && line.rfind("    n = ", 0) == 0) {
      shown.back().number = line.substr(8);
    }
  }
  return shown;
}

TEST_F(CliTest, AFailingCallsLinesAreShownWithTheirMeaningsAndWhatTheirNumbersAre) {
  const fs::path plain = Plain("plain.bin", 3000, 8);
  const fs::path exported = scratch_ / "export.tvl", imported = scratch_ / "import.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, exported), RESULT_OK);
  ASSERT_EQ(install_->Call(Operation::kImportEncrypt, plain, imported), RESULT_OK);
  std::string bytes = ReadFile(imported);
  bytes.back() ^= 0x01;
  WriteFile(scratch_ / "damaged.tvl", bytes);
  const fs::path cer = install_->Folder() / "cer";
  const fs::path keyContainer = cer / "yar.vkd";
  const fs::path pinSetting = cer / platform::ProtectedSecretFileName("pin");

  // The number "system" in the last row is a marker, not an expected text: it sends the case to
  // the second half of the loop, where the code is read from the message itself. An empty number
  // means that no "n" line may appear.
  const struct {
    const char* what;
    const char* command;
    fs::path source;
    const char* change;  // to the installation for this call: "", "no key container", "PIN"
    int status;
    Shown expected;  // the one line the call logs; for a system error its message up to "["
  } cases[] = {
      {"a plain file", "export-decrypt", plain, "", 3,
       {"DataDecrypt_Export 文件不是加密文件", "the source is not a container (result 3)", ""}},
      {"a damaged container", "import-decrypt", scratch_ / "damaged.tvl", "", 1,
       {"DataDecrypt_Import 文件内容错误",
        "wrong magic or checksum, a range outside the file, a slot other than 0 or 1, or no "
        "public-key file for the signer's slot",
        ""}},
      {"a key device code", "export-decrypt", exported, "no key container", 1,
       {"KeyDe[7]",
        "the key device refused to open the container, take the PIN, decrypt or sign (its code n)",
        "7: the development key device's IPK_ERR_FILE_MISSING (a key file can't be opened)"}},
      {"a system error", "export-decrypt", exported, "PIN", 1,
       {"KeyDe - PIN设置读取失败[", "the PIN setting could not be read or unprotected (system error n)",
        "system"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string change = c.change;
    // Moved out of the installation rather than deleted, so the same file can be put back after
    // the run.
    if (change == "no key container") fs::rename(keyContainer, scratch_ / "moved.vkd");
    if (change == "PIN") {
      // There, but not to be read: on Windows no protected data, elsewhere a symbolic link,
      // which the system never follows.
      fs::rename(pinSetting, scratch_ / "moved-pin");
      if (platform::kWindows) {
        WriteFile(pinSetting, "not protected data");
      } else {
        // The link leads to the real setting, moved aside just before. If the library followed it,
        // the PIN would be read and the call would succeed, so the failure shows that links are
        // refused and not merely that a file is absent.
        fs::create_symlink(scratch_ / "moved-pin", pinSetting);
      }
    }
    const ProgramRun run = RunIn(*install_, c.command, {Arg(c.source), Arg(scratch_ / "target")});
    // The installation is repaired right after the run and before the checks. An ASSERT below ends
    // the test at once, and the next cases and the last line of the test need the installation
    // whole.
    if (change == "no key container") fs::rename(scratch_ / "moved.vkd", keyContainer);
    if (change == "PIN") {
      fs::remove(pinSetting);
      fs::rename(scratch_ / "moved-pin", pinSetting);
    }

    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<Shown> shown = ShownWithMeanings(run.err);
    // The test reads the first element below, so the count is asserted: a failing call here logs
    // exactly one line.
    ASSERT_EQ(shown.size(), 1u) << run.err;
    EXPECT_EQ(shown[0].meaning, c.expected.meaning) << run.err;
    if (c.expected.number != "system") {
      EXPECT_EQ(shown[0].message, c.expected.message);
      EXPECT_EQ(shown[0].number, c.expected.number) << run.err;
      continue;
    }
    // The code is the one the system recorded; its words are the operating system's.
    const std::string& message = shown[0].message;
    // The message must start with the expected text up to "[" and end in "]". The prefix is tested
    // first, so back() is not reached for an empty message.
    ASSERT_TRUE(message.rfind(c.expected.message, 0) == 0 && message.back() == ']') << message;
    // Cuts out what stands between the brackets: the length without the prefix and without the
    // closing bracket. With "...[13]" the result is "13".
    const std::string code =
        message.substr(c.expected.message.size(), message.size() - c.expected.message.size() - 1);
    // The words for a code differ between operating systems, so they are asked for here in the
    // same way on each platform and not written into the table. stoul throws if the brackets hold
    // no number, which fails the test too.
    const std::string words = platform::ErrorText(static_cast<uint32_t>(std::stoul(code)));
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(shown[0].number, code + ": " + words) << run.err;
  }
  // The installation works again as it did.
  EXPECT_EQ(RunIn(*install_, "export-decrypt", {Arg(exported), Arg(scratch_ / "back")}).status, 0);
}

#ifndef _WIN32
// A name that is not UTF-8 would reach the system with U+FFFD in place of each bad byte: a
// source it names does not exist, and a target would be written under another name. Windows
// takes its command line as UTF-16, where no such word can arise.
TEST_F(CliTest, ANameThatIsNotUtf8IsAUsageError) {
  const fs::path plain = Plain("plain.bin", 100, 15);
  // The bad byte stands in the argument as it is, while the expected message holds the four
  // characters \xFF. The program must show the byte as text, so that its message is itself valid
  // UTF-8.
  const std::string bad = Arg(scratch_) + "/tgt\xFF.tvl";
  const std::string shown = Arg(scratch_) + "/tgt\\xFF.tvl";
  // The source is really there under its bad name, so the usage error cannot be confused with a
  // missing file.
  WriteFile(PathFromUtf8(Arg(scratch_) + "/src\xFE.txt"), "a report");
  // The three cases put the bad name in each place a path can be given: target, source and output
  // folder. In the last one there are two bad bytes in a row, and each gets its own escape.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string name;  // as the message shows it
  } cases[] = {
      {"a target", {"export-encrypt", Arg(plain), bad}, shown},
      {"a source that exists", {"export-encrypt", Arg(scratch_) + "/src\xFE.txt", Arg(scratch_ / "t")},
       Arg(scratch_) + "/src\\xFE.txt"},
      {"an output folder", {"export-encrypt", "--out-dir", Arg(scratch_) + "/\xC0\xAF", Arg(plain)},
       Arg(scratch_) + "/\\xC0\\xAF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first element is the command, the rest its operands. The braces hold two iterators,
    // which do not convert to strings, so the vector is built from the range and not from a list
    // of two elements.
    const ProgramRun run = RunIn(*install_, c.args[0], {c.args.begin() + 1, c.args.end()});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, "tavelin: the name " + c.name +
                           " is not valid UTF-8, so the system would take it for another name; "
                           "rename it; see tavelin export-encrypt --help\n");
  }
  // EF BF BD is U+FFFD in UTF-8, the replacement character. No file may exist under the target's
  // name with that character in place of the bad byte.
  EXPECT_EQ(NamesOf(scratch_).count("tgt\xEF\xBF\xBD.tvl"), 0u);
  EXPECT_FALSE(fs::exists(scratch_ / "t"));
}
#endif

// -- ends the options: a file whose name starts with - is an operand after it.
TEST_F(CliTest, DoubleDashEndsTheOptions) {
  // The operands must begin with "-" to test anything, so they have to be relative, and the
  // program has to be started with the scratch folder as its current folder. The program's and the
  // installation's paths are made absolute first, because a relative one would lead elsewhere
  // after the change.
  const fs::path here = fs::current_path(), program = fs::absolute(HostProgram());
  const std::string install = Arg(fs::absolute(install_->Folder()));
  WriteFile(scratch_ / "-x.txt", "a file called -x.txt");
  fs::current_path(scratch_);
  const ProgramRun sealed = RunProgram(
      program, {"--install", install, "export-encrypt", "--", "-x.txt", "-x.tvl"}, scratch_);
  // --force stands before "--" and still counts as an option, while the names behind it are taken
  // as operands although they begin with a dash.
  const ProgramRun opened = RunProgram(
      program, {"--install", install, "export-decrypt", "--force", "--", "-x.tvl", "-x.back"},
      scratch_);
  // The current folder belongs to the whole process, so it is put back before the checks, for this
  // test's own later paths and for the tests that follow.
  fs::current_path(here);
  EXPECT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(ReadFile(scratch_ / "-x.back"), "a file called -x.txt");
}

// ---- Usage errors and finding the installation -----------------------------------------------

TEST_F(CliTest, UsageErrorsExitWith64InOneLineAndTouchNothing) {
  const fs::path plain = Plain("plain.bin", 100, 4);
  const std::string p = Arg(plain), t = Arg(scratch_ / "target");
  const std::string install = Arg(install_->Folder());
  // Each row names the help its error must point to. A word that is a known command leads to that
  // command's help, even when the faulty option stands before it, as with "--foo export-encrypt";
  // with no known command it is the program's help.
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* line;  // the whole line, or its start up to "; see"
    const char* help;  // the help it names
  } cases[] = {
      {"no command", {}, "tavelin: no command given", "tavelin --help"},
      {"an unknown command", {"seal", p, t}, "tavelin: no such command: seal", "tavelin --help"},
      {"a source without a target", {"--install", install, "export-encrypt", p},
       "tavelin: export-encrypt takes a source and a target", "tavelin export-encrypt --help"},
      {"three paths", {"--install", install, "export-encrypt", p, t, t},
       "tavelin: export-encrypt takes a source and a target", "tavelin export-encrypt --help"},
      {"-j without --out-dir", {"--install", install, "export-encrypt", "-j", "2", p, t},
       "tavelin: -j goes with --out-dir", "tavelin export-encrypt --help"},
      {"-j 0", {"--install", install, "export-encrypt", "--out-dir", t, "-j", "0", p},
       "tavelin: -j needs a whole number from 1 to 9999, not '0'", "tavelin export-encrypt --help"},
      {"-j not a number", {"--install", install, "export-encrypt", "--out-dir", t, "-j", "x", p},
       "tavelin: -j needs a whole number from 1 to 9999, not 'x'", "tavelin export-encrypt --help"},
      {"--out-dir without sources", {"--install", install, "export-encrypt", "--out-dir", t},
       "tavelin: --out-dir needs at least one source", "tavelin export-encrypt --help"},
      {"--json on an operation", {"--install", install, "export-encrypt", "--json", p, t},
       "tavelin: --json belongs to inspect", "tavelin export-encrypt --help"},
      {"an unknown option", {"--install", install, "export-encrypt", "--fast", p, t},
       "tavelin: unknown option --fast", "tavelin export-encrypt --help"},
      {"an unknown option before the command", {"--foo", "export-encrypt", p, t},
       "tavelin: unknown option --foo", "tavelin export-encrypt --help"},
      {"an unknown option alone", {"--foo"}, "tavelin: unknown option --foo", "tavelin --help"},
      {"an option without its value", {"export-encrypt", p, t, "--install"},
       "tavelin: --install needs a value", "tavelin export-encrypt --help"},
      {"an option given twice, before and after the command",
       {"--install", install, "export-encrypt", "--install", install, p, t},
       "tavelin: --install is given twice", "tavelin export-encrypt --help"},
      {"a switch given a value", {"inspect", "--json=yes", p},
       "tavelin: --json takes no value", "tavelin inspect --help"},
      {"--version with a command", {"export-encrypt", "--version", p, t},
       "tavelin: --version stands alone", "tavelin export-encrypt --help"},
      {"the target is the source", {"--install", install, "export-encrypt", p, p},
       "tavelin: the target is the source; it would be replaced", "tavelin export-encrypt --help"},
      {"inspect with two files", {"inspect", p, p}, "tavelin: inspect takes one file",
       "tavelin inspect --help"},
      {"--json on fingerprint", {"fingerprint", "--json", p},
       "tavelin: fingerprint takes no options but --install and --help",
       "tavelin fingerprint --help"},
      {"--force on inspect", {"inspect", "--force", p},
       "tavelin: --out-dir, -j, --force and --progress belong to the operations",
       "tavelin inspect --help"},
      {"help for no such command", {"help", "seal"}, "tavelin: no such command: seal",
       "tavelin --help"},
      {"help for two commands", {"help", "inspect", "fingerprint"},
       "tavelin: help takes one command", "tavelin --help"},
      {"--out-dir -", {"--install", install, "export-encrypt", "--out-dir", "-", p},
       "tavelin: --out-dir - would be standard output, which is not supported: name a folder "
       "(./- for a folder called -)",
       "tavelin export-encrypt --help"},
      // A word that looks like a file gets the hint how to name it.
      {"a file name that starts with -", {"--install", install, "export-encrypt", "-x.txt", t},
       "tavelin: unknown option -x.txt (for a file of that name write ./-x.txt, or put -- "
       "before it)",
       "tavelin export-encrypt --help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Run and not RunIn: several rows test where --install stands, that it is repeated, or that it
    // lacks its value. Some rows name no installation at all and must still give 64, so usage is
    // judged before an installation is required.
    const ProgramRun run = Run(c.args);
    EXPECT_EQ(run.status, 64) << run.err;
    // One line: what is wrong, then the help to read.
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // The table holds the start of the line only. The end is compared separately, so text between
    // the two, if there is any, is not pinned.
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << run.err;
    const std::string see = std::string("; see ") + c.help;
    // Without this assertion a line shorter than the expected ending would make the unsigned
    // subtraction below wrap round, and substr would throw instead of reporting the line.
    ASSERT_GE(lines[0].size(), see.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - see.size()), see) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // "target" serves both as a target file and as an output folder in the rows, so its absence
  // covers both. The source is compared with its generated content, above all for the row where it
  // is its own target.
  EXPECT_FALSE(fs::exists(scratch_ / "target"));
  EXPECT_EQ(ReadFile(plain), RandomContent(100, 4));
}

TEST_F(CliTest, AProgramFindsItsInstallationWithoutBeingTold) {
  const fs::path plain = Plain("plain.bin", 500, 5);
  // The program beside the system library finds it without being told.
  fs::copy_file(HostProgram(), install_->Folder() / HostProgram().filename());
  ProgramRun run = RunProgram(install_->Folder() / HostProgram().filename(),
                              {"export-encrypt", Arg(plain), Arg(scratch_ / "own.tvl")}, scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(scratch_ / "own.tvl"));

  // Alone in a folder, it takes TAVELIN_HOME.
  const fs::path lonely = MakeScratchFolder("cli-lonely");
  const fs::path program = lonely / HostProgram().filename();
  fs::copy_file(HostProgram(), program);
  // Here the program's own folder holds nothing but the program, so success can come from the
  // variable alone. The container sealed in the first step is opened, which needs the same
  // installation's keys.
  SetProcessVariableToPath("TAVELIN_HOME", install_->Folder());
  run = RunProgram(program, {"export-decrypt", Arg(scratch_ / "own.tvl"), Arg(scratch_ / "home.bin")},
                   scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(scratch_ / "home.bin"), ReadFile(plain));

  // With neither, it says where it looked and how to name one.
  SetProcessVariable("TAVELIN_HOME", nullptr);
  run = RunProgram(program, {"export-encrypt", Arg(plain), Arg(scratch_ / "none.tvl")}, scratch_);
  EXPECT_EQ(run.status, 69);
  EXPECT_TRUE(Contains(run.err, "TAVELIN_HOME")) << run.err;
  EXPECT_TRUE(Contains(run.err, "--install")) << run.err;
  // A TAVELIN_HOME without the system library is named as such.
  SetProcessVariableToPath("TAVELIN_HOME", lonely);
  run = RunProgram(program, {"export-encrypt", Arg(plain), Arg(scratch_ / "none.tvl")}, scratch_);
  EXPECT_EQ(run.status, 69);
  EXPECT_TRUE(Contains(run.err, Arg(lonely))) << run.err;
  // --install wins over both, and a folder without the library is refused.
  run = RunProgram(program, {"--install", Arg(scratch_), "export-encrypt", Arg(plain),
                             Arg(scratch_ / "none.tvl")}, scratch_);
  // TAVELIN_HOME still names another folder at this point; the error names the scratch folder,
  // which was given with --install.
  EXPECT_EQ(run.status, 69);
  EXPECT_TRUE(Contains(run.err, Arg(scratch_))) << run.err;
  EXPECT_FALSE(fs::exists(scratch_ / "none.tvl"));
}

// The installation a run of inspect --json reports, or empty when it found none.
fs::path InspectedInstallation(const ProgramRun& run) {
  // Reads the report from standard output. When no installation was found the path is empty, which
  // SameFolder treats as equal to nothing, so the caller's check fails instead of comparing two
  // blanks.
  const Json report = ParseJson(run.out);
  return report["installation"]["found"].boolean
             ? PathFromUtf8(report["installation"]["folder"].text)
             : fs::path();
}

// Compares the folders themselves and not their spelling, so a symbolic link or another form of
// the same path still matches. With the error_code overload a folder that does not exist gives
// false instead of an exception.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return !a.empty() && !b.empty() && fs::equivalent(a, b, error);
}

TEST_F(CliTest, TheInstallationIsInstallElseTavelinHomeElseTheProgramsFolder) {
  const fs::path plain = Plain("plain.bin", 700, 6);
  const fs::path sealed = scratch_ / "sealed.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, sealed), RESULT_OK);
  // Three installations take part, one for each way of being found: the fixture's is named by
  // --install, "home" by the variable, and "own" holds the program. As all three would do, the
  // reported folder shows which way took precedence.
  std::unique_ptr<Installation> own = ProvisionedInstallation("cli-own");
  std::unique_ptr<Installation> home = ProvisionedInstallation("cli-home");
  const fs::path program = own->Folder() / HostProgram().filename();
  fs::copy_file(HostProgram(), program);
  // The options given by the caller stand before the command, and inspect with --json makes the
  // program tell which folder it chose. The check inside is an EXPECT, since an ASSERT cannot be
  // used in a lambda that returns a value.
  auto inspected = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"inspect", "--json", Arg(sealed)});
    const ProgramRun run = RunProgram(program, args, scratch_);
    EXPECT_EQ(run.status, 0) << run.err;
    return InspectedInstallation(run);
  };

  SetProcessVariableToPath("TAVELIN_HOME", home->Folder());
  // The first of three steps, each taking away the winner of the one before: with all three
  // available --install wins, then TAVELIN_HOME, then the folder of the program.
  EXPECT_TRUE(SameFolder(inspected({"--install", Arg(install_->Folder())}), install_->Folder()));
  EXPECT_TRUE(SameFolder(inspected({}), home->Folder()));
  SetProcessVariable("TAVELIN_HOME", nullptr);
  EXPECT_TRUE(SameFolder(inspected({}), own->Folder()));

  // A folder without cer/cer.ini does not count: TAVELIN_HOME gives way to the program's
  // folder, and a build folder, which holds the system library alone, to TAVELIN_HOME.
  fs::rename(home->Folder() / "cer" / "cer.ini", home->Folder() / "cer" / "cer.ini.away");
  SetProcessVariableToPath("TAVELIN_HOME", home->Folder());
  EXPECT_TRUE(SameFolder(inspected({}), own->Folder()));
  fs::rename(home->Folder() / "cer" / "cer.ini.away", home->Folder() / "cer" / "cer.ini");
  // States what the next run depends on: the build's folder holds the system library. Without it,
  // the folder would be passed over for a different reason than the one tested.
  ASSERT_TRUE(fs::exists(HostProgram().parent_path() / TAVELIN_LIBRARY_FILE));
  ProgramRun run = RunProgram(HostProgram(), {"inspect", "--json", Arg(sealed)}, scratch_);
  EXPECT_TRUE(SameFolder(InspectedInstallation(run), home->Folder())) << run.out;
  // The operations look up the same way: the build's program opens what home sealed.
  ASSERT_EQ(home->Call(Operation::kExportEncrypt, plain, scratch_ / "home.tvl"), RESULT_OK);
  run = RunProgram(HostProgram(), {"export-decrypt", Arg(scratch_ / "home.tvl"),
                                   Arg(scratch_ / "home.back")}, scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(scratch_ / "home.back"), ReadFile(plain));
}

TEST_F(CliTest, WithoutAnInstallationTheErrorNamesEachFolderTried) {
  const fs::path plain = Plain("plain.bin", 300, 7);
  const std::string library = TAVELIN_LIBRARY_FILE;
  const fs::path lonely = MakeScratchFolder("cli-lonely-tried");
  const fs::path program = lonely / HostProgram().filename();
  fs::copy_file(HostProgram(), program);
  // A folder with the system library but without cer/cer.ini, as a build folder is.
  const fs::path libraryOnly = MakeScratchFolder("cli-library-only");
  fs::copy_file(install_->Folder() / library, libraryOnly / library);
  // The first line of the error without its ending. When --install was not given, "; name one with
  // --install DIR" follows; when it was, the line ends here, since that advice would be of no use.
  const std::string first = "tavelin export-encrypt: no installation: a folder counts when it holds " +
                            library + " and cer/cer.ini";
  const std::string programsLine = "  this program's folder ";
  const std::string programLacks = " holds no " + library + " and no cer/cer.ini";
  // The program's folder as the line names it, checked to be the program's folder.
  auto namesTheProgramsFolder = [&](const std::string& line) {
    // The program may spell its own folder differently from the test, so the line is not compared
    // whole. The fixed start and end are checked, and what stands between them is compared as a
    // folder. The length test comes first to keep the subtraction for the ending from wrapping and
    // the two parts from overlapping.
    if (line.rfind(programsLine, 0) != 0 || line.size() < programsLine.size() + programLacks.size() ||
        line.substr(line.size() - programLacks.size()) != programLacks) {
      return false;
    }
    const std::string folder = line.substr(
        programsLine.size(), line.size() - programsLine.size() - programLacks.size());
    return SameFolder(PathFromUtf8(folder), lonely);
  };
  auto seal = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"export-encrypt", Arg(plain), Arg(scratch_ / "t.tvl")});
    return RunProgram(program, args, scratch_);
  };

  SetProcessVariableToPath("TAVELIN_HOME", libraryOnly);
  ProgramRun run = seal({});
  EXPECT_EQ(run.status, 69);
  std::vector<std::string> lines = Lines(run.err);
  // Three lines: the heading, then TAVELIN_HOME, then the program's folder, in the order in which
  // they are tried. The assertion protects the index accesses below.
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[0], first + "; name one with --install DIR");
  EXPECT_EQ(lines[1], "  TAVELIN_HOME names " + Arg(libraryOnly) + ", which holds no cer/cer.ini");
  EXPECT_TRUE(namesTheProgramsFolder(lines[2])) << lines[2];

  SetProcessVariable("TAVELIN_HOME", nullptr);
  run = seal({});
  EXPECT_EQ(run.status, 69);
  lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[1], "  TAVELIN_HOME is not set");
  EXPECT_TRUE(namesTheProgramsFolder(lines[2])) << lines[2];

  // The folder --install names is the only one tried, even beside a TAVELIN_HOME that counts.
  SetProcessVariableToPath("TAVELIN_HOME", install_->Folder());
  run = seal({"--install", Arg(libraryOnly)});
  EXPECT_EQ(run.status, 69);
  lines = Lines(run.err);
  // One folder tried, so one line below the heading. TAVELIN_HOME names the fixture's complete
  // installation here, and had it been used the command would have succeeded.
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "  --install names " + Arg(libraryOnly) + ", which holds no cer/cer.ini");
  // This folder holds the program alone, so both parts are reported missing, while the one before
  // lacked cer/cer.ini only.
  run = seal({"--install", Arg(lonely)});
  lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[1], "  --install names " + Arg(lonely) + ", which holds no " + library +
                          " and no cer/cer.ini");
  // A folder that is not there is named as missing, not as one that lacks the library.
  run = seal({"--install", Arg(scratch_ / "nowhere")});
  EXPECT_EQ(run.status, 69);
  lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[1], "  --install names " + Arg(scratch_ / "nowhere") + ", which does not exist");
  EXPECT_FALSE(fs::exists(scratch_ / "t.tvl"));
}

// A system library that does not load is named with the loader's own words, which say what
// is wrong with it (here: it is no library at all).
TEST_F(CliTest, ALibraryThatDoesNotLoadIsNamedInTheLoadersWords) {
  const fs::path broken = MakeScratchFolder("cli-broken");
  fs::create_directories(broken / "cer");
  // With cer.ini and a file under the library's name the folder counts as an installation. The
  // lookup therefore succeeds, and the failure comes later, when the library is loaded.
  fs::copy_file(install_->Folder() / "cer" / "cer.ini", broken / "cer" / "cer.ini");
  const std::string library = TAVELIN_LIBRARY_FILE;
  WriteFile(broken / library, "not a library");
  const ProgramRun run = Run({"--install", Arg(broken), "export-encrypt",
                              Arg(Plain("plain.bin", 10, 16)), Arg(scratch_ / "t.tvl")});
  EXPECT_EQ(run.status, 69);
  const std::string start =
      "tavelin export-encrypt: the system library " + Arg(broken / library) + " did not load: ";
  // Asserted, because the next line cuts the text at the length of this start to reach the
  // loader's own words.
  ASSERT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  // Words, not a bare number: dlerror names the file and its fault; Windows its message.
  const std::string words = run.err.substr(start.size());
  EXPECT_FALSE(Contains(words, "system error 0")) << run.err;
  EXPECT_GT(words.find(" (the key device library must stand beside it)"), 5u) << run.err;
}

// ---- Existing targets ------------------------------------------------------------------

TEST_F(CliTest, AnExistingTargetIsReplacedOnlyWithForce) {
  const fs::path plain = Plain("plain.bin", 2000, 8);
  const fs::path sealed = scratch_ / "sealed.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, sealed), RESULT_OK);
  const struct {
    const char* command;
    fs::path source;
  } cases[] = {{"export-encrypt", plain}, {"export-decrypt", sealed}};
  // Each command is run twice against the same older file: first without --force, where the file
  // must keep its content, then with it. The exit status 73 is the program's own and not a result
  // of the system.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const fs::path target = scratch_ / (std::string(c.command) + ".target");
    WriteFile(target, "an older file");
    ProgramRun run = RunIn(*install_, c.command, {Arg(c.source), Arg(target)});
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(run.err, std::string("tavelin ") + c.command + ": the target " + Arg(target) +
                           " exists; give --force to replace it\n");
    // Checked between the two runs, since after the second the old content is gone in any case.
    EXPECT_EQ(ReadFile(target), "an older file");

    run = RunIn(*install_, c.command, {"--force", Arg(c.source), Arg(target)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadFile(target), "an older file");
  }
  EXPECT_EQ(ReadFile(scratch_ / "export-decrypt.target"), ReadFile(plain));
}

TEST_F(CliTest, ABatchWritesNothingWhileAnyOfItsTargetsExists) {
  std::vector<std::string> sources;
  for (int i = 0; i < 3; ++i) sources.push_back(Arg(Plain("b" + std::to_string(i) + ".bin", 900, 90 + i)));
  const fs::path out = scratch_ / "out";
  fs::create_directories(out);
  WriteFile(out / "b1.bin.tvl", "an older file");
  // The same arguments are used for the three runs, so the difference in outcome comes from the
  // state of the folder and from --force alone.
  std::vector<std::string> args = {"--out-dir", Arg(out), "-j", "2"};
  args.insert(args.end(), sources.begin(), sources.end());

  ProgramRun run = RunIn(*install_, "export-encrypt", args);
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(run.err, "tavelin export-encrypt: the target " + Arg(out / "b1.bin.tvl") +
                         " exists; give --force to replace it\n");
  EXPECT_EQ(run.out, "");  // not started: no summary
  // b0 and b2 have free targets and are still not written: all targets are looked at before the
  // first source is sealed.
  EXPECT_EQ(NamesOf(out), (std::set<std::string>{"b1.bin.tvl"}));
  EXPECT_EQ(ReadFile(out / "b1.bin.tvl"), "an older file");

  // Each existing target gets its line; an output folder still to be made holds none.
  WriteFile(out / "b2.bin.tvl", "another older file");
  run = RunIn(*install_, "export-encrypt", args);
  EXPECT_EQ(run.status, 73);
  EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
  EXPECT_TRUE(Contains(run.err, Arg(out / "b2.bin.tvl"))) << run.err;
  EXPECT_EQ(NamesOf(out), (std::set<std::string>{"b1.bin.tvl", "b2.bin.tvl"}));

  // RunIn puts the command in front of this, so --force ends up behind the command and before
  // --out-dir.
  args.insert(args.begin(), "--force");
  run = RunIn(*install_, "export-encrypt", args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(NamesOf(out), (std::set<std::string>{"b0.bin.tvl", "b1.bin.tvl", "b2.bin.tvl"}));
  ASSERT_EQ(install_->Call(Operation::kExportDecrypt, out / "b1.bin.tvl", scratch_ / "b1.back"),
            RESULT_OK);
  // b1.bin was made with seed 90 + 1, so this is the content of the source whose target existed.
  // The older file was replaced and the result opens again.
  EXPECT_EQ(ReadFile(scratch_ / "b1.back"), RandomContent(900, 91));
}

// ---- Several sources ---------------------------------------------------------------------

TEST_F(CliTest, ABatchWritesEveryTargetAndExitsWithTheWorstResult) {
  std::vector<std::string> args = {"--out-dir", Arg(scratch_ / "sealed"), "-j", "3"};
  std::vector<fs::path> good;
  for (int i = 0; i < 6; ++i) {
    // The sizes run from 1000 to 201000 bytes and the seeds from 10 to 15. Unequal files make it
    // likely that three workers finish out of order, and a target swapped with another would show
    // in its content.
    good.push_back(Plain("file" + std::to_string(i) + ".bin", 1000 + 40000 * i, 10 + i));
    args.push_back(Arg(good.back()));
  }
  // The name does not end in .tvl: it is the content and not the name that makes the program count
  // this source as already protected.
  const fs::path container = scratch_ / "already.bin";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, good[0], container), RESULT_OK);
  const std::string containerBytes = ReadFile(container);
  args.push_back(Arg(container));
  args.push_back(Arg(scratch_ / "missing.bin"));

  const ProgramRun run = RunIn(*install_, "export-encrypt", args);
  EXPECT_EQ(run.status, 1);  // failed beats already protected
  EXPECT_TRUE(Contains(run.out, "8 files: 6 written, 1 failed, 1 already protected, 0 not protected"))
      << run.out;
  // Standard error is a file here: no progress line, only the two failures.
  EXPECT_FALSE(Contains(run.err, "\r"));
  EXPECT_TRUE(Contains(run.err, Arg(container) + ": result 2")) << run.err;
  EXPECT_TRUE(Contains(run.err, Arg(scratch_ / "missing.bin") + ": result 1")) << run.err;

  for (size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE(i);
    // The source must still hold its generated content. Only then does comparing the opened
    // container with the source below prove anything.
    EXPECT_EQ(ReadFile(good[i]), RandomContent(1000 + 40000 * i, 10 + static_cast<unsigned>(i)));
    const fs::path sealed = scratch_ / "sealed" / (good[i].filename().string() + ".tvl");
    const fs::path back = scratch_ / ("back" + std::to_string(i));
    ASSERT_EQ(install_->Call(Operation::kExportDecrypt, sealed, back), RESULT_OK);
    EXPECT_EQ(ReadFile(back), ReadFile(good[i]));
  }
  EXPECT_EQ(ReadFile(container), containerBytes);
  EXPECT_FALSE(fs::exists(scratch_ / "sealed" / "already.bin.tvl"));
}

TEST_F(CliTest, TheWorstResultOrdersFailedThenNotProtectedThenAlreadyProtected) {
  const fs::path plain = Plain("plain.bin", 2000, 20);
  const fs::path good = scratch_ / "good.tvl", damaged = scratch_ / "damaged.tvl";
  ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, good), RESULT_OK);
  std::string bytes = ReadFile(good);
  // The place is reached from the end of the fixed prefix, 12 bytes further on. The first bytes
  // stay intact, so the file is still taken for a version-2 container and fails with result 1 and
  // not with 3.
  bytes[format::kExportPrefixSize + 12] ^= 0x10;  // a byte of key block 0
  WriteFile(damaged, bytes);
  // From worst to least the order is 1, 3, 2, 0, which is not the order of the numbers. The last
  // two rows put the damaged container after and before the plain file, so a program that kept the
  // last or the first result would fail one of them.
  const struct {
    const char* command;
    std::vector<fs::path> sources;
    int status;
  } cases[] = {
      {"export-decrypt", {good}, 0},
      {"export-encrypt", {plain, good}, 2},
      {"export-decrypt", {good, plain}, 3},
      {"export-decrypt", {plain, damaged, good}, 1},
      {"export-decrypt", {damaged, plain}, 1},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(round);
    // Each round gets an output folder of its own. In a shared one the targets of an earlier round
    // would exist, and the batch would end with 73 before anything ran.
    std::vector<std::string> args = {"--out-dir", Arg(scratch_ / ("out" + std::to_string(round++)))};
    for (const fs::path& source : c.sources) args.push_back(Arg(source));
    EXPECT_EQ(RunIn(*install_, c.command, args).status, c.status);
  }
}

TEST_F(CliTest, BatchTargetsAreNamedAfterTheirSourcesAndNeverReplaceOne) {
  const fs::path plain = Plain("report.bin", 3000, 30);
  fs::create_directories(scratch_ / "in");
  // The three names cover the rule for decrypting: a.tvl becomes "a", b.TVL becomes "b" because
  // the ending is matched in either case, and c.bin, which has no such ending, becomes
  // "c.bin.out".
  for (const char* name : {"a.tvl", "b.TVL", "c.bin"}) {
    ASSERT_EQ(install_->Call(Operation::kExportEncrypt, plain, scratch_ / "in" / name), RESULT_OK);
  }
  ProgramRun run = RunIn(*install_, "export-decrypt",
                         {"--out-dir", Arg(scratch_ / "out"), Arg(scratch_ / "in" / "a.tvl"),
                          Arg(scratch_ / "in" / "b.TVL"), Arg(scratch_ / "in" / "c.bin")});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"a", "b", "c.bin.out"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(scratch_ / "out" / name), ReadFile(plain));
  }

  // Sealing into the sources' own folder: report.bin's target is report.bin.tvl, which is
  // another source, so it is not written; the other source gets its own target.
  const fs::path second = scratch_ / "report.bin.tvl";
  // The file exists and is the target of report.bin, yet the batch runs and ends with 1 instead of
  // 73: a target that is also a source is a failure of that one source, and --force is not the
  // remedy offered.
  WriteFile(second, "a plain file whose name ends in .tvl");
  run = RunIn(*install_, "export-encrypt", {"--out-dir", Arg(scratch_), "-j", "2", Arg(plain), Arg(second)});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, Arg(plain) + ": result 1")) << run.err;
  EXPECT_TRUE(Contains(run.err, "would replace a source")) << run.err;
  EXPECT_EQ(ReadFile(second), "a plain file whose name ends in .tvl");
  // Derived from the second source, report.bin.tvl, by adding ".tvl" once more. It shows that the
  // refused source did not hold up the other.
  EXPECT_TRUE(fs::exists(scratch_ / "report.bin.tvl.tvl"));

  // Two sources of one name in different folders: the first claims the target.
  fs::create_directories(scratch_ / "x");
  fs::create_directories(scratch_ / "y");
  // Different contents under one name, so the opened container tells which of the two sources was
  // written.
  WriteFile(scratch_ / "x" / "same.bin", "from x");
  WriteFile(scratch_ / "y" / "same.bin", "from y");
  // Both sources lead to z/same.bin.tvl. With two workers the outcome must still follow the order
  // of the arguments and not which worker is faster.
  run = RunIn(*install_, "export-encrypt",
              {"--out-dir", Arg(scratch_ / "z"), "-j", "2", Arg(scratch_ / "x" / "same.bin"),
               Arg(scratch_ / "y" / "same.bin")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, Arg(scratch_ / "y" / "same.bin") + ": result 1")) << run.err;
  ASSERT_EQ(install_->Call(Operation::kExportDecrypt, scratch_ / "z" / "same.bin.tvl",
                           scratch_ / "z-back"), RESULT_OK);
  EXPECT_EQ(ReadFile(scratch_ / "z-back"), "from x");
}

TEST_F(CliTest, OneWorkerShowsEachFailuresOwnLogLines) {
  const fs::path a = Plain("a.bin", 100, 40), b = Plain("b.bin", 100, 41);
  const size_t logSize = ReadFile(install_->LogFile()).size();
  const ProgramRun run =
      RunIn(*install_, "import-decrypt", {"--out-dir", Arg(scratch_ / "out"), "-j", "1", Arg(a), Arg(b)});
  EXPECT_EQ(run.status, 3);
  const std::vector<std::string> shown = ShownLogLines(run.err);
  // The shown lines must equal the file's new lines in order, so no line is left out, repeated
  // under the other source or attributed twice. With one worker the calls follow one another, and
  // so do their lines.
  EXPECT_EQ(shown, LogSince(logSize));
  ASSERT_EQ(shown.size(), 2u) << run.err;
  for (const std::string& line : shown) {
    EXPECT_EQ(MessageOf(line), "DataDecrypt_Import 文件不是加密文件");
  }
  EXPECT_TRUE(Contains(run.out, "2 files: 0 written, 0 failed, 0 already protected, 2 not protected"))
      << run.out;
}

// A folder where a batch's target would go is refused with result 1 (no --force could help,
// so it is no existing target), and one file and one byte are counted as such.
TEST_F(CliTest, ABatchRefusesAFolderInATargetsPlaceAndCountsInTheSingular) {
  const fs::path plain = Plain("one.bin", 1, 17);
  // Creates the output folder too, with a folder exactly where the target of one.bin would go.
  fs::create_directories(scratch_ / "out" / "one.bin.tvl");
  const ProgramRun run =
      RunIn(*install_, "export-encrypt", {"--out-dir", Arg(scratch_ / "out"), Arg(plain)});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "tavelin export-encrypt: " + Arg(plain) + ": result 1: its target " +
                         Arg(scratch_ / "out" / "one.bin.tvl") + " is a folder; name a file; "
                         "not started\n");
  // The source holds a single byte, which gives "1 file" and "1 byte" in the same summary. The
  // text stops at "in " because what follows varies from run to run.
  EXPECT_TRUE(Contains(run.out, "export-encrypt: 1 file: 0 written, 1 failed, 0 already "
                                "protected, 0 not protected; 1 byte in "))
      << run.out;
  EXPECT_TRUE(fs::is_directory(scratch_ / "out" / "one.bin.tvl"));
}

// ---- Names beyond ASCII --------------------------------------------------------------------

TEST_F(CliTest, NamesBeyondAsciiRoundTripThroughTheFourCommands) {
  unsigned seed = 60;
  for (const WideName& name : kWideNames) {
    SCOPED_TRACE(name.what);
    const fs::path folder = scratch_ / "round" / PathFromUtf8(name.folder);
    fs::create_directories(folder);
    const std::string file = name.file;
    const std::string content = RandomContent(5000, seed++);
    WriteFile(folder / PathFromUtf8(file), content);
    // Every name is built as UTF-8 text and turned into a path by PathFromUtf8, so it does not
    // pass through the narrow code page that a path made from a plain string would use on Windows.
    const fs::path exported = folder / PathFromUtf8(file + ".tvl"),
                   opened = folder / PathFromUtf8("opened " + file),
                   imported = folder / PathFromUtf8(file + ".签名.tvl"),
                   back = folder / PathFromUtf8("back " + file);
    // A chain: the second step opens what the first sealed, the third signs that opened copy, and
    // the fourth opens it again. If "back" equals the content, all four steps kept it.
    const struct {
      const char* command;
      fs::path from, to;
    } calls[] = {
        {"export-encrypt", folder / PathFromUtf8(file), exported},
        {"export-decrypt", exported, opened},
        {"import-encrypt", opened, imported},
        {"import-decrypt", imported, back},
    };
    for (const auto& call : calls) {
      SCOPED_TRACE(call.command);
      const ProgramRun run = RunIn(*install_, call.command, {Arg(call.from), Arg(call.to)});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_FALSE(Contains(run.err, "tavelin")) << run.err;
    }
    // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of random bytes as
    // EXPECT_EQ would.
    EXPECT_TRUE(ReadFile(opened) == content);
    EXPECT_TRUE(ReadFile(back) == content);
    // Every target under its own name, and nothing under a name the ANSI code page made up.
    EXPECT_EQ(NamesOf(folder),
              (std::set<std::string>{file, file + ".tvl", "opened " + file, file + ".签名.tvl",
                                     "back " + file}));
  }
}

TEST_F(CliTest, ABatchTakesFilesBeyondAsciiAndNamesThemWhole) {
  std::vector<std::string> sources;
  std::vector<std::string> contents;
  unsigned seed = 70;
  for (const WideName& name : kWideNames) {
    const fs::path folder = scratch_ / "in" / PathFromUtf8(name.folder);
    fs::create_directories(folder);
    // The size grows by 20000 with each name, counted from the contents gathered so far: 3000 for
    // the first, 23000 for the second. The argument is evaluated before the push, so the first
    // size uses a count of zero.
    contents.push_back(RandomContent(3000 + 20000 * contents.size(), seed));
    WriteFile(folder / PathFromUtf8(name.file), contents.back());
    sources.push_back(Arg(folder / PathFromUtf8(name.file)));
    ++seed;
  }
  const std::string missing = Arg(scratch_ / "in" / PathFromUtf8("缺失的 文件.txt"));
  // Two folder levels, neither of which exists yet. The batch has to create both under their exact
  // names.
  const fs::path sealed = scratch_ / PathFromUtf8("café") / PathFromUtf8("封存 sealed");
  std::vector<std::string> args = {"--out-dir", Arg(sealed), "-j", "2"};
  args.insert(args.end(), sources.begin(), sources.end());
  args.push_back(missing);

  ProgramRun run = RunIn(*install_, "export-encrypt", args);
  EXPECT_EQ(run.status, 1);
  // Four written stands for the four entries of kWideNames, and the missing file makes five.
  // Adding a name to that list means changing these numbers.
  EXPECT_TRUE(Contains(run.out, "5 files: 4 written, 1 failed, 0 already protected")) << run.out;
  // The failure line names the source whole, as it was given.
  EXPECT_TRUE(Contains(run.err, "tavelin export-encrypt: " + missing + ": result 1")) << run.err;
  std::set<std::string> expected;
  for (const WideName& name : kWideNames) expected.insert(std::string(name.file) + ".tvl");
  // All targets share one folder although the sources came from different ones, so the file names
  // in kWideNames have to differ from one another.
  EXPECT_EQ(NamesOf(sealed), expected);

  // Back again: each target takes its source's name without ".tvl".
  const fs::path opened = scratch_ / PathFromUtf8("报告 opened");
  args = {"--out-dir", Arg(opened), "-j", "1"};
  for (const std::string& name : expected) args.push_back(Arg(sealed / PathFromUtf8(name)));
  run = RunIn(*install_, "export-decrypt", args);
  EXPECT_EQ(run.status, 0) << run.err;
  // The second batch took its sources in the sorted order of the set, which need not be the order
  // of kWideNames. The contents are therefore looked up by name and not by position in the batch.
  for (size_t i = 0; i < std::size(kWideNames); ++i) {
    SCOPED_TRACE(kWideNames[i].what);
    EXPECT_TRUE(ReadFile(opened / PathFromUtf8(kWideNames[i].file)) == contents[i]);
  }
}

TEST_F(CliTest, PathsFromTheEnvironmentBeyondAsciiAreReadWhole) {
  // The output library writes to the file YAROUTPUT_LOG names; the program shows its lines.
  const fs::path log = scratch_ / PathFromUtf8("日志 café.log");
  SetProcessVariableToPath("YAROUTPUT_LOG", log);
  const fs::path plain = Plain("plain.bin", 100, 80);
  ProgramRun run = RunIn(*install_, "export-decrypt", {Arg(plain), Arg(scratch_ / "t")});
  EXPECT_EQ(run.status, 3);
  const std::vector<std::string> shown = ShownLogLines(run.err);
  ASSERT_EQ(shown.size(), 1u) << run.err;
  // Equal lines on both sides show that the library wrote to this file and the program read the
  // same one; had either misread the name, one side would be empty.
  EXPECT_EQ(Lines(ReadFile(log)), shown);

  // A TAVELIN_HOME without the system library is named whole.
  const fs::path lonely = MakeScratchFolder("cli-lonely-wide");
  // A copy alone in its folder, so that the lookup falls through to the error and cannot succeed
  // with the library beside the program.
  const fs::path program = lonely / HostProgram().filename();
  fs::copy_file(HostProgram(), program);
  const fs::path home = scratch_ / PathFromUtf8("报告 home");
  fs::create_directories(home);
  SetProcessVariableToPath("TAVELIN_HOME", home);
  run = RunProgram(program, {"export-encrypt", Arg(plain), Arg(scratch_ / "none.tvl")}, scratch_);
  EXPECT_EQ(run.status, 69);
  EXPECT_TRUE(Contains(run.err, "TAVELIN_HOME names " + Arg(home) + ", which holds no"))
      << run.err;
}

// ---- Help and version ----------------------------------------------------------------------

TEST_F(CliTest, EachHelpNamesEveryOptionItsCommandTakes) {
  // Each refused pair holds the word to pass and the name to look for in the help, because the two
  // differ: "-j2" is passed, while the help would list "-j,--jobs". An option left out of a help
  // must also be rejected with 64, so the text and the parser are tested together.
  const struct {
    const char* command;
    std::vector<std::string> mentions;
    // Options the command does not take: the argument, and the name its help must not show.
    std::vector<std::pair<std::string, std::string>> refused;
  } cases[] = {
      {"export-encrypt",
       {"--install DIR", "--out-dir DIR", "-j,--jobs N", "--force", "-h,--help", ".tvl",
        "1, 3, 2, 0", "73 a target exists", "DataEncrypt_Export", "--progress",
        "so is a target that is a folder"},
       {{"--json", "--json"}}},
      {"export-decrypt", {"--install", "--out-dir", "-j,--jobs N", "--force", ".out", "1, 3, 2, 0"},
       {{"--json", "--json"}}},
      {"import-encrypt", {"--install", "--out-dir", "-j,--jobs N", "--force", "YAROUTPUT_LOG"},
       {{"--json", "--json"}}},
      {"import-decrypt", {"--install", "--out-dir", "-j,--jobs N", "--force", "TAVELIN_HOME"},
       {{"--json", "--json"}}},
      {"inspect", {"--install DIR", "--json", "-h,--help", "TAVELIN_HOME"},
       {{"--out-dir=x", "--out-dir"}, {"-j2", "-j,--jobs"}, {"--force", "--force"},
        {"--progress", "--progress"}}},
      // --install is the program's: fingerprint takes it, though it needs no installation.
      {"fingerprint", {"-h,--help", "512", "--install DIR"},
       {{"--json", "--json"}, {"--force", "--force"}}},
  };
  const fs::path plain = Plain("plain.bin", 600, 50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProgramRun help = Run({c.command, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const std::string& mention : c.mentions) {
      EXPECT_TRUE(Contains(help.out, mention)) << mention << "\n" << help.out;
    }
    // The three ways to ask for a command's help must print the same text, so the mentions need
    // checking in one of them only.
    EXPECT_EQ(Run({"help", c.command}).out, help.out);
    EXPECT_EQ(Run({c.command, "-h"}).out, help.out);
    for (const auto& [option, name] : c.refused) {
      EXPECT_FALSE(Contains(help.out, name)) << name;
      EXPECT_EQ(Run({c.command, option, Arg(plain), Arg(scratch_ / "t")}).status, 64) << option;
    }
  }
  // An operation's usage shows both forms, an option's wording stands in one column.
  const std::string operation = Run({"export-encrypt", "--help"}).out;
  // Pins the usage of both forms, with the continuation aligned under the first line. A new option
  // for the operations changes these strings.
  EXPECT_TRUE(Contains(operation,
                       "Usage: tavelin export-encrypt [--install DIR] [--force] [--progress] "
                       "SRC DST\n"
                       "       tavelin export-encrypt [--install DIR] [--force] [--progress] "
                       "--out-dir DIR [-j N] SRC...\n"))
      << operation;
  // The wording starts in the same column on both lines, 17 characters in. The line breaks are
  // part of the check, so rewrapping the text breaks it.
  EXPECT_TRUE(Contains(operation,
                       "  --force        replace a target that exists already. Without it an existing\n"
                       "                 target is refused (exit status 73), and with several sources\n"))
      << operation;
  EXPECT_TRUE(Contains(Run({"inspect", "--help"}).out,
                       "Usage: tavelin inspect [--install DIR] [--json] FILE\n"));

  const ProgramRun program = Run({"--help"});
  EXPECT_EQ(program.status, 0);
  // The program's help has to name each command, the variable, the order of results and the exit
  // statuses that are its own: 64 for usage, 69 for an installation that is missing or does not
  // load, 73 for an existing target.
  for (const char* mention : {"export-encrypt", "export-decrypt", "import-encrypt",
                              "import-decrypt", "inspect", "fingerprint", "help", "--install",
                              "--out-dir", "--version", "TAVELIN_HOME", "1, 3, 2, 0", "64", "69",
                              "73", "cer/cer.ini"}) {
    EXPECT_TRUE(Contains(program.out, mention)) << mention;
  }
  // Each command with its operands and switches, and its summary under it.
  for (const char* entry : {"  export-encrypt SRC DST [--force] [--progress]\n"
                            "      seal SRC for both enterprises (container version 2)\n",
                            "  inspect FILE [--json]\n"
                            "      what a container says about itself, without keys\n",
                            "  help [COMMAND]\n      this text, or a command's\n"}) {
    EXPECT_TRUE(Contains(program.out, entry)) << entry << program.out;
  }
  EXPECT_EQ(Run({"help"}).out, program.out);
  EXPECT_EQ(Run({"-h"}).out, program.out);
  const std::string version = Run({"--version"}).out;  // then the system library it would load
  // Takes the first line with its newline and leaves the rest open, as that depends on the
  // installation found. Without any newline npos + 1 is 0, the cut is empty and the comparison
  // fails.
  EXPECT_EQ(version.substr(0, version.find('\n') + 1), std::string("tavelin ") + TAVELIN_VERSION + "\n");
}

}  // namespace
}  // namespace tavelin::testing
