"""Tavelin's system library for Python hosts.

    import tavelin

    with tavelin.Library("/opt/tavelin") as library:
        result = library.export_encrypt("report.txt", "report.tvl")
        if result != tavelin.Result.SUCCESS:
            ...

``Library`` loads the system library (``Tavelin.dll``, a 32-bit DLL, on Windows;
``libtavelin.so`` on Linux) by its full path from an installation folder, which holds it
beside the key device, the output library and ``cer/``. Each of the four operations takes a
source and a target path (``str`` or ``os.PathLike``) and returns a ``Result``; the reasons
for a failure are the lines the call adds to the installation's output library, not an
exception.

The operations may be called from several threads at once. Relative paths are resolved
against the process's current folder when the call is made.
"""
import ctypes
import enum
import os
import threading

__all__ = ["Library", "Result"]

# Whether the library is Windows' DLL; read when a Library is made.
_windows = os.name == "nt"


class Result(enum.IntEnum):
    """The result code of an operation."""

    #: The target was written.
    SUCCESS = 0
    #: Any failure. An encrypting operation also gives it for a source that does not exist
    #: or cannot be opened, without a line in the log: check the source before the call to
    #: tell the user why.
    FAILED = 1
    #: An encrypting operation got a source that already is a container (a file of 12 bytes
    #: or more whose first byte is the letter V).
    ALREADY_PROTECTED = 2
    #: A decrypting operation got a source that is no container; a missing source too.
    NOT_PROTECTED = 3


# The methods and the names the library exports them under.
_EXPORTS = {
    "export_encrypt": "DataEncrypt_Export",
    "export_decrypt": "DataDecrypt_Export",
    "import_encrypt": "DataEncrypt_Import",
    "import_decrypt": "DataDecrypt_Import",
}


def _library_file():
    return "Tavelin.dll" if _windows else "libtavelin.so"


def _utf16_path(path, name):
    """A path as the library takes it: NUL-terminated UTF-16.

    On Windows ctypes.c_wchar_p already is UTF-16. Elsewhere wchar_t is UTF-32, so the text
    is encoded by hand and passed as bytes.
    """
    text = os.fsdecode(path)  # str, or os.PathLike; TypeError for anything else
    if "\0" in text:
        # The library reads up to the first NUL: the path would name another file.
        raise ValueError(f"{name} {text!r} holds a NUL character, which would end it early")
    if _windows:
        return text
    try:
        return (text + "\0").encode("utf-16-le")
    except UnicodeEncodeError:
        # A POSIX name that is not UTF-8 reaches Python with escape surrogates; the library
        # would take them for other characters and name another file.
        raise ValueError(
            f"{name} {text!r} is not valid UTF-8, so the library would take it for another name"
        ) from None


class Library:
    """The system library of one installation folder and its four operations.

    ``Library(installation_folder)`` loads it, raising ``OSError`` naming the library's path
    when it cannot be loaded, and on Windows when Python runs as a 64-bit
    process, which cannot load the 32-bit DLL. As a context manager it is closed on leaving:
    later calls raise ``ValueError``. ctypes does not unload a library, so the system library
    stays loaded until the process ends, as hosts keep it.
    """

    def __init__(self, installation_folder):
        folder = os.fsdecode(installation_folder)
        if not folder:
            raise ValueError("the installation folder is empty (for the current folder give '.')")
        folder = os.path.abspath(folder)
        path = os.path.join(folder, _library_file())
        if _windows and ctypes.sizeof(ctypes.c_void_p) != 4:
            # ctypes would refuse the DLL with an error that does not say why (WinError 193).
            raise OSError(
                "this Python runs as a 64-bit process, and Tavelin.dll is a 32-bit DLL that"
                f" only a 32-bit process can load: use a 32-bit Python (py -3-32) for {path}"
            )
        try:
            if _windows:
                # WinDLL: the operations are __stdcall. Given a full path, ctypes also
                # searches the DLL's own folder for the libraries it needs, where the key
                # device and the output library are.
                library = ctypes.WinDLL(path)
            else:
                # CDLL: the C convention; dlopen takes a path with a slash as the file itself.
                library = ctypes.CDLL(path)
        except OSError as cause:
            raise OSError(f"could not load {path}: {cause}") from cause
        path_type = ctypes.c_wchar_p if _windows else ctypes.c_char_p
        self._operations = {}
        for method, export in _EXPORTS.items():
            try:
                operation = getattr(library, export)
            except AttributeError:
                raise OSError(f"{path} exports no {export}") from None
            # int32_t operation(const TavelinPathChar* source, const TavelinPathChar* target)
            operation.argtypes = [path_type, path_type]
            operation.restype = ctypes.c_int32
            self._operations[method] = operation
        self.path = path
        self._closed = False
        self._lock = threading.Lock()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def close(self):
        """Ends the use of this object: later calls raise ValueError."""
        with self._lock:
            self._closed = True

    def __repr__(self):
        state = " closed" if self._closed else ""
        return f"<tavelin.Library {self.path!r}{state}>"

    def _call(self, method, source, target):
        with self._lock:
            if self._closed:
                raise ValueError(f"{method} on a closed tavelin.Library")
            operation = self._operations[method]
        return Result(operation(_utf16_path(source, "source"), _utf16_path(target, "target")))

    def export_encrypt(self, source, target):
        """Seals source for both enterprises into target (a version-2 container).

        Returns SUCCESS, FAILED (a missing source too, with no line in the log) or
        ALREADY_PROTECTED.
        """
        return self._call("export_encrypt", source, target)

    def export_decrypt(self, source, target):
        """Opens the version-2 container source into target with the current enterprise's
        key container. Returns SUCCESS, FAILED or NOT_PROTECTED (a missing source too).
        """
        return self._call("export_decrypt", source, target)

    def import_encrypt(self, source, target):
        """Signs and seals source for the current enterprise into target (a version-1
        container). Returns SUCCESS, FAILED (a missing source too, with no line in the log)
        or ALREADY_PROTECTED.
        """
        return self._call("import_encrypt", source, target)

    def import_decrypt(self, source, target):
        """Verifies and opens the version-1 container source into target. Returns SUCCESS,
        FAILED or NOT_PROTECTED (a missing source too).
        """
        return self._call("import_decrypt", source, target)
