/* Tavelin: protection of single files exchanged between two enterprises.
 *
 * A host loads the library (Tavelin.dll on Windows, libtavelin.so on Linux) from its
 * installation folder and calls one of the four operations with a source and a target
 * path. Paths are NUL-terminated UTF-16 strings owned by the caller. The source is only
 * read; the target is created or replaced.
 *
 * Usable from C and C++. On Windows the operations use the standard Windows API calling
 * convention (the called function removes its arguments) and are exported by their
 * undecorated names. A host that links them instead of loading them uses an import library
 * of lib/ (libTavelin.dll.a for mingw-w64, Tavelin.lib for MSVC, or one made from
 * lib/Tavelin.def), which maps the decorated names these declarations link by
 * (_DataEncrypt_Export@8, ...) to those exports.
 *
 * What a host must know:
 *
 * - Windows: Tavelin.dll is a 32-bit (x86) library, so the host must run as a 32-bit
 *   process. A 64-bit process cannot load it: .NET throws BadImageFormatException (build
 *   the program for x86, not AnyCPU), a 64-bit Python fails with WinError 193.
 * - Threads: the operations may be called from several threads at once. The steps that use
 *   the key device's one container run one call at a time inside the library, so calls
 *   that decrypt or sign wait for each other there; the rest runs in parallel.
 * - Memory: the content buffers of all calls in progress (on the usual path, a key device
 *   that encrypts piece by piece) come from one budget of the process: 64 MiB in the 32-bit
 *   DLL, 128 MiB in the 64-bit library; a call takes at most about 8 MiB of it, a small
 *   file what its content needs. A call whose buffers do not fit now waits until calls
 *   before it give theirs back, first come first served, instead of failing, and starts no
 *   thread while it waits; one whose buffers the process cannot give at all fails with its
 *   memory line. A call adds at most two threads of its own, and the process at most three
 *   more for reading large containers, each with a stack of 256 KiB, whatever the host's
 *   default.
 * - Paths: a relative path resolves against the process's current folder at the time of
 *   the call, not against the installation folder. The library finds its own files (the
 *   output library, cer/) beside itself, wherever the host runs from. The key device
 *   beside it is bound by the system's loader: on Windows a host that does not run from
 *   the installation folder loads the library by full path with LoadLibraryExW and
 *   LOAD_WITH_ALTERED_SEARCH_PATH, or the loader looks for the key device elsewhere.
 * - Unloading: a host may unload the library (FreeLibrary, dlclose) when no call is in
 *   progress on any thread; unloading during a call is undefined. It keeps the output
 *   library it loaded at start-up loaded until the process ends, and a library loaded
 *   again starts afresh (its folder, its output library, its test of the key device).
 * - Results: the result code is all a call returns. Why a call failed is written as lines
 *   to the output library beside the system library; the host gets no text and no error
 *   number (the thread's last-error value or errno after a call says nothing about it).
 * - Failures with no line: an encrypting operation whose source is a null pointer or names
 *   no file (a misspelt or wrongly converted name, a relative path against another current
 *   folder) returns 1 and logs nothing; so does any operation given a null target once its
 *   source passed the container test, and one ended by an exception inside the library
 *   (memory exhausted). A decrypting operation given a missing source returns 3, with the
 *   line that says it is no container. A host checks its paths itself before the call:
 *   the source exists and is a file, the target is set.
 *
 * The reference for host authors is docs/hosts.md; the log lines are in docs/log-lines.md.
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
  RESULT_FAILED = 1,            /* any failure, including a null target, and a null or
                                   missing source of an encrypting operation */
  RESULT_ALREADY_PROTECTED = 2, /* an encrypting operation got a source that is a container */
  RESULT_NOT_PROTECTED = 3      /* a decrypting operation got a source that is no container,
                                   a null or missing source included (this test comes
                                   first) */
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

#if defined(_WIN32) && defined(__cplusplus)
/* C++ on Windows: wchar_t is one UTF-16 code unit there, the same as char16_t, but the two
 * are distinct types. These overloads take wchar_t paths (wmain's argv, std::wstring's
 * c_str(), the Windows API's strings) and call the exports above; they are inline and add
 * no export. With them a function name alone names two functions: `auto p =
 * &DataEncrypt_Export` is ambiguous, while a TavelinOperation initialised with the name
 * gets the export. */
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds one UTF-16 code unit");

inline int32_t DataEncrypt_Export(const wchar_t* source, const wchar_t* target) {
  return DataEncrypt_Export(reinterpret_cast<const char16_t*>(source),
                            reinterpret_cast<const char16_t*>(target));
}

inline int32_t DataDecrypt_Export(const wchar_t* source, const wchar_t* target) {
  return DataDecrypt_Export(reinterpret_cast<const char16_t*>(source),
                            reinterpret_cast<const char16_t*>(target));
}

inline int32_t DataEncrypt_Import(const wchar_t* source, const wchar_t* target) {
  return DataEncrypt_Import(reinterpret_cast<const char16_t*>(source),
                            reinterpret_cast<const char16_t*>(target));
}

inline int32_t DataDecrypt_Import(const wchar_t* source, const wchar_t* target) {
  return DataDecrypt_Import(reinterpret_cast<const char16_t*>(source),
                            reinterpret_cast<const char16_t*>(target));
}

/* Calls an operation resolved at run time (GetProcAddress) with wchar_t paths. */
inline int32_t TavelinCallOperation(TavelinOperation operation, const wchar_t* source,
                                    const wchar_t* target) {
  return operation(reinterpret_cast<const char16_t*>(source),
                   reinterpret_cast<const char16_t*>(target));
}
#endif

#endif /* TAVELIN_H */
