// Targets on Windows: the new content is a file in the target's folder, opened for nobody
// else and marked for deletion on close until the commit clears the mark, then renamed over
// the target in one step (by handle, with POSIX semantics, where the system has them). An
// existing target's security descriptor and attributes are copied onto the new file first,
// so the path always names the old file or the new one (ReplaceFileW, a sequence of moves,
// can leave it naming neither).
#include <aclapi.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/target_writer.h"
#include "platform/temporary_names.h"
#include "platform/win32/win32_error.h"
#include "text/utf.h"

namespace tavelin::platform {

using win32::AsWide;
using win32::RecordError;

namespace {

std::u16string FromWide(const std::wstring& text) { return {text.begin(), text.end()}; }

std::u16string TemporaryName() { return AnsiToWide(TemporaryFileName()); }  // ASCII alone

// Whether the file's owner is this process's user.
bool OwnedByCaller(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool mine = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> user(size);
    mine = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
           EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, owner);
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return mine;
}

// The full path of `path`, as GetFullPathNameW makes it (no file system is asked).
bool FullPathOf(const std::u16string& path, std::vector<wchar_t>* full) {
  full->assign(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(AsWide(path), static_cast<DWORD>(full->size()),
                                          full->data(), nullptr);
    if (length == 0) return false;
    if (length < full->size()) {
      full->resize(length);
      return true;
    }
    full->resize(length + 1);
  }
}

// What this process's first sweep of a folder is known by: its full path (another spelling
// of the same folder costs one listing more, nothing else).
std::string SweepIdentity(const std::u16string& folder) {
  const std::u16string asked = folder.empty() ? u"." : folder;
  std::vector<wchar_t> full;
  if (!FullPathOf(asked, &full)) return text::Utf16ToUtf8(asked, U'?');
  return text::Utf16ToUtf8(FromWide(std::wstring(full.data(), full.size())), U'?');
}

// Removes from the folder (a path ending in its separator, or empty for the current one) the
// temporary files that writers of this host left when they were killed, the first time this
// process writes there. Only files of the caller's: never a reparse point (a link), nor
// another user's file; a running writer's file is open without delete sharing, and so
// cannot be opened for deletion here.
void RemoveLeftovers(const std::u16string& folder) {
  if (!FirstSweepOf(SweepIdentity(folder))) return;
  const std::u16string pattern = folder + u".tavelin-*.tmp";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(AsWide(pattern), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
    // Leftover names are ASCII: any other character makes the name none of ours.
    if (!IsLeftoverName(text::Utf16ToUtf8(name, U'?'))) continue;
    const std::u16string path = folder + name;
    HANDLE file = CreateFileW(AsWide(path), DELETE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    if (GetFileType(file) == FILE_TYPE_DISK && OwnedByCaller(file)) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The full path of an open file, symbolic links resolved.
bool FinalPathOf(HANDLE handle, std::u16string* path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                   static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return RecordError();
    if (length < buffer.size()) {
      *path = FromWide(std::wstring(buffer.data(), length));
      return true;
    }
    buffer.resize(length + 1);
  }
}

bool SetDeleteOnClose(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0 ||
         RecordError();
}

// A security descriptor that lets the process's user alone open the file, for the named
// temporary file of a file system that cannot mark it for deletion.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool gotUser = size != 0 && GetTokenInformation(token, TokenUser, user_.data(), size,
                                                          &size);
    CloseHandle(token);
    if (!gotUser) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return;
    }
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    ready_ = true;
  }
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<uint8_t> user_;
  std::vector<uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// The attributes a replaced file hands on; a read-only one is never replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives the new file (open with WRITE_DAC and FILE_WRITE_ATTRIBUTES) what the file at
// `target` has: its access list (protected from the folder's or inheriting, as it was), its
// owner and group where the process may set them, its attributes and its creation time.
bool TakeOverDescription(const std::u16string& target, HANDLE newFile) {
  HANDLE old = CreateFileW(AsWide(target), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (old == INVALID_HANDLE_VALUE) return RecordError();
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(
      old, SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &owner, &group, &dacl, nullptr, &descriptor);
  FILE_BASIC_INFO basic{};
  const bool described =
      GetFileInformationByHandleEx(old, FileBasicInfo, &basic, sizeof basic) != 0;
  const DWORD describeError = GetLastError();
  CloseHandle(old);
  if (read != ERROR_SUCCESS) return RecordError(read);
  if (!described) {
    LocalFree(descriptor);
    return RecordError(describeError);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION which =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD written = SetSecurityInfo(newFile, SE_FILE_OBJECT, which, nullptr, nullptr, dacl,
                                        nullptr);
  // Giving a file away needs a privilege few processes hold; the file stays the caller's.
  (void)SetSecurityInfo(newFile, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner, group,
                        nullptr, nullptr);
  LocalFree(descriptor);
  if (written != ERROR_SUCCESS) return RecordError(written);
  FILE_BASIC_INFO kept{};  // times left 0 stay as they are
  kept.CreationTime = basic.CreationTime;
  kept.FileAttributes = basic.FileAttributes & kKeptAttributes;
  if (kept.FileAttributes == 0) kept.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(newFile, FileBasicInfo, &kept, sizeof kept) != 0 ||
         RecordError();
}

// FileRenameInfoEx and its flags (Windows 10 1607 on), which the headers of this build name
// only for that version and later: the system's values.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
// FILE_RENAME_INFO as FileRenameInfoEx reads it: flags where the older form has a BOOLEAN.
struct RenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;  // in bytes, the terminating zero not counted
  WCHAR fileName[1];
};
static_assert(offsetof(RenameInfoEx, rootDirectory) ==
                  offsetof(FILE_RENAME_INFO, RootDirectory) &&
              offsetof(RenameInfoEx, fileName) == offsetof(FILE_RENAME_INFO, FileName));

// Replaces the target by the file `from` with the rename of POSIX semantics: the name goes
// over to the new file even while another program holds the old one open with delete
// sharing (viewers, indexers, virus scanners); that program reads on in the old file. Windows
// 10 1607 and later, on NTFS. Older systems and other file systems refuse the information
// class (ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED), and so does Wine 8 (error 87): there
// the plain rename in RenameOver is all there is. Records nothing.
bool ReplaceWithPosixSemantics(const std::u16string& from, const std::u16string& target) {
  std::vector<wchar_t> full;  // the rename by handle is given no folder to start from
  if (!FullPathOf(target, &full)) return false;
  std::vector<uint8_t> buffer(offsetof(RenameInfoEx, fileName) +
                              (full.size() + 1) * sizeof(WCHAR));
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->rootDirectory = nullptr;
  info->fileNameLength = static_cast<DWORD>(full.size() * sizeof(WCHAR));
  std::memcpy(info->fileName, full.data(), full.size() * sizeof(WCHAR));
  info->fileName[full.size()] = L'\0';
  HANDLE file = CreateFileW(AsWide(from), DELETE | SYNCHRONIZE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool renamed = SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                                  static_cast<DWORD>(buffer.size())) != 0;
  CloseHandle(file);
  return renamed;
}

// The one step that puts the new file in the target's place: a rename that replaces what
// the path names, so that it names the old file or the new one at every moment. Where the
// rename of POSIX semantics fails, for whatever reason, the plain one is tried: never worse
// than that alone, which cannot replace a file another program holds open, and whose error
// is the one recorded.
bool RenameOver(const std::u16string& from, const std::u16string& target) {
  if (ReplaceWithPosixSemantics(from, target)) return true;
  return MoveFileExW(AsWide(from), AsWide(target),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         RecordError();
}

// Creates a file of a new name in the folder, for this process alone while it is open.
HANDLE CreateTemporary(const std::u16string& folder, SECURITY_ATTRIBUTES* security,
                       std::u16string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string candidate = folder + TemporaryName();
    // WRITE_DAC and READ_CONTROL: a replaced file's access list is copied onto it.
    HANDLE handle = CreateFileW(AsWide(candidate), GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL,
                                0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      *path = std::move(candidate);
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  RecordError();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

struct TargetWriter::State {
  std::u16string target;    // the file the path names, links resolved
  std::u16string tempPath;  // the new content's name while it has one of its own
  bool markedForDeletion = false;
  bool replacing = false;

  // The writer closed the file already: one still marked went with its handle.
  ~State() {
    if (!tempPath.empty() && !markedForDeletion) DeleteFileW(AsWide(tempPath));
  }

  // The file is closed already. A new target takes its name only if the name is still
  // free; a file that appeared there meanwhile is replaced as any other.
  bool PutInPlace() {
    if (replacing) return RenameOver(tempPath, target);
    if (MoveFileExW(AsWide(tempPath), AsWide(target), 0)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
      return RecordError();
    }
    HANDLE file = CreateFileW(AsWide(tempPath), WRITE_DAC | READ_CONTROL | FILE_WRITE_ATTRIBUTES,
                              0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return RecordError();
    const bool described = FlushFileBuffers(file) && TakeOverDescription(target, file);
    CloseHandle(file);
    return described && RenameOver(tempPath, target);
  }
};

void TargetWriter::StateDeleter::operator()(State* state) const { delete state; }

TargetWriter TargetWriter::Open(std::u16string_view targetPath, const Options& options) {
  StatePointer state(new State());
  state->target = std::u16string(targetPath);
  if (targetPath.empty()) {
    RecordError(ERROR_PATH_NOT_FOUND);
    return {};
  }

  const DWORD attributes = GetFileAttributesW(AsWide(state->target));
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      RecordError(ERROR_DIRECTORY);
      return {};
    }
    // Windows refuses to open a read-only file for writing; asked here as well, since a
    // compatibility layer running as a POSIX superuser may let the open through.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      RecordError(ERROR_ACCESS_DENIED);
      return {};
    }
    // Replaced only if the caller could write it in place: a read-only file, one the ACL
    // keeps from the caller, one another program holds without sharing are refused.
    HANDLE existing = CreateFileW(AsWide(state->target), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
      RecordError();
      return {};
    }
    File described(reinterpret_cast<intptr_t>(existing));
    FileIdentity identity;
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      RecordError(ERROR_INVALID_FUNCTION);  // a device is never replaced by a file
      return {};
    }
    if (!described.Identity(&identity)) return {};
    if (options.notOver != nullptr && *options.notOver == identity) {
      RecordError(ERROR_SHARING_VIOLATION);
      return {};
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !FinalPathOf(existing, &state->target)) {
      return {};
    }
    state->replacing = true;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    RecordError();  // the folder is missing, or the path cannot be a file's
    return {};
  }

  const size_t cut = state->target.find_last_of(u"\\/");
  const std::u16string folder =
      cut == std::u16string::npos ? std::u16string() : state->target.substr(0, cut + 1);
  RemoveLeftovers(folder);
  HANDLE handle = CreateTemporary(folder, nullptr, &state->tempPath);
  if (handle == INVALID_HANDLE_VALUE) return {};
  if (!options.namedOnly && SetDeleteOnClose(handle, true)) {
    state->markedForDeletion = true;
  } else {
    // No deletion mark here: a file that nobody but this user may open, removed on failure.
    CloseHandle(handle);
    DeleteFileW(AsWide(state->tempPath));
    OwnerOnlySecurity security;
    handle = CreateTemporary(folder, security.Attributes(), &state->tempPath);
    if (handle == INVALID_HANDLE_VALUE) {
      state->tempPath.clear();
      return {};
    }
  }
  return TargetWriter(std::move(state), File(reinterpret_cast<intptr_t>(handle)));
}

bool TargetWriter::Commit() {
  if (!IsOpen() || writesFailed_) return false;
  State& state = *state_;
  HANDLE handle = reinterpret_cast<HANDLE>(file_.handle_);
  if (state.replacing && !FlushFileBuffers(handle)) return RecordError();
  if (state.replacing && !TakeOverDescription(state.target, handle)) return false;
  // From here the file has a name of its own until it takes the target's: the short window
  // in which a process's end would leave it behind (a later writer in the folder removes it).
  if (state.markedForDeletion) {
    if (!SetDeleteOnClose(handle, false)) return false;
    state.markedForDeletion = false;
  }
  if (!file_.Close() || !state.PutInPlace()) return false;
  state.tempPath.clear();
  state_.reset();
  return true;
}

}  // namespace tavelin::platform
