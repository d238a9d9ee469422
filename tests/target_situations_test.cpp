// What becomes of the file the user names as target, in every situation a target can be in,
// for an encrypting and a decrypting operation: the result, the exact lines, the new content
// where the path leads, its mode and owner, the links, and that nothing else in the folders
// changed or was left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "platform/build_os.h"
#include "platform/secrets.h"
#include "support/installation.h"

namespace tavelin::testing {
namespace {
namespace fs = std::filesystem;

enum class Direction { kEncrypt, kDecrypt };

// What the call must do with the target.
enum class Outcome {
  kWritten,
  kRefused,
  kWrittenOnlyWhenEncrypting,  // the target is the source: a decryption never writes over it
};

// What the written file's mode and owner must be afterwards.
enum class ModeAfter { kNewFile, kAsBefore };

// A scene is one folder per row: the target's folder "out", a folder "aside" for files a link
// leads to, and the source of the call.
struct Scene {
  fs::path root;
  fs::path source;  // the call's source, outside root unless a row moves it in
  fs::path Out() const { return root / "out"; }
};

struct Paths {
  fs::path source, target;
};

struct Situation {
  const char* name;
  // Lays the situation out in the scene and names the call's source and target.
  Paths (*layOut)(Scene& scene);
  Outcome outcome;
  // Where the new content must be found afterwards, relative to the scene's root.
  const char* writtenAt = "out/t";
  ModeAfter mode = ModeAfter::kAsBefore;
  // The call is made with an ordinary user's rights (root would be let through).
  bool asOrdinaryUser = false;
  // The row needs a process that may give files away.
  bool needsOwnerChange = false;
  // The row needs POSIX permission bits or symbolic links.
  bool needsFileModes = false;
  bool needsSymbolicLinks = false;
};

const char kOld[] = "the older content, which a refusal must keep";

void Old(const fs::path& path) { WriteFile(path, kOld); }

bool SymbolicLinksWork(const fs::path& folder) {
  std::error_code error;
  fs::create_symlink("probe-target", folder / "probe-link", error);
  if (error) return false;
  fs::remove(folder / "probe-link");
  return true;
}

// A link in a folder that is sticky and anyone may write, as /tmp, which belongs to another
// user (4321). The link belongs to the caller, to the folder's owner or to a third user, and
// leads to an existing file or to none.
constexpr uint32_t kFolderOwnerId = 4321, kThirdUserId = 4323;
enum class LinkOwner { kCaller, kFolderOwner, kThirdUser };

Paths SharedFolderLink(Scene& s, LinkOwner owner, bool dangling) {
  fs::permissions(s.Out(), fs::perms::all | fs::perms::sticky_bit);
  ChangeOwner(s.Out(), kFolderOwnerId, kFolderOwnerId);
  if (!dangling) Old(s.root / "aside" / "real");
  fs::create_symlink(dangling ? "../aside/made" : "../aside/real", s.Out() / "t");
  if (owner != LinkOwner::kCaller) {
    const uint32_t user = owner == LinkOwner::kFolderOwner ? kFolderOwnerId : kThirdUserId;
    ChangeOwner(s.Out() / "t", user, user);
  }
  return Paths{s.source, s.Out() / "t"};
}

const Situation kSituations[] = {
    {.name = "no target",
     .layOut = [](Scene& s) { return Paths{s.source, s.Out() / "t"}; },
     .outcome = Outcome::kWritten,
     .mode = ModeAfter::kNewFile},
    {.name = "an existing 0600 file",
     .layOut =
         [](Scene& s) {
           Old(s.Out() / "t");
           fs::permissions(s.Out() / "t", fs::perms::owner_read | fs::perms::owner_write);
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kWritten,
     .needsFileModes = true},
    {.name = "a file of another user",
     .layOut =
         [](Scene& s) {
           Old(s.Out() / "t");
           fs::permissions(s.Out() / "t", fs::perms(0640));
           ChangeOwner(s.Out() / "t", 4321, 4322);
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kWritten,
     .needsOwnerChange = true},
    {.name = "a read-only file",
     .layOut =
         [](Scene& s) {
           Old(s.Out() / "t");
           fs::permissions(s.Out() / "t", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                           fs::perm_options::remove);
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kRefused,
     .asOrdinaryUser = true},
    {.name = "a file the caller may not write, in a folder it may",
     .layOut =
         [](Scene& s) {
           Old(s.Out() / "t");
           fs::permissions(s.Out() / "t", fs::perms(0644));
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kRefused,
     .asOrdinaryUser = true,
     .needsOwnerChange = true},  // the file is the test's, not the ordinary user's
    {.name = "a symbolic link to a file in another folder",
     .layOut =
         [](Scene& s) {
           Old(s.root / "aside" / "real");
           fs::create_symlink("../aside/real", s.Out() / "t");
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kWritten,
     .writtenAt = "aside/real",
     .needsSymbolicLinks = true},
    {.name = "a dangling symbolic link",
     .layOut =
         [](Scene& s) {
           fs::create_symlink("made", s.Out() / "t");
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kWritten,
     .writtenAt = "out/made",
     .mode = ModeAfter::kNewFile,
     .needsSymbolicLinks = true},
    {.name = "a link to a file of the caller in a sticky folder anyone may write",
     .layOut = [](Scene& s) { return SharedFolderLink(s, LinkOwner::kCaller, false); },
     .outcome = Outcome::kWritten,
     .writtenAt = "aside/real",
     .needsOwnerChange = true,
     .needsSymbolicLinks = true},
    {.name = "a dangling link of the caller in a sticky folder anyone may write",
     .layOut = [](Scene& s) { return SharedFolderLink(s, LinkOwner::kCaller, true); },
     .outcome = Outcome::kWritten,
     .writtenAt = "aside/made",
     .mode = ModeAfter::kNewFile,
     .needsOwnerChange = true,
     .needsSymbolicLinks = true},
    {.name = "a link to a file of the folder's owner in a sticky folder anyone may write",
     .layOut = [](Scene& s) { return SharedFolderLink(s, LinkOwner::kFolderOwner, false); },
     .outcome = Outcome::kWritten,
     .writtenAt = "aside/real",
     .needsOwnerChange = true,
     .needsSymbolicLinks = true},
    {.name = "a dangling link of the folder's owner in a sticky folder anyone may write",
     .layOut = [](Scene& s) { return SharedFolderLink(s, LinkOwner::kFolderOwner, true); },
     .outcome = Outcome::kWritten,
     .writtenAt = "aside/made",
     .mode = ModeAfter::kNewFile,
     .needsOwnerChange = true,
     .needsSymbolicLinks = true},
    {.name = "a link to a file of a third user in a sticky folder anyone may write",
     .layOut = [](Scene& s) { return SharedFolderLink(s, LinkOwner::kThirdUser, false); },
     .outcome = Outcome::kRefused,
     .needsOwnerChange = true,
     .needsSymbolicLinks = true},
    {.name = "a dangling link of a third user in a sticky folder anyone may write",
     .layOut = [](Scene& s) { return SharedFolderLink(s, LinkOwner::kThirdUser, true); },
     .outcome = Outcome::kRefused,
     .needsOwnerChange = true,
     .needsSymbolicLinks = true},
    {.name = "a hard link (the other name keeps the older content)",
     .layOut =
         [](Scene& s) {
           Old(s.Out() / "t");
           fs::create_hard_link(s.Out() / "t", s.Out() / "other");
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kWritten},
    {.name = "a folder",
     .layOut =
         [](Scene& s) {
           fs::create_directory(s.Out() / "t");
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kRefused},
    {.name = "a missing folder",
     .layOut = [](Scene& s) { return Paths{s.source, s.Out() / "missing" / "t"}; },
     .outcome = Outcome::kRefused},
    {.name = "a read-only folder",
     .layOut =
         [](Scene& s) {
           fs::permissions(s.Out(), fs::perms(0555));
           return Paths{s.source, s.Out() / "t"};
         },
     .outcome = Outcome::kRefused,
     .asOrdinaryUser = true,
     .needsFileModes = true},
    {.name = "an empty path",
     .layOut = [](Scene& s) { return Paths{s.source, fs::path()}; },
     .outcome = Outcome::kRefused},
    {.name = "the source itself",
     .layOut =
         [](Scene& s) {
           fs::copy_file(s.source, s.Out() / "t");
           return Paths{s.Out() / "t", s.Out() / "t"};
         },
     .outcome = Outcome::kWrittenOnlyWhenEncrypting},
    {.name = "the source by another spelling",
     .layOut =
         [](Scene& s) {
           fs::copy_file(s.source, s.Out() / "t");
           return Paths{s.Out() / "t", s.Out() / "." / ".." / "out" / "t"};
         },
     .outcome = Outcome::kWrittenOnlyWhenEncrypting},
    {.name = "the source by a symbolic link",
     .layOut =
         [](Scene& s) {
           fs::copy_file(s.source, s.root / "aside" / "s");
           fs::create_symlink("../aside/s", s.Out() / "t");
           return Paths{s.root / "aside" / "s", s.Out() / "t"};
         },
     .outcome = Outcome::kWrittenOnlyWhenEncrypting,
     .writtenAt = "aside/s",
     .needsSymbolicLinks = true},
    {.name = "the source by a hard link",
     .layOut =
         [](Scene& s) {
           fs::copy_file(s.source, s.Out() / "s");
           fs::create_hard_link(s.Out() / "s", s.Out() / "t");
           return Paths{s.Out() / "s", s.Out() / "t"};
         },
     .outcome = Outcome::kWrittenOnlyWhenEncrypting},
};

// Everything under a folder: each entry's kind and what it holds or points to.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& root) {
  Snapshot entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(it->path()).generic_string();
    } else if (it->is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = "file: " + ReadFile(it->path());
    }
  }
  return entries;
}

class TargetSituationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = ProvisionedInstallation("targets");
    plain_ = RandomContent(5000, 11);
    WriteFile(scratch_ / "plain.bin", plain_);
    ASSERT_EQ(install_->Call(Operation::kExportEncrypt, scratch_ / "plain.bin",
                             scratch_ / "sealed.tvl"),
              RESULT_OK);
    // The key device is warmed up as the test's own user, and the log can take the lines of
    // calls made with an ordinary user's rights.
    ASSERT_EQ(install_->Call(Operation::kExportDecrypt, scratch_ / "sealed.tvl",
                             scratch_ / "warm.bin"),
              RESULT_OK);
    fs::permissions(install_->LogFile(), fs::perms(0666));
    simlinks_ = SymbolicLinksWork(scratch_.Path());
  }

  std::optional<std::string> WhyNot(const Situation& situation) const {
    if (situation.needsOwnerChange && !CanChangeOwners()) return "files cannot be given away";
    if (situation.needsFileModes && !FileModesApply()) return "no permission bits here";
    if (situation.needsSymbolicLinks && !simlinks_) return "no symbolic links here";
    return std::nullopt;
  }

  // The call under test, with an ordinary user's rights where the row asks for them. The
  // PIN setting must then be that user's to read.
  int32_t CallAs(const Situation& situation, Direction direction, const Paths& paths) {
    const Operation operation =
        direction == Direction::kEncrypt ? Operation::kExportEncrypt : Operation::kExportDecrypt;
    const fs::path target = paths.target;
    if (!situation.asOrdinaryUser || !OrdinaryUserDiffers()) {
      return install_->Call(operation, paths.source, target);
    }
    const fs::path pin = install_->Folder() / "cer" / platform::ProtectedSecretFileName("pin");
    const Ownership pinOwner = OwnershipOf(pin);
    ChangeOwner(pin, OrdinaryUserId(), OrdinaryUserId());
    const int32_t result =
        RunAsOrdinaryUser([&] { return install_->Call(operation, paths.source, target); });
    ChangeOwner(pin, pinOwner.owner, pinOwner.group);
    return result;
  }

  // The plaintext that a written file stands for: itself, or what a container opens to.
  std::string PlainOf(const fs::path& written, Direction direction) {
    if (direction == Direction::kDecrypt) return ReadFile(written);
    const fs::path opened = scratch_ / "opened.bin";
    fs::remove(opened);
    EXPECT_EQ(install_->Call(Operation::kExportDecrypt, written, opened), RESULT_OK);
    return ReadFile(opened);
  }

  void Run(const Situation& situation, Direction direction, int row) {
    Scene scene{scratch_ / ("row" + std::to_string(row) +
                            (direction == Direction::kEncrypt ? "-enc" : "-dec")),
                scratch_ / (direction == Direction::kEncrypt ? "plain.bin" : "sealed.tvl")};
    fs::create_directories(scene.Out());
    fs::create_directories(scene.root / "aside");
    for (const fs::path& folder : {scene.root, scene.Out(), scene.root / "aside"}) {
      fs::permissions(folder, fs::perms::all);  // an ordinary user may write there
    }
    const Paths paths = situation.layOut(scene);
    const Snapshot before = Take(scene.root);
    const fs::path written = scene.root / situation.writtenAt;
    const std::optional<Ownership> ownerBefore =
        fs::exists(written) ? std::optional(OwnershipOf(written)) : std::nullopt;

    const size_t from = install_->LogLines().size();
    const int32_t result = CallAs(situation, direction, paths);
    const std::vector<std::string> lines = Messages(*install_, from);
    const Snapshot after = Take(scene.root);

    const bool writes = situation.outcome == Outcome::kWritten ||
                        (situation.outcome == Outcome::kWrittenOnlyWhenEncrypting &&
                         direction == Direction::kEncrypt);
    const std::vector<std::string> expectedLines =
        direction == Direction::kEncrypt
            ? (writes ? std::vector<std::string>{"FileEn - Sym_Encrypt[0]"}
                      : std::vector<std::string>{"FileEn - Sym_Encrypt[0]",
                                                 "DataEncrypt_Export 打开目标文件失败"})
            : (writes ? std::vector<std::string>{"FileDe - Sym_Decrypt[0]"}
                      : std::vector<std::string>{"FileDe - 文件打开失败"});
    EXPECT_EQ(result, writes ? RESULT_OK : RESULT_FAILED);
    EXPECT_EQ(lines, expectedLines);

    if (!writes) {
      EXPECT_EQ(after, before);  // every file, link and folder as it was; nothing left behind
      return;
    }
    // Only the file the path leads to has changed (or appeared); links stay links.
    Snapshot expected = before;
    expected.erase(situation.writtenAt);
    Snapshot rest = after;
    rest.erase(situation.writtenAt);
    EXPECT_EQ(rest, expected);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(written)));
    EXPECT_EQ(PlainOf(written, direction), plain_);

    const Ownership now = OwnershipOf(written);
    if (situation.mode == ModeAfter::kAsBefore && ownerBefore.has_value()) {
      EXPECT_EQ(now, *ownerBefore);
    } else if (situation.mode == ModeAfter::kNewFile) {
      EXPECT_EQ(now.mode, NewFileMode());
    }
  }

  std::unique_ptr<Installation> install_;
  // Goes with whatever a row left read-only in it.
  ScratchFolder scratch_{"targets"};
  std::string plain_;
  bool simlinks_ = false;
};

TEST_F(TargetSituationsTest, EverySituationForAnEncryptingAndADecryptingOperation) {
  int row = 0;
  for (const Situation& situation : kSituations) {
    ++row;
    if (const auto why = WhyNot(situation)) {
      std::cout << "[ skipped  ] " << situation.name << ": " << *why << "\n";
      continue;
    }
    for (Direction direction : {Direction::kEncrypt, Direction::kDecrypt}) {
      SCOPED_TRACE(std::string(situation.name) +
                   (direction == Direction::kEncrypt ? ", encrypting" : ", decrypting"));
      Run(situation, direction, row);
    }
  }
}

// A target that another program holds open with delete sharing, as viewers, indexers and
// virus scanners hold files: replaced where the rename can take a name from an open file
// (Linux; Windows 10 1607 and later on NTFS), the holder reading on in the old file; where
// Windows has only the plain rename (older systems, other file systems, Wine 8), refused
// with the write-failure line and the old content kept. Either way nothing is left behind.
TEST_F(TargetSituationsTest, ATargetAnotherProgramHoldsOpenIsReplacedOrKeptAsItWas) {
  for (Direction direction : {Direction::kEncrypt, Direction::kDecrypt}) {
    const bool encrypting = direction == Direction::kEncrypt;
    SCOPED_TRACE(encrypting ? "encrypting" : "decrypting");
    const fs::path out = scratch_ / (encrypting ? "held-enc" : "held-dec");
    fs::create_directories(out);
    Old(out / "t");
    HeldOpenFile holder(out / "t");
    ASSERT_TRUE(holder.Held());
    const size_t from = install_->LogLines().size();
    const int32_t result =
        install_->Call(encrypting ? Operation::kExportEncrypt : Operation::kExportDecrypt,
                       scratch_ / (encrypting ? "plain.bin" : "sealed.tvl"), out / "t");
    const std::vector<std::string> lines = Messages(*install_, from);
    const std::string first = encrypting ? "FileEn - Sym_Encrypt[0]" : "FileDe - Sym_Decrypt[0]";
    if (!platform::kWindows) {
      EXPECT_EQ(result, RESULT_OK);
    }
    if (result == RESULT_OK) {
      std::cout << "[ held     ] replaced, the holder reading on in the old file\n";
      EXPECT_EQ(lines, std::vector<std::string>{first});
      EXPECT_EQ(PlainOf(out / "t", direction), plain_);
    } else {
      std::cout << "[ held     ] refused, the old content kept\n";
      EXPECT_EQ(result, RESULT_FAILED);
      const std::string written =
          encrypting ? "DataEncrypt_Export 写入目标文件失败" : "FileDe - 文件写入失败";
      EXPECT_EQ(lines, (std::vector<std::string>{first, written}));
      EXPECT_EQ(ReadFile(out / "t"), kOld);
    }
    EXPECT_EQ(holder.Read(), kOld);
    EXPECT_EQ(Take(out), (Snapshot{{"t", "file: " + ReadFile(out / "t")}}));
  }
}

// The other decrypting operation shares the content step: its own container is refused by
// every name as well, and kept byte for byte.
TEST_F(TargetSituationsTest, ImportDecryptionNeverWritesOverItsOwnContainer) {
  const fs::path sealed = scratch_ / "import.tvl";
  ASSERT_EQ(install_->Call(Operation::kImportEncrypt, scratch_ / "plain.bin", sealed), RESULT_OK);
  const std::string container = ReadFile(sealed);
  fs::create_hard_link(sealed, scratch_ / "import-hard.tvl");
  std::vector<fs::path> names{sealed, scratch_ / "." / "import.tvl", scratch_ / "import-hard.tvl"};
  if (simlinks_) {
    fs::create_symlink("import.tvl", scratch_ / "import-link.tvl");
    names.push_back(scratch_ / "import-link.tvl");
  }
  for (const fs::path& target : names) {
    SCOPED_TRACE(target.string());
    const size_t from = install_->LogLines().size();
    EXPECT_EQ(install_->Call(Operation::kImportDecrypt, sealed, target), RESULT_FAILED);
    EXPECT_EQ(Messages(*install_, from), std::vector<std::string>{"FileDe - 文件打开失败"});
    EXPECT_EQ(ReadFile(sealed), container);
  }
}

}  // namespace
}  // namespace tavelin::testing
