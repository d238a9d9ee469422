#!/usr/bin/env python3
"""A minimal Python host of Tavelin, written as an example to learn from.

    host.py INSTALL_DIR OPERATION SOURCE TARGET

OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The script
loads the system library from INSTALL_DIR with ctypes, calls the operation once with the
two paths, prints the result code with its name and exits with that code:
0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
64 for a usage error, 69 when the library or an operation could not be used.

On Windows the script needs a 32-bit Python (py -3-32): Tavelin.dll is a 32-bit DLL, which
only a 32-bit process can load.
"""
import ctypes
import os
import sys

EXIT_USAGE, EXIT_UNAVAILABLE = 64, 69  # as in sysexits.h

# The command-line words and the names the library exports them under.
OPERATIONS = {
    "export-encrypt": "DataEncrypt_Export",
    "export-decrypt": "DataDecrypt_Export",
    "import-encrypt": "DataEncrypt_Import",
    "import-decrypt": "DataDecrypt_Import",
}
RESULT_NAMES = {
    0: "RESULT_OK",
    1: "RESULT_FAILED",
    2: "RESULT_ALREADY_PROTECTED",
    3: "RESULT_NOT_PROTECTED",
}
WINDOWS = os.name == "nt"


def load_library(install_dir):
    """The system library from the installation folder, by its full path."""
    if WINDOWS:
        # WinDLL: the operations use the standard Windows API calling convention
        # (__stdcall). Given a full path, ctypes also searches the DLL's own folder for
        # the libraries it needs, where the key device and the output library are.
        return ctypes.WinDLL(os.path.join(os.path.abspath(install_dir), "Tavelin.dll"))
    # CDLL: the C calling convention; dlopen takes a path with a slash as the file itself.
    return ctypes.CDLL(os.path.join(os.path.abspath(install_dir), "libtavelin.so"))


def utf16_path(text):
    """A path as the library takes it: NUL-terminated UTF-16.

    On Windows ctypes.c_wchar_p already is UTF-16. Elsewhere wchar_t is UTF-32, so the
    text is encoded by hand and passed as bytes. (A POSIX argument that was not UTF-8
    reaches Python with escape surrogates, which this refuses with UnicodeEncodeError.)
    """
    if WINDOWS:
        return text
    return (text + "\0").encode("utf-16-le")


def main(argv):
    if len(argv) != 5 or argv[2] not in OPERATIONS or not argv[1]:
        sys.stderr.write(
            "usage: host.py INSTALL_DIR OPERATION SOURCE TARGET\n"
            "  OPERATION: export-encrypt, export-decrypt, import-encrypt or import-decrypt\n"
        )
        return EXIT_USAGE
    install_dir, operation_word, source, target = argv[1:]

    # ctypes would refuse the DLL in a 64-bit Python with an error that does not say why
    # (WinError 193): say it before trying.
    if WINDOWS and ctypes.sizeof(ctypes.c_void_p) != 4:
        sys.stderr.write(
            "this Python runs as a 64-bit process, and Tavelin.dll is a 32-bit DLL that only"
            " a 32-bit process can load: run the script with a 32-bit Python (py -3-32)\n"
        )
        return EXIT_UNAVAILABLE

    try:
        library = load_library(install_dir)
        operation = getattr(library, OPERATIONS[operation_word])
    except (OSError, AttributeError) as error:
        sys.stderr.write(f"could not use the system library: {error}\n")
        return EXIT_UNAVAILABLE

    # int32_t operation(const TavelinPathChar* source, const TavelinPathChar* target)
    path_type = ctypes.c_wchar_p if WINDOWS else ctypes.c_char_p
    operation.argtypes = [path_type, path_type]
    operation.restype = ctypes.c_int32

    try:
        source, target = utf16_path(source), utf16_path(target)
    except UnicodeEncodeError:
        sys.stderr.write("SOURCE and TARGET must be UTF-8 text\n")
        return EXIT_USAGE
    result = operation(source, target)
    print(result, RESULT_NAMES.get(result, "unknown result"), flush=True)
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv))
