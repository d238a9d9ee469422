/* A minimal Linux host of Tavelin, written as an example to learn from.
 *
 *   host INSTALL_DIR OPERATION SOURCE TARGET
 *
 * OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The
 * program loads INSTALL_DIR/libtavelin.so at run time, calls the operation once with the
 * two paths, prints the result code with its name and exits with that code:
 *   0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
 *   64 for a usage error, 69 when the library or an operation could not be found.
 *
 * Build: cc -std=c11 -I include host_posix.c -ldl   (-ldl only for glibc before 2.34)
 * The program does not link the library: tavelin.h only supplies the result codes and
 * the TavelinOperation pointer type.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavelin.h"

/* Exit statuses of the program itself, beside the result codes (as in sysexits.h). */
enum { EXIT_USAGE = 64, EXIT_UNAVAILABLE = 69 };

/* The command-line words and the names the library exports them under. */
static const struct {
  const char* word;
  const char* exportName;
} kOperations[] = {
    {"export-encrypt", "DataEncrypt_Export"},
    {"export-decrypt", "DataDecrypt_Export"},
    {"import-encrypt", "DataEncrypt_Import"},
    {"import-decrypt", "DataDecrypt_Import"},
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

/* The library takes UTF-16 paths; a Linux command line carries UTF-8. This converts one
 * NUL-terminated UTF-8 string into a newly allocated NUL-terminated UTF-16 string, or
 * returns NULL if the text is not well-formed UTF-8 (or memory ran out). Each UTF-8
 * sequence of 1 to 4 bytes yields one code point; a code point above U+FFFF becomes a
 * surrogate pair. The result never needs more code units than the input has bytes. */
static TavelinPathChar* Utf8ToUtf16(const char* text) {
  const unsigned char* in = (const unsigned char*)text;
  TavelinPathChar* out = malloc((strlen(text) + 1) * sizeof *out);
  if (out == NULL) return NULL;
  size_t n = 0;
  while (*in != 0) {
    const unsigned char lead = *in++;
    /* The lead byte tells how many continuation bytes follow and the smallest code point
     * that may use this length (longer, "overlong" forms are invalid). */
    int more;
    unsigned long point, least;
    if (lead < 0x80) { more = 0; point = lead; least = 0; }
    else if ((lead & 0xE0) == 0xC0) { more = 1; point = lead & 0x1F; least = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { more = 2; point = lead & 0x0F; least = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { more = 3; point = lead & 0x07; least = 0x10000; }
    else goto invalid;
    for (; more > 0; --more, ++in) {
      if ((*in & 0xC0) != 0x80) goto invalid; /* also stops at the terminating NUL */
      point = (point << 6) | (*in & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      goto invalid;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      out[n++] = (TavelinPathChar)(0xD800 + (point >> 10));
      out[n++] = (TavelinPathChar)(0xDC00 + (point & 0x3FF));
    } else {
      out[n++] = (TavelinPathChar)point;
    }
  }
  out[n] = 0;
  return out;
invalid:
  free(out);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 5 || argv[1][0] == 0) return Usage(); /* an empty INSTALL_DIR too */

  const char* exportName = NULL;
  for (size_t i = 0; i < sizeof kOperations / sizeof kOperations[0]; ++i) {
    if (strcmp(argv[2], kOperations[i].word) == 0) exportName = kOperations[i].exportName;
  }
  if (exportName == NULL) return Usage();

  TavelinPathChar* source = Utf8ToUtf16(argv[3]);
  TavelinPathChar* target = Utf8ToUtf16(argv[4]);
  if (source == NULL || target == NULL) {
    fprintf(stderr, "SOURCE and TARGET must be UTF-8 text\n");
    free(source);
    free(target);
    return EXIT_USAGE;
  }

  /* INSTALL_DIR/libtavelin.so, by its path: a name with a slash makes dlopen take the
   * file itself instead of searching the library path. The library finds its output
   * library and key device beside itself. RTLD_NOW resolves every symbol at once, so a
   * broken library fails here and not in the middle of a call. */
  const size_t folderLength = strlen(argv[1]);
  char* library = malloc(folderLength + sizeof "/libtavelin.so");
  if (library == NULL) {
    free(source);
    free(target);
    return EXIT_UNAVAILABLE;
  }
  strcpy(library, argv[1]);
  strcat(library, "/libtavelin.so");
  void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "could not load %s: %s\n", library, dlerror());
    free(library);
    free(source);
    free(target);
    return EXIT_UNAVAILABLE;
  }

  /* POSIX allows converting the object pointer dlsym returns to a function pointer. */
  TavelinOperation operation = (TavelinOperation)dlsym(module, exportName);
  if (operation == NULL) {
    fprintf(stderr, "%s exports no %s\n", library, exportName);
    dlclose(module);
    return EXIT_UNAVAILABLE;
  }

  const int32_t result = operation(source, target);
  printf("%d %s\n", (int)result, ResultName(result));
  fflush(stdout);

  /* The library stays loaded until the process ends, as hosts keep it: the key device
     beside it may hold state (its crypto library's pools) for the whole process. */
  free(library);
  free(source);
  free(target);
  return (int)result;
}
