/* Tavelin: protection of single files exchanged between two enterprises.
 *
 * A host loads the library (Tavelin.dll on Windows, libtavelin.so on Linux) from its
 * installation folder and calls one of the four operations with a source and a target
 * path. Paths are NUL-terminated UTF-16 strings owned by the caller. The source is only
 * read; the target is created or replaced. Failures are reported through the result code
 * and as lines to the output library beside the system library.
 *
 * Usable from C and C++. On Windows the operations use the standard Windows API calling
 * convention (the called function removes its arguments) and are exported by their
 * undecorated names. A host that links them instead of loading them uses the import
 * library in lib/ (or one made from lib/Tavelin.def), which maps the decorated names these
 * declarations link by (_DataEncrypt_Export@8, ...) to those exports.
 */
#ifndef TAVELIN_H
#define TAVELIN_H

#include <stdint.h>

#if defined(_WIN32)
#define TAVELIN_CALL __stdcall
#if defined(TAVELIN_BUILDING_LIBRARY)
#define TAVELIN_API __declspec(dllexport)
#else
#define TAVELIN_API __declspec(dllimport)
#endif
#else
#define TAVELIN_CALL
#if defined(TAVELIN_BUILDING_LIBRARY)
#define TAVELIN_API __attribute__((visibility("default")))
#else
#define TAVELIN_API
#endif
#endif

#ifdef __cplusplus
typedef char16_t TavelinPathChar;
extern "C" {
#else
typedef uint_least16_t TavelinPathChar; /* one UTF-16 code unit, as char16_t */
#endif

/* Result codes. */
enum {
  RESULT_OK = 0,                /* the target was written */
  RESULT_FAILED = 1,            /* any failure, including missing arguments, and a missing
                                   source of an encrypting operation */
  RESULT_ALREADY_PROTECTED = 2, /* an encrypting operation got a source that is a container */
  RESULT_NOT_PROTECTED = 3      /* a decrypting operation got a source that is no container,
                                   a missing source included (this test comes first) */
};

/* Seals the source for both enterprises (container version 2). */
TAVELIN_API int32_t TAVELIN_CALL DataEncrypt_Export(const TavelinPathChar* source,
                                                    const TavelinPathChar* target);

/* Opens a version-2 container with the current enterprise's key container. */
TAVELIN_API int32_t TAVELIN_CALL DataDecrypt_Export(const TavelinPathChar* source,
                                                    const TavelinPathChar* target);

/* Signs and seals the source for the current enterprise (container version 1). */
TAVELIN_API int32_t TAVELIN_CALL DataEncrypt_Import(const TavelinPathChar* source,
                                                    const TavelinPathChar* target);

/* Verifies and opens a version-1 container. */
TAVELIN_API int32_t TAVELIN_CALL DataDecrypt_Import(const TavelinPathChar* source,
                                                    const TavelinPathChar* target);

/* Pointer types for hosts that resolve the operations at run time. */
typedef int32_t(TAVELIN_CALL* TavelinOperation)(const TavelinPathChar* source,
                                                const TavelinPathChar* target);

#ifdef __cplusplus
}
#endif

#endif /* TAVELIN_H */
