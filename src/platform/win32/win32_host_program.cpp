// The standard streams and the environment of host programs on Windows. A console is
// written in UTF-16, since its code page (often 437 or 936) holds few of the characters a
// path may have; a redirected stream gets UTF-8, which any reader of the file can decode.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "platform/host_services.h"
#include "platform/secure_wipe.h"
#include "platform/win32/win32_error.h"

namespace tavelin::platform {

using win32::AsWide;
using win32::RecordError;

namespace {

// A console handle answers GetConsoleMode; a file or a pipe does not.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Older consoles refuse very long writes, so the text goes in pieces, never splitting a
// surrogate pair.
constexpr size_t kConsolePiece = 8192;

void WriteStandard(DWORD which, FILE* stream, std::string_view text) {
  // Whatever the C library's stream still holds goes first, on either road.
  std::fflush(stream);
  const HANDLE handle = GetStdHandle(which);
  if (!IsConsole(handle)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return;
  }
  const std::u16string wide = Utf8ToWide(text);
  size_t done = 0;
  while (done < wide.size()) {
    size_t piece = std::min(wide.size() - done, kConsolePiece);
    if (piece > 1 && wide[done + piece - 1] >= 0xD800 && wide[done + piece - 1] <= 0xDBFF) {
      --piece;
    }
    DWORD written = 0;
    if (!WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(wide.data() + done),
                       static_cast<DWORD>(piece), &written, nullptr) ||
        written == 0) {
      RecordError();
      return;
    }
    done += written;
  }
}

// The console's input mode from before the prompt turned its echo off, for a Ctrl-C or a
// closed console while it waits: the console would otherwise stay without echo.
HANDLE gPromptInput = nullptr;
DWORD gEchoingMode = 0;

BOOL WINAPI RestoreEchoAndEnd(DWORD) {
  SetConsoleMode(gPromptInput, gEchoingMode);
  return FALSE;  // the next handler, in the end the default one, ends the process as usual
}

}  // namespace

void WriteStandardOutput(std::string_view text) {
  WriteStandard(STD_OUTPUT_HANDLE, stdout, text);
}

void WriteStandardError(std::string_view text) { WriteStandard(STD_ERROR_HANDLE, stderr, text); }

bool StandardErrorIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

bool StandardInputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool ReadLineUnechoed(std::string_view prompt, std::string* line) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!IsConsole(input) || !GetConsoleMode(input, &saved)) return false;
  // Line input stays on (the console edits the line); only its echo goes.
  const DWORD quiet = (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT;
  gPromptInput = input;
  gEchoingMode = saved;
  SetConsoleCtrlHandler(RestoreEchoAndEnd, TRUE);
  if (!SetConsoleMode(input, quiet)) {
    RecordError();
    SetConsoleCtrlHandler(RestoreEchoAndEnd, FALSE);
    return false;
  }
  WriteStandardError(prompt);
  std::u16string wide;
  bool ended = false;
  for (;;) {
    wchar_t piece[256];
    DWORD got = 0;
    if (!ReadConsoleW(input, piece, 256, &got, nullptr) || got == 0) break;
    wide.append(reinterpret_cast<const char16_t*>(piece), got);
    const size_t end = wide.find(u'\n');
    if (end != std::u16string::npos) {
      wide.resize(end);
      ended = true;
      break;
    }
  }
  SetConsoleMode(input, saved);
  SetConsoleCtrlHandler(RestoreEchoAndEnd, FALSE);
  if (!wide.empty() && wide.back() == u'\r') wide.pop_back();
  WriteStandardError("\n");  // the console showed nothing of the line, not even its end
  *line = WideToUtf8(wide);
  SecureWipe(wide.data(), wide.size() * sizeof(char16_t));
  return ended || !line->empty();
}

bool MayWrite(std::u16string_view path) {
  const std::u16string terminated(path);
  const DWORD attributes = GetFileAttributesW(AsWide(terminated));
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing there to ask about
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Opening with just the right asked for makes the system check the ACL for it.
  const HANDLE handle = CreateFileW(
      AsWide(terminated), folder ? FILE_ADD_FILE : FILE_APPEND_DATA,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    // A read-only file's attribute refuses writes whatever the ACL grants.
    return folder || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  }
  return GetLastError() != ERROR_ACCESS_DENIED;
}

std::string LibraryLoadErrorText() { return ErrorText(LastError()); }

std::u16string EnvironmentValue(const char* name) {
  const std::u16string wideName = AnsiToWide(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(AsWide(wideName), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};  // unset, or set to nothing
    if (length < buffer.size()) return std::u16string(buffer.begin(), buffer.begin() + length);
    // Too small: the length asked for counts the terminator. The value may grow between
    // the two calls, hence the loop.
    buffer.resize(length);
  }
}

}  // namespace tavelin::platform
