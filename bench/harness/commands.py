"""The commands a bench run times, and the untimed runs that make their inputs.

Every path is relative to the scratch folder, which is the working folder of every run, so
the same words serve the native programs and the Windows ones under Wine.
"""
from dataclasses import dataclass, field, replace

# The development key device's test switch: non-standard padding, so the system takes
# its whole-file path.
WHOLE_FILE_SWITCH = {"IPK2QZT_NONSTANDARD_PADDING": "1"}

TARGET = object()  # stands in an argv for the run's target path


@dataclass(frozen=True)
class Tools:
    tavelin: tuple  # the native host program
    yardstick: tuple  # the work without the system (bench/yardstick.cpp)
    install: str  # the installation it uses
    openssl: tuple
    wine_tavelin: tuple  # wine and the Windows host program
    wine_install: str  # the installation made by the Windows development kit


@dataclass(frozen=True)
class Command:
    label: str
    argv: tuple  # TARGET marks where the target path goes
    target: str  # None: the command writes no file
    kind: str  # "encrypt", "decrypt" or "copy": the baseline it is set beside
    operation: str = None  # export-encrypt ... import-decrypt for the system's rows
    is_baseline: bool = False  # openssl, cp or the yardstick, not the system
    is_yardstick: bool = False
    reads: str = None  # the input file, which cold runs drop from the page cache first
    equals_source: bool = False  # its target must be the source byte for byte
    env: dict = field(default_factory=dict)
    under_wine: bool = False

    def argv_for(self, target):
        return [target if word is TARGET else word for word in self.argv]


class Files:
    """The names of one size's source and inputs."""

    def __init__(self, size):
        self.source = f"source-{size}.bin"
        self._stem = f"source-{size}"

    def input(self, what):
        return f"{self._stem}.{what}"

    def target(self, slug):
        return f"{self._stem}.target.{slug}"


def _operation(program, install, operation, source, target):
    return (*program, operation, "--install", install, source, target)


def _tavelin_rows(files, program, install, prefix, suffix, env, under_wine):
    """The four operations; decrypting ones read the containers made beforehand."""
    def row(operation, source, kind, equals_source):
        return Command(
            label=f"{prefix}{operation}",
            argv=_operation(program, install, operation, source, TARGET),
            target=files.target(f"{operation}{suffix}"), kind=kind, operation=operation,
            equals_source=equals_source, env=env, under_wine=under_wine, reads=source)

    return [
        row("export-encrypt", files.source, "encrypt", False),
        row("export-decrypt", files.input(f"export{suffix}.tvl"), "decrypt", True),
        row("import-encrypt", files.source, "encrypt", False),
        row("import-decrypt", files.input(f"import{suffix}.tvl"), "decrypt", True),
    ]


def _container_preparations(files, program, install, suffix, env, under_wine):
    return [(_operation(program, install, op, files.source, files.input(f"{name}{suffix}.tvl")),
             env, under_wine)
            for op, name in (("export-encrypt", "export"), ("import-encrypt", "import"))]


def _openssl_cipher(tools, key_hex):
    # Reads and writes of 1 MiB, as the system's pieces: openssl's own default is 8 KiB,
    # which would measure its system calls rather than its cipher.
    return (*tools.openssl, "enc", "-aes-128-ecb", "-K", key_hex, "-nosalt",
            "-bufsize", "1048576")


def native_commands(files, tools, key_hex):
    """The system's operations beside openssl enc and cp, all on one size."""
    cipher = _openssl_cipher(tools, key_hex)
    return _tavelin_rows(files, tools.tavelin, tools.install, "tavelin ", "", {}, False) + [
        Command("openssl enc (encrypt)", (*cipher, "-in", files.source, "-out", TARGET),
                files.target("openssl-encrypt"), "encrypt", is_baseline=True),
        Command("openssl enc -d (decrypt)",
                (*cipher, "-d", "-in", files.input("openssl.enc"), "-out", TARGET),
                files.target("openssl-decrypt"), "decrypt", is_baseline=True,
                equals_source=True),
        _copy(files),
    ] + yardstick_commands(files, tools, key_hex)


def _copy(files):
    return Command("cp", ("cp", files.source, TARGET), files.target("cp"), "copy",
                   is_baseline=True, equals_source=True, reads=files.source)


def yardstick_commands(files, tools, key_hex):
    """The same work without the system: it decrypts openssl's ciphertext (same cipher,
    same padding), so what it writes is the source again."""
    return [
        Command("yardstick (encrypt)", (*tools.yardstick, "encrypt", key_hex, files.source,
                                        TARGET),
                files.target("yardstick-encrypt"), "encrypt", is_baseline=True,
                is_yardstick=True, reads=files.source),
        Command("yardstick (decrypt)", (*tools.yardstick, "decrypt", key_hex,
                                        files.input("openssl.enc"), TARGET),
                files.target("yardstick-decrypt"), "decrypt", is_baseline=True,
                is_yardstick=True, equals_source=True, reads=files.input("openssl.enc")),
    ]


def cold_commands(files, tools, key_hex):
    """The four operations, cp and the yardstick, each reading an input that is not in
    the page cache."""
    rows = (_tavelin_rows(files, tools.tavelin, tools.install, "tavelin ", "", {}, False)
            + [_copy(files)] + yardstick_commands(files, tools, key_hex))
    return [replace(command, label=f"{command.label}, cold") for command in rows]


def native_preparations(files, tools, key_hex):
    cipher = _openssl_cipher(tools, key_hex)
    return _container_preparations(files, tools.tavelin, tools.install, "", {}, False) + [
        ((*cipher, "-in", files.source, "-out", files.input("openssl.enc")), {}, False)]


def whole_file_commands(files, tools):
    return _tavelin_rows(files, tools.tavelin, tools.install, "tavelin (whole-file switch) ",
                         ".whole-file", WHOLE_FILE_SWITCH, False)


def whole_file_preparations(files, tools):
    # Made under the switch too, so the decrypting rows read what that path writes.
    return _container_preparations(files, tools.tavelin, tools.install, ".whole-file",
                                   WHOLE_FILE_SWITCH, False)


def wine_start_up(tools):
    """What Wine's start of a process costs: the host program that loads nothing."""
    return Command("tavelin.exe --version (Wine start-up)", (*tools.wine_tavelin, "--version"),
                   None, "none", is_baseline=True, under_wine=True)


def wine_commands(files, tools):
    return [wine_start_up(tools)] + _tavelin_rows(files, tools.wine_tavelin, tools.wine_install,
                                                  "tavelin.exe ", ".wine", {}, True)


def wine_preparations(files, tools):
    return _container_preparations(files, tools.wine_tavelin, tools.wine_install, ".wine", {},
                                   True)


def large_commands(files, tools):
    """The four operations of both builds on one large file, beside cp."""
    return (_tavelin_rows(files, tools.tavelin, tools.install, "tavelin ", "", {}, False)
            + [_copy(files)]
            + [wine_start_up(tools)]
            + _tavelin_rows(files, tools.wine_tavelin, tools.wine_install, "tavelin.exe ",
                            ".wine", {}, True))


def large_preparations(files, tools):
    return (_container_preparations(files, tools.tavelin, tools.install, "", {}, False)
            + wine_preparations(files, tools))


BATCH_JOBS = (1, 15)


def batch_commands(tools, install, sealed_names):
    """export-decrypt of every sealed file into a fresh folder, at each -j of BATCH_JOBS."""
    return [Command(f"tavelin export-decrypt, {len(sealed_names)} files, -j {jobs}",
                    (*tools.tavelin, "export-decrypt", "--install", install, "--out-dir",
                     TARGET, "-j", str(jobs), *sealed_names),
                    f"batch-opened-j{jobs}", "batch", operation=None)
            for jobs in BATCH_JOBS]
