/* A minimal Windows host of Tavelin, written as an example to learn from.
 *
 *   host INSTALL_DIR OPERATION SOURCE TARGET
 *
 * OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The
 * program loads INSTALL_DIR\Tavelin.dll at run time, calls the operation once with the
 * two paths, prints the result code with its name and exits with that code:
 *   0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
 *   64 for a usage error, 69 when the library or an operation could not be found.
 *
 * Build (mingw-w64): i686-w64-mingw32-gcc -std=c11 -municode -I include host_windows.c
 * The program does not link the library: tavelin.h only supplies the result codes and
 * the TavelinOperation pointer type.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "tavelin.h"

/* Exit statuses of the program itself, beside the result codes (as in sysexits.h). */
enum { EXIT_USAGE = 64, EXIT_UNAVAILABLE = 69 };

/* The command-line words and the names the library exports them under. */
static const struct {
  const wchar_t* word;
  const char* exportName;
} kOperations[] = {
    {L"export-encrypt", "DataEncrypt_Export"},
    {L"export-decrypt", "DataDecrypt_Export"},
    {L"import-encrypt", "DataEncrypt_Import"},
    {L"import-decrypt", "DataDecrypt_Import"},
};

static const char* ResultName(int32_t result) {
  switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_FAILED: return "RESULT_FAILED";
    case RESULT_ALREADY_PROTECTED: return "RESULT_ALREADY_PROTECTED";
    case RESULT_NOT_PROTECTED: return "RESULT_NOT_PROTECTED";
    default: return "unknown result";
  }
}

static int Usage(void) {
  fprintf(stderr,
          "usage: host INSTALL_DIR OPERATION SOURCE TARGET\n"
          "  OPERATION: export-encrypt, export-decrypt, import-encrypt or import-decrypt\n");
  return EXIT_USAGE;
}

/* wmain (linked with -municode) receives the command line as UTF-16 words, which is what
 * the library takes: no conversion is needed, and any file name the system allows works. */
int wmain(int argc, wchar_t** argv) {
  if (argc != 5 || argv[1][0] == 0) return Usage(); /* an empty INSTALL_DIR too */

  const char* exportName = NULL;
  for (size_t i = 0; i < sizeof kOperations / sizeof kOperations[0]; ++i) {
    if (wcscmp(argv[2], kOperations[i].word) == 0) exportName = kOperations[i].exportName;
  }
  if (exportName == NULL) return Usage();

  /* INSTALL_DIR\Tavelin.dll, by its full path: LoadLibraryExW's behaviour with
   * LOAD_WITH_ALTERED_SEARCH_PATH is undefined for a relative one (Wine fails it with error
   * 126), so a relative INSTALL_DIR is made full first. The first call asks for the length. */
  const DWORD folderLength = GetFullPathNameW(argv[1], 0, NULL, NULL);
  wchar_t* library =
      folderLength == 0 ? NULL : malloc((folderLength + sizeof "\\Tavelin.dll") * sizeof *library);
  if (library == NULL || GetFullPathNameW(argv[1], folderLength, library, NULL) >= folderLength) {
    fprintf(stderr, "could not make a full path of %ls (system error %lu)\n", argv[1],
            GetLastError());
    free(library);
    return EXIT_UNAVAILABLE;
  }
  const size_t end = wcslen(library);
  if (library[end - 1] != L'\\' && library[end - 1] != L'/') wcscat(library, L"\\");
  wcscat(library, L"Tavelin.dll");

  /* LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for the DLL's own dependencies in
   * the DLL's folder first rather than in this program's folder: the key device and the
   * output library of the installation sit beside Tavelin.dll. */
  HMODULE module = LoadLibraryExW(library, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == NULL) {
    fprintf(stderr, "could not load %ls (system error %lu)\n", library, GetLastError());
    free(library);
    return EXIT_UNAVAILABLE;
  }

  /* The operations are exported by their undecorated names. GetProcAddress returns a
   * generic FARPROC; the cast through void (*)(void) converts it to the real type. */
  TavelinOperation operation =
      (TavelinOperation)(void (*)(void))GetProcAddress(module, exportName);
  if (operation == NULL) {
    fprintf(stderr, "%ls exports no %s\n", library, exportName);
    FreeLibrary(module);
    free(library);
    return EXIT_UNAVAILABLE;
  }

  /* On Windows wchar_t is one UTF-16 code unit, the same as TavelinPathChar. */
  const int32_t result = operation((const TavelinPathChar*)argv[3],
                                   (const TavelinPathChar*)argv[4]);
  printf("%d %s\n", (int)result, ResultName(result));
  fflush(stdout);

  /* The library stays loaded until the process ends, as hosts keep it: the key device
     beside it may hold state (its crypto library's pools) for the whole process. */
  free(library);
  return (int)result;
}
