// A host built as an MSVC toolchain builds one: compiled for the MSVC ABI
// (clang --target=i686-pc-windows-msvc) from include/tavelin.h, linked by an MSVC-style
// linker (lld-link /nodefaultlib) against lib/Tavelin.lib. No C runtime and no Windows SDK
// are involved, so what links is the header's declarations and the import library alone,
// plus two kernel32 functions declared here.
//
//   msvc_abi_host OPERATION SOURCE TARGET
//
// Runs from the installation folder (the loader binds the Tavelin.dll beside it) and exits
// with the operation's result code, or 64 for a usage error. The call goes through the
// header's wchar_t helper for TavelinOperation pointers, so the words of the command line
// reach the operation as they came.
#include "tavelin.h"

extern "C" {
__declspec(dllimport) wchar_t* __stdcall GetCommandLineW(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int exitCode);
}

namespace {

constexpr unsigned kExitUsage = 64;
constexpr int kMaxWords = 8;

// Splits the command line in place as the C runtime does for argv: words end at blanks
// outside quotes; 2n backslashes before a quote are n backslashes and the quote opens or
// closes, 2n+1 are n backslashes and a literal quote; other backslashes are themselves.
// The first word, the program, takes no escapes. Returns the number of words, or
// kMaxWords + 1 when there are more.
int SplitCommandLine(wchar_t* in, wchar_t* words[kMaxWords]) {
  int count = 0;
  for (;;) {
    while (*in == L' ' || *in == L'\t') ++in;
    if (*in == 0) return count;
    if (count == kMaxWords) return count + 1;
    wchar_t* out = in;
    words[count] = out;
    const bool program = count++ == 0;
    bool quoted = false;
    while (*in != 0 && (quoted || (*in != L' ' && *in != L'\t'))) {
      int backslashes = 0;
      if (!program) {
        while (in[backslashes] == L'\\') ++backslashes;
      }
      if (backslashes > 0 && in[backslashes] == L'"') {
        for (int i = 0; i < backslashes / 2; ++i) *out++ = L'\\';
        in += backslashes;
        if (backslashes % 2 == 1) *out++ = *in++;  // an escaped quote
      } else if (backslashes > 0) {
        for (int i = 0; i < backslashes; ++i) *out++ = *in++;
      } else if (*in == L'"') {
        quoted = !quoted;
        ++in;
      } else {
        *out++ = *in++;
      }
    }
    const bool end = *in == 0;
    *out = 0;  // may take the place of the blank that ended the word
    if (end) return count;
    ++in;
  }
}

bool Equal(const wchar_t* a, const wchar_t* b) {
  while (*a != 0 && *a == *b) { ++a; ++b; }
  return *a == *b;
}

// The header's declarations, bound through Tavelin.lib; null for an unknown word.
TavelinOperation OperationNamed(const wchar_t* word) {
  if (Equal(word, L"export-encrypt")) return DataEncrypt_Export;
  if (Equal(word, L"export-decrypt")) return DataDecrypt_Export;
  if (Equal(word, L"import-encrypt")) return DataEncrypt_Import;
  if (Equal(word, L"import-decrypt")) return DataDecrypt_Import;
  return nullptr;
}

}  // namespace

extern "C" void __stdcall HostMain() {
  wchar_t* words[kMaxWords];
  const int count = SplitCommandLine(GetCommandLineW(), words);
  if (count != 4) ExitProcess(kExitUsage);
  const TavelinOperation operation = OperationNamed(words[1]);
  if (operation == nullptr) ExitProcess(kExitUsage);
  ExitProcess(static_cast<unsigned>(TavelinCallOperation(operation, words[2], words[3])));
}
