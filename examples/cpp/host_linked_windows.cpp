// A Windows host of Tavelin in C++ that links the import library, written as an example to
// learn from.
//
//   host INSTALL_DIR OPERATION SOURCE TARGET
//
// The words, the output and the exit statuses are those of examples/c/host_windows.c: the
// program calls the operation once with the two paths, prints the result code with its name
// and exits with that code (64 for a usage error, 69 when the library is not INSTALL_DIR's).
//
// tavelin.h declares the operations inside extern "C", so C++ links them by their C names;
// the Windows loader binds them before main, through lib/libTavelin.dll.a (an MSVC host
// links lib/Tavelin.lib). For C++ on Windows the header adds inline overloads that take
// wchar_t paths, so wmain's words go to the operations as they are. The loader takes the first Tavelin.dll it
// finds, starting in the program's own folder: so the program belongs in the installation
// folder, and it checks that the library it got is INSTALL_DIR's, since any other
// Tavelin.dll would work with another installation's keys.
//
// Build (mingw-w64) from the package's folder, which holds include/ and lib/; -static links
// the C++ and gcc run-time libraries in, which no installation ships as DLLs (without it
// Windows refuses to start the program for want of libstdc++-6.dll and libgcc_s_dw2-1.dll):
//   i686-w64-mingw32-g++ -std=c++20 -municode -static -I include host_linked_windows.cpp -L lib -lTavelin
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "tavelin.h"

namespace {

// Exit statuses of the program itself, beside the result codes (as in sysexits.h).
constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;

const char* ResultName(std::int32_t result) {
  switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_FAILED: return "RESULT_FAILED";
    case RESULT_ALREADY_PROTECTED: return "RESULT_ALREADY_PROTECTED";
    case RESULT_NOT_PROTECTED: return "RESULT_NOT_PROTECTED";
    default: return "unknown result";
  }
}

int Usage() {
  std::fputs("usage: host INSTALL_DIR OPERATION SOURCE TARGET\n"
             "  OPERATION: export-encrypt, export-decrypt, import-encrypt or import-decrypt\n",
             stderr);
  return kExitUsage;
}

// The Tavelin.dll this process was started with: one module by that name is loaded.
HMODULE LoadedLibrary() { return GetModuleHandleW(L"Tavelin.dll"); }

// Whether that library is the one in `folder`. GetModuleHandleW, given a full path, finds a
// loaded module by that path regardless of case; a Tavelin.dll from anywhere else is
// another module, or none.
bool LoadedFrom(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path library = std::filesystem::absolute(folder / L"Tavelin.dll", error);
  if (error) return false;
  const HMODULE installed = GetModuleHandleW(library.make_preferred().c_str());
  return installed != nullptr && installed == LoadedLibrary();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 || argv[1][0] == 0) return Usage();  // an empty INSTALL_DIR too

  // The command-line words and the header's overloads for wchar_t paths; calling one calls
  // Tavelin.dll's export, as the loader bound it.
  struct Command {
    std::wstring_view word;
    std::int32_t (*operation)(const wchar_t* source, const wchar_t* target);
  };
  const Command commands[] = {
      {L"export-encrypt", DataEncrypt_Export},
      {L"export-decrypt", DataDecrypt_Export},
      {L"import-encrypt", DataEncrypt_Import},
      {L"import-decrypt", DataDecrypt_Import},
  };
  std::int32_t (*operation)(const wchar_t*, const wchar_t*) = nullptr;
  for (const Command& command : commands) {
    if (command.word == argv[2]) operation = command.operation;
  }
  if (operation == nullptr) return Usage();

  if (!LoadedFrom(argv[1])) {
    wchar_t loaded[MAX_PATH] = L"";
    GetModuleFileNameW(LoadedLibrary(), loaded, MAX_PATH);
    std::fprintf(stderr,
                 "this program runs with %ls, not with the Tavelin.dll of INSTALL_DIR %ls\n",
                 loaded, argv[1]);
    return kExitUnavailable;
  }

  const std::int32_t result = operation(argv[3], argv[4]);
  std::printf("%d %s\n", static_cast<int>(result), ResultName(result));
  std::fflush(stdout);
  return static_cast<int>(result);
}
