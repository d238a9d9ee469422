"""What one bench run measures: the sizes, the run counts and what it keeps.

Set from the command line (--quick) and the BENCH_* environment variables; a variable
always wins over the --quick default it replaces.
"""
import argparse
import os
import re
import sys
from dataclasses import dataclass
from pathlib import Path

KiB, MiB, GiB = 1 << 10, 1 << 20, 1 << 30
_UNITS = {"": 1, "K": KiB, "M": MiB, "G": GiB}

USAGE_EPILOG = """\
environment variables (each replaces the default, with or without --quick):
  BENCH_SIZES            file sizes, e.g. "1M 256M 1G" (K, M, G are powers of 1024)
  BENCH_RUNS             timed runs of each command per size (default 7)
  BENCH_WINE_RUNS        timed runs of each Wine command (default 3)
  BENCH_WINE_SIZE        the size the Wine rows use, one of BENCH_SIZES, or 0 for no
                         Wine rows (default: the largest size up to 256M)
  BENCH_WHOLE_FILE_SIZE  the size the whole-file rows use, one of BENCH_SIZES, or 0 for
                         none (default: the largest size)
  BENCH_WINE_LARGE_SIZE  a file beyond what a 32-bit process could hold whole, timed
                         through the native and the Windows build alternately, or 0 for
                         none (default 1536M; 0 with --quick)
  BENCH_LARGE_RUNS       rounds of the native and Windows builds on that file
                         (default 7; 1 with --quick)
  BENCH_WINE_HUGE_SIZE   a file near the containers' 4 GiB limit that the Windows build
                         seals and opens once each way, or 0 for none (default 3584M;
                         0 with --quick)
  BENCH_BATCH_FILES      small files (4 KiB) of the batch rows, opened with export-decrypt
                         at -j 1 and -j 15 with the default PBKDF2 iterations, or 0 for
                         no batch rows (default 100; 10 with --quick)
  BENCH_COLD_SIZE        the size of the cold rows (inputs dropped from the page cache
                         before each run), one of BENCH_SIZES, or 0 for none (default:
                         the largest size)
  BENCH_CALL_SIZES       file sizes of the in-process rows, or 0 for none
                         (default "4K 64K"; "4K" with --quick)
  BENCH_CALLS            calls of each operation per in-process run (default 500;
                         50 with --quick)
  BENCH_MICRO_MIN_TIME   --benchmark_min_time of crc_bench and md5_bench, seconds
  BENCH_KEEP=1           keep the scratch files (sources, containers, installations)
"""


@dataclass(frozen=True)
class Options:
    sizes: list  # bytes, ascending
    runs: int
    wine_runs: int
    wine_size: int  # 0: no Wine rows
    whole_file_size: int  # 0: no whole-file rows
    wine_large_size: int  # 0: no large comparison of the two builds
    large_runs: int
    wine_huge_size: int  # 0: no round trip near 4 GiB in the Windows build
    batch_files: int  # 0: no batch rows
    cold_size: int  # 0: no cold rows
    call_sizes: list  # bytes of the in-process rows; empty: none
    calls: int
    micro_min_time: str
    crc_repeats: int
    keep: bool
    quick: bool


def parse_size(text):
    match = re.fullmatch(r"(\d+)([KMG]?)(?:i?B)?", text.strip(), re.IGNORECASE)
    if not match or int(match.group(1)) == 0:
        raise ValueError(f"not a size: {text!r} (write e.g. 64K, 256M, 1G)")
    return int(match.group(1)) * _UNITS[match.group(2).upper()]


def size_label(size):
    for unit, name in ((GiB, "GiB"), (MiB, "MiB"), (KiB, "KiB")):
        if size >= unit and size % unit == 0:
            return f"{size // unit} {name}"
    return f"{size} bytes"


def _positive_int(name, default):
    text = os.environ.get(name, "")
    if not text:
        return default
    if not text.isdigit() or int(text) < 1:
        raise ValueError(f"{name} must be a whole number of at least 1, not {text!r}")
    return int(text)


def _count_or_zero(name, default):
    text = os.environ.get(name, "")
    if not text:
        return default
    if not text.isdigit():
        raise ValueError(f"{name} must be a whole number, not {text!r}")
    return int(text)


def _one_of_sizes(name, sizes, default):
    text = os.environ.get(name, "")
    if not text:
        return default
    if text.strip() == "0":
        return 0
    size = parse_size(text)
    if size not in sizes:
        raise ValueError(f"{name}={text} is not one of BENCH_SIZES")
    return size


def _size_or_zero(name, default):
    text = os.environ.get(name, "")
    if not text:
        return default
    return 0 if text.strip() == "0" else parse_size(text)


def from_command_line(argv):
    parser = argparse.ArgumentParser(
        prog="./run bench",
        description="Times the four operations of the host program beside openssl enc and "
        "cp\non files of several sizes, natively and under Wine, and writes "
        "build/bench/report.md.",
        epilog=USAGE_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument(
        "--quick",
        action="store_true",
        help="a trial of the harness in seconds: files of 1 MiB and 4 MiB, 3 runs, "
        "2 Wine runs, short micro benchmarks",
    )
    quick = parser.parse_args(argv).quick
    try:
        return _options(quick)
    except ValueError as error:
        parser.print_usage(sys.stderr)
        print(f"./run bench: {error}", file=sys.stderr)
        raise SystemExit(64) from None


def _sizes(text):
    return sorted({parse_size(word) for word in re.split(r"[\s,]+", text) if word})


def _sizes_or_none(name, default):
    text = os.environ.get(name) or default
    return [] if text.strip() == "0" else _sizes(text)


def _options(quick):
    sizes = _sizes(os.environ.get("BENCH_SIZES") or ("1M 4M" if quick else "1M 256M 1G"))
    # The Windows build is a 32-bit process: its rows keep to 256 MiB at most.
    wine_default = max((s for s in sizes if s <= 256 * MiB), default=sizes[0])
    return Options(
        sizes=sizes,
        runs=_positive_int("BENCH_RUNS", 3 if quick else 7),
        wine_runs=_positive_int("BENCH_WINE_RUNS", 2 if quick else 3),
        wine_size=_one_of_sizes("BENCH_WINE_SIZE", sizes, wine_default),
        whole_file_size=_one_of_sizes("BENCH_WHOLE_FILE_SIZE", sizes, sizes[-1]),
        wine_large_size=_size_or_zero("BENCH_WINE_LARGE_SIZE", 0 if quick else 1536 * MiB),
        large_runs=_positive_int("BENCH_LARGE_RUNS", 1 if quick else 7),
        wine_huge_size=_size_or_zero("BENCH_WINE_HUGE_SIZE", 0 if quick else 3584 * MiB),
        batch_files=_count_or_zero("BENCH_BATCH_FILES", 10 if quick else 100),
        cold_size=_one_of_sizes("BENCH_COLD_SIZE", sizes, sizes[-1]),
        call_sizes=_sizes_or_none("BENCH_CALL_SIZES", "4K" if quick else "4K 64K"),
        calls=_positive_int("BENCH_CALLS", 50 if quick else 500),
        micro_min_time=os.environ.get("BENCH_MICRO_MIN_TIME") or ("0.01" if quick else "0.2"),
        crc_repeats=2 if quick else 10,
        keep=os.environ.get("BENCH_KEEP") == "1",
        quick=quick,
    )


def project_root():
    return Path(__file__).resolve().parent.parent.parent
