#!/usr/bin/env python3
"""A minimal Python host of Tavelin, written as an example to learn from.

    host.py INSTALL_DIR OPERATION SOURCE TARGET

OPERATION is export-encrypt, export-decrypt, import-encrypt or import-decrypt. The script
loads the system library from INSTALL_DIR with the tavelin module (the wheel
tavelin-VERSION-py3-none-any.whl: pip install it), calls the operation once with the two
paths, prints the result code with its name and exits with that code:
0 RESULT_OK, 1 RESULT_FAILED, 2 RESULT_ALREADY_PROTECTED, 3 RESULT_NOT_PROTECTED,
64 for a usage error, 69 when the library could not be used.

On Windows the script needs a 32-bit Python (py -3-32): Tavelin.dll is a 32-bit DLL, which
only a 32-bit process can load.
"""
import sys

import tavelin

EXIT_USAGE, EXIT_UNAVAILABLE = 64, 69  # as in sysexits.h

# The command-line words and the methods they call.
OPERATIONS = {
    "export-encrypt": tavelin.Library.export_encrypt,
    "export-decrypt": tavelin.Library.export_decrypt,
    "import-encrypt": tavelin.Library.import_encrypt,
    "import-decrypt": tavelin.Library.import_decrypt,
}
RESULT_NAMES = {
    tavelin.Result.SUCCESS: "RESULT_OK",
    tavelin.Result.FAILED: "RESULT_FAILED",
    tavelin.Result.ALREADY_PROTECTED: "RESULT_ALREADY_PROTECTED",
    tavelin.Result.NOT_PROTECTED: "RESULT_NOT_PROTECTED",
}


def main(argv):
    if len(argv) != 5 or argv[2] not in OPERATIONS or not argv[1]:
        sys.stderr.write(
            "usage: host.py INSTALL_DIR OPERATION SOURCE TARGET\n"
            "  OPERATION: export-encrypt, export-decrypt, import-encrypt or import-decrypt\n"
        )
        return EXIT_USAGE
    install_dir, operation_word, source, target = argv[1:]

    try:
        library = tavelin.Library(install_dir)
    except OSError as error:
        sys.stderr.write(f"{error}\n")
        return EXIT_UNAVAILABLE

    with library:
        try:
            result = OPERATIONS[operation_word](library, source, target)
        except ValueError as error:  # a name that is not UTF-8, or holds a NUL
            sys.stderr.write(f"{error}\n")
            return EXIT_USAGE
    print(int(result), RESULT_NAMES[result], flush=True)
    return int(result)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
