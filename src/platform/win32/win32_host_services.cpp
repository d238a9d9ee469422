// The host programs' questions to the OS on Windows (see host_services.h).
#include <cstring>
#include <string>

#include "platform/ansi_text.h"
#include "platform/host_services.h"
#include "platform/temporary_names.h"
#include "platform/win32/win32_error.h"
#include "text/utf.h"

namespace tavelin::platform {

using win32::AsWide;
using win32::RecordError;

namespace {

// The version resource's fixed part begins with this signature, on a 4-byte boundary.
constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

std::string VersionText(const VS_FIXEDFILEINFO& info) {
  std::string text = std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
                     std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
                     std::to_string(HIWORD(info.dwFileVersionLS));
  if (LOWORD(info.dwFileVersionLS) != 0) text += "." + std::to_string(LOWORD(info.dwFileVersionLS));
  return text;
}

}  // namespace

std::string CharactersOutsideAnsiCode(std::u16string_view text) {
  std::string outside;
  for (size_t at = 0; at < text.size();) {
    const bool pair = at + 1 < text.size() && text[at] >= 0xD800 && text[at] < 0xDC00 &&
                      text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000;
    const std::u16string_view character = text.substr(at, pair ? 2 : 1);
    at += character.size();
    // Held when it comes back unchanged: a best-fit stand-in ("a" for "ā") is no hold.
    if (AnsiToWide(WideToAnsi(character)) == character) continue;
    const std::string shown = WideToUtf8(character);
    if (outside.find(shown) == std::string::npos) outside += shown;
  }
  return outside;
}

uint32_t AnsiCodePage() { return GetACP(); }

bool ProcessBytesRead(uint64_t* bytes) {
  IO_COUNTERS counters{};
  if (!GetProcessIoCounters(GetCurrentProcess(), &counters)) return RecordError();
  *bytes = counters.ReadTransferCount;
  return true;
}

// The sizes are asked of each file by its path, not taken from the listing: a directory
// entry's size can lag behind a file still open for writing.
bool TemporaryTargetBytes(std::u16string_view folder, uint64_t* bytes) {
  std::u16string start(folder);
  if (!start.empty() && start.back() != u'\\' && start.back() != u'/') start += u'\\';
  const std::u16string pattern = start + u".tavelin-*.tmp";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(AsWide(pattern), &found);
  uint64_t total = 0;
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return RecordError();
    *bytes = 0;
    return true;
  }
  do {
    const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
    // Temporary names are ASCII: any other character makes the name none of ours.
    if (!IsOwnTemporaryName(text::Utf16ToUtf8(name, U'?'))) continue;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(AsWide(start + name), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    total += (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  *bytes = total;
  return true;
}

// Loaded as a data file, the library runs nothing and needs nothing beside it; the version
// resource is read in place, without version.dll.
std::string LibraryFileVersion(std::u16string_view path) {
  const std::u16string file(path);
  const HMODULE module = LoadLibraryExW(AsWide(file), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    RecordError();
    return {};
  }
  std::string version;
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  const HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module, found);
  const auto* bytes = static_cast<const unsigned char*>(loaded == nullptr ? nullptr : LockResource(loaded));
  const DWORD size = found == nullptr ? 0 : SizeofResource(module, found);
  for (DWORD at = 0; bytes != nullptr && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    DWORD signature = 0;
    std::memcpy(&signature, bytes + at, sizeof signature);
    if (signature != kFixedInfoSignature) continue;
    VS_FIXEDFILEINFO info{};
    std::memcpy(&info, bytes + at, sizeof info);
    version = VersionText(info);
    break;
  }
  FreeLibrary(module);
  return version;
}

bool MayAppendTo(std::u16string_view path) {
  const std::u16string file(path);
  HANDLE handle = CreateFileW(AsWide(file), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) return RecordError(error);
  // No file yet: whether one may be made in its folder, tried with a file that is gone
  // again when it is closed.
  const size_t slash = file.find_last_of(u"\\/");
  const std::u16string folder = slash == std::u16string::npos ? u"." : file.substr(0, slash);
  const std::u16string probe = folder + u"\\.tavelin-probe-" +
                               AnsiToWide(std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(GetTickCount()));
  handle = CreateFileW(AsWide(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RecordError();
  CloseHandle(handle);
  return true;
}

}  // namespace tavelin::platform
