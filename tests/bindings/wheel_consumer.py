"""A Python program that uses the tavelin module as a user of the wheel does, run by the
interpreter of the virtual environment the wheel was installed into (check_python_wheel.sh).

    python wheel_consumer.py INSTALL_A INSTALL_B WORK_DIR

A file with a CJK name goes from A to B with the export operations and back with the import
operations, then the errors a user meets. Each check prints "ok: WHAT" or "FAILED: WHAT"; the
exit status is 1 when any failed.
"""
import os
import pathlib
import random
import sys

import tavelin

failures = 0


def check(passed, what):
    global failures
    print(("ok: " if passed else "FAILED: ") + what, flush=True)
    if not passed:
        failures += 1


def raises(kind, words, call, what):
    """call() should raise a kind whose message holds words (when given)."""
    try:
        call()
    except kind as error:
        check(words is None or words in str(error), f"{what} ({type(error).__name__}: {error})")
    except Exception as error:  # noqa: BLE001 - any other kind is the failure reported
        check(False, f"{what} ({type(error).__name__}: {error})")
    else:
        check(False, f"{what} (nothing raised)")


def main(a, b, work):
    work = pathlib.Path(work)
    check(os.path.commonpath([tavelin.__file__, sys.prefix]) == sys.prefix,
          f"the module is the environment's: {tavelin.__file__}")
    content = b"P" + random.Random(7).randbytes(69999)  # P: not the container's mark
    plain = work / "報告書_テスト.txt"
    plain.write_bytes(content)
    exported, opened = work / "報告書.tvl", str(work / "開いた.txt")
    imported, back = work / "返信.tvl", work / "戻り.txt"

    with tavelin.Library(a) as at_a, tavelin.Library(pathlib.Path(b)) as at_b:
        check(at_a.path == os.path.join(os.path.abspath(a), "libtavelin.so"),
              f"the library is A's: {at_a.path}")
        # pathlib paths and str paths alike.
        steps = [
            ("export_encrypt at A", at_a.export_encrypt(plain, exported)),
            ("export_decrypt at B", at_b.export_decrypt(exported, opened)),
            ("import_encrypt at B", at_b.import_encrypt(opened, str(imported))),
            ("import_decrypt at A", at_a.import_decrypt(str(imported), back)),
        ]
        for what, result in steps:
            check(result is tavelin.Result.SUCCESS, f"{what}: {result!r}")
        check(pathlib.Path(opened).read_bytes() == content, "B opened the original bytes")
        check(back.read_bytes() == content, "A got the original bytes back")
        check(exported.read_bytes()[:2] == b"V\x02", "export_encrypt made a version-2 container")
        check(imported.read_bytes()[:2] == b"V\x01", "import_encrypt made a version-1 container")

        # The result codes other than success, as the IntEnum names them.
        again = at_a.export_encrypt(exported, work / "again.tvl")
        check(again is tavelin.Result.ALREADY_PROTECTED and again == 2,
              f"a container sealed again: {again!r}")
        plain_to_decrypt = at_b.export_decrypt(plain, work / "never.txt")
        check(plain_to_decrypt is tavelin.Result.NOT_PROTECTED,
              f"a plain file to export_decrypt: {plain_to_decrypt!r}")
        missing_source = at_a.export_encrypt(work / "missing.txt", work / "m.tvl")
        check(missing_source is tavelin.Result.FAILED, f"a missing source: {missing_source!r}")

        # Paths that would reach the library as another name, or none.
        cut = work / "cut.tvl"  # read up to the NUL, the target would be this
        raises(ValueError, "NUL", lambda: at_a.export_encrypt(plain, str(cut) + "\0.txt"),
               "a target holding a NUL")
        check(not cut.exists(), "nothing was written for the target holding a NUL")
        not_utf8 = os.fsdecode(os.fsencode(str(work)) + b"/sealed\xff.tvl")
        raises(ValueError, "UTF-8", lambda: at_a.export_encrypt(plain, not_utf8),
               "a target that is not UTF-8")
        check(sorted(p.name for p in work.glob("sealed*")) == [],
              "nothing was written for the name that is not UTF-8")
        raises(TypeError, None, lambda: at_a.export_encrypt(None, exported), "a None source")

    raises(ValueError, "closed", lambda: at_a.export_encrypt(plain, exported),
           "a call after the with block")

    missing = work / "no-such-installation"
    raises(OSError, str(missing / "libtavelin.so"), lambda: tavelin.Library(missing),
           "a missing folder, its library's path named")
    raises(ValueError, "empty", lambda: tavelin.Library(""), "an empty folder name")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
