#!/usr/bin/env python3
"""The benchmark of the four operations: ./run bench [--quick].

Times the host program's four operations beside openssl enc and cp on random files of
several sizes, the Windows build under Wine, and the whole-file path, runs the micro
benchmarks, and writes build/bench/report.md. ./run builds the native and Windows presets
and starts Wine before it runs this script; bench/README.md tells how to read the report.
"""
import os
import random
import secrets
import shutil
import statistics
import subprocess
import sys

from harness import commands, micro, options as bench_options, report, scratch
from harness.options import size_label
from harness.timing import Figures, RunFailed, run_checked, timed_run

# Few PBKDF2 rounds: the key containers are opened once per call, and their opening is
# not what is measured.
PIN_ITERATIONS = "1000"


class NotTheSource(Exception):
    pass


def require_builds(root, with_wine):
    wanted = [root / "build/native/bin" / name for name in
              ("tavelin", "tavelin-devkit", "crc_bench", "md5_bench", "crc_throughput",
               "yardstick", "in_process_calls", "run_timed",
               "many_calls")]
    if with_wine:
        wanted += [root / "build/windows/bin" / name for name in
                   ("tavelin.exe", "tavelin-devkit.exe", "crc_throughput.exe",
                    "many_calls.exe")]
    missing = [str(path) for path in wanted if not path.exists()]
    if missing:
        raise SystemExit("bench: not built: " + ", ".join(missing) + " (./run bench builds them)")
    if with_wine and not os.environ.get("WINEPREFIX"):
        raise SystemExit("bench: Wine is not started (./run bench starts it)")


def make_installations(root, work, with_wine):
    native_bin = root / "build/native/bin"
    run_checked([str(native_bin / "tavelin-devkit"), "init", "native-install",
                 "--pin-iterations", PIN_ITERATIONS], work, None)
    wine_tavelin = ()
    if with_wine:
        windows_bin = root / "build/windows/bin"
        run_checked(["wine", str(windows_bin / "tavelin-devkit.exe"), "init", "wine-install",
                     "--pin-iterations", PIN_ITERATIONS], work, None, under_wine=True)
        wine_tavelin = ("wine", str(windows_bin / "tavelin.exe"))
    return commands.Tools(tavelin=(str(native_bin / "tavelin"),),
                          yardstick=(str(native_bin / "yardstick"),), install="native-install",
                          openssl=("openssl",), wine_tavelin=wine_tavelin,
                          wine_install="wine-install")


def environment(extra):
    return {**os.environ, **extra}


def prepare(preparations, work):
    for argv, extra, under_wine in preparations:
        run_checked(list(argv), work, environment(extra), under_wine=under_wine)


def check_equals_source(command, files, work):
    result = subprocess.run(["cmp", files.source, command.target], cwd=work,
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise NotTheSource(f"{command.label} wrote {command.target}, which is not the "
                           f"source {files.source}: {(result.stdout + result.stderr).strip()}")


def round_robin(rows, runs, files, work, title, cold=None):
    """Runs every command once per round, runs rounds, each round in an order of its own
    (shuffled, the same from run to run), so that no command always follows the same one:
    what one command leaves behind (a write stall, memory the machine has to get back for
    the next writer) lands on each of the others in turn. The first round checks outputs.
    cold: a list that gets, per run, the bytes of the command's input still in the page
    cache after it was dropped from it before the run."""
    for round_index in range(runs):
        print(f"bench: {title}: round {round_index + 1} of {runs}", flush=True)
        order = list(rows)
        random.Random(round_index).shuffle(order)
        for command, figures in order:
            if command.target:
                scratch.remove(work / command.target)
            # Written pages of earlier runs go to disk now, not during this run.
            os.sync()
            if cold is not None:
                cold.append(scratch.drop_from_cache(work / command.reads))
            timed_run(command.argv_for(command.target), work, environment(command.env),
                      figures, under_wine=command.under_wine)
            if command.target:
                if round_index == 0 and command.equals_source:
                    check_equals_source(command, files, work)
                scratch.remove(work / command.target)


def cold_rows(size, options, tools, work, key_hex, files):
    """The operations, cp and the yardstick with their inputs out of the page cache."""
    rows = [(command, Figures()) for command in commands.cold_commands(files, tools, key_hex)]
    resident = []
    round_robin(rows, options.runs, files, work, f"{size_label(size)} cold", cold=resident)
    lines = report.size_table(size, rows, options.runs,
                              title=f"## {size_label(size)} cold, {options.runs} runs each")
    lines += ["", "Before every run its input was written out (fsync) and dropped from the page "
              "cache by itself (posix_fadvise DONTNEED, no global drop); afterwards fincore "
              f"found at most {max(resident):,} bytes of it resident."]
    return lines, rows


def bench_size(size, options, tools, work, key_hex):
    """Returns the report lines of one size and its rows."""
    label = size_label(size)
    files = commands.Files(size)
    print(f"bench: {label}: making the source file", flush=True)
    scratch.make_random_file(work / files.source, size)
    scratch.read_once(work / files.source)

    native = commands.native_commands(files, tools, key_hex)
    prepare(commands.native_preparations(files, tools, key_hex), work)
    if size == options.whole_file_size:
        native += commands.whole_file_commands(files, tools)
        prepare(commands.whole_file_preparations(files, tools), work)
    native_rows = [(command, Figures()) for command in native]
    round_robin(native_rows, options.runs, files, work, label)
    lines = report.size_table(size, native_rows, options.runs)
    verified = [c.label for c in native if c.equals_source]
    lines += ["", "Equal to the source (cmp, first round): " + ", ".join(verified) + "."]
    cold = []
    if size == options.cold_size:
        cold_lines, cold = cold_rows(size, options, tools, work, key_hex, files)
        lines += [""] + cold_lines

    wine_rows = []
    if size == options.wine_size:
        prepare(commands.wine_preparations(files, tools), work)
        wine_rows = [(command, Figures()) for command in commands.wine_commands(files, tools)]
        round_robin(wine_rows, options.wine_runs, files, work, f"{label} under Wine")
        lines += [""] + report.wine_table(size, wine_rows, native_rows, options.wine_runs)
        verified = [c.label for c, _ in wine_rows if c.equals_source]
        lines += ["", "Equal to the source (cmp, first round): " + ", ".join(verified) + "."]

    if not options.keep:
        for path in work.glob(f"source-{size}.*"):
            path.unlink()
    return lines, native_rows + wine_rows + cold


# Runs of the in-process host per size, each making every call of each operation.
CALL_ROUNDS = 3


def in_process_rows(options, root, work):
    """Each operation called many times in one process on small files, beside a copy."""
    rounds = 1 if options.quick else CALL_ROUNDS
    host = str(root / "build/native/bin/in_process_calls")
    lines = [f"## In one process: {options.calls} calls of each operation per run, "
             f"{rounds} run(s)", "",
             "The host `in_process_calls` loads `libtavelin.so` of the native installation "
             f"({PIN_ITERATIONS} PIN iterations) with dlopen and times each call alone; each "
             "call writes a target that did not exist. `copy` copies the source under a new "
             "name (64 KiB reads and writes), the floor of a call that writes a file. Minor "
             "page faults are the process's (getrusage) over the calls.", "",
             "| size | row | ms per call, best | ms per call, median | calls per s (median) "
             "| minor faults per call | ÷ copy (median) |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for size in options.call_sizes:
        source = work / f"calls-{size}.bin"
        scratch.make_random_file(source, size)
        per_row = {}
        for round_index in range(rounds):
            print(f"bench: in one process, {size_label(size)}: run {round_index + 1} of "
                  f"{rounds}", flush=True)
            output = run_checked([host, "native-install", source.name, str(options.calls)],
                                 work, None)
            for line in output.strip().splitlines():
                name, calls, seconds, faults = line.split("\t")
                per_row.setdefault(name, []).append((float(seconds) / int(calls),
                                                     int(faults) / int(calls)))
        copy = statistics.median(t for t, _ in per_row["copy"])
        for name, figures in per_row.items():
            median = statistics.median(t for t, _ in figures)
            lines.append(
                f"| {size_label(size)} | {name} | {min(t for t, _ in figures) * 1e3:.3f} | "
                f"{median * 1e3:.3f} | {1 / median:,.0f} | "
                f"{statistics.median(f for _, f in figures):,.0f} | "
                f"{'' if name == 'copy' else f'{median / copy:,.0f}×'} |")
        source.unlink()
    return lines


def large_comparison(size, options, tools, work):
    """A file larger than a 32-bit process could hold twice, through the native and the
    Windows build in turns, beside cp: it works only on the piece-by-piece path."""
    label = size_label(size)
    files = commands.Files(size)
    print(f"bench: {label}, both builds: making the source file", flush=True)
    scratch.make_random_file(work / files.source, size)
    scratch.read_once(work / files.source)
    prepare(commands.large_preparations(files, tools), work)
    rows = [(command, Figures()) for command in commands.large_commands(files, tools)]
    round_robin(rows, options.large_runs, files, work, f"{label}, both builds")
    native_rows = [(c, f) for c, f in rows if not c.under_wine]
    wine_rows = [(c, f) for c, f in rows if c.under_wine]
    lines = report.size_table(size, native_rows, options.large_runs,
                              title=f"## {label} through both builds, {options.large_runs} "
                              "runs each, in turns")
    lines += [""] + report.wine_table(size, wine_rows, native_rows, options.large_runs)
    verified = [c.label for c, _ in rows if c.equals_source]
    lines += ["", "Equal to the source (cmp, first round): " + ", ".join(verified) + "."]
    for path in work.glob(f"source-{size}.*"):
        path.unlink()
    return lines, rows


def wine_huge_round_trip(size, tools, work):
    """A file near the containers' 4 GiB limit, sealed and opened once each way by the
    Windows build."""
    label = size_label(size)
    files = commands.Files(size)
    print(f"bench: {label} round trip under Wine: making the source file", flush=True)
    scratch.make_random_file(work / files.source, size)
    scratch.read_once(work / files.source)
    rows = []
    for seal, open_ in (("export-encrypt", "export-decrypt"), ("import-encrypt", "import-decrypt")):
        sealed, opened = files.target(f"{seal}.large"), files.target(f"{open_}.large")
        for operation, source, target in ((seal, files.source, sealed), (open_, sealed, opened)):
            figures = Figures()
            os.sync()
            timed_run([*tools.wine_tavelin, operation, "--install", tools.wine_install, source,
                       target], work, environment({}), figures, under_wine=True)
            rows.append((operation, figures))
        check_equals_source(commands.Command(f"tavelin.exe {open_}", (), opened, "decrypt"),
                            files, work)
        scratch.remove(work / sealed)
        scratch.remove(work / opened)
    scratch.remove(work / files.source)
    lines = [f"## {label} through the Windows build under Wine, once each", "",
             "| operation | time | CPU | peak RSS MiB |", "|---|---:|---:|---:|"]
    for operation, figures in rows:
        lines.append(f"| tavelin.exe {operation} | {report.seconds(figures.median)} | "
                     f"{report.seconds(figures.median_cpu)} | {figures.peak_rss_kib / 1024:.1f} |")
    lines += ["", "Both opened files are the source byte for byte (cmp)."]
    return lines


def batch_rows(options, root, tools, work):
    """Many small files opened by one batch call, one at a time and 15 at once, with an
    installation of the default PBKDF2 iterations: the key steps take their turns."""
    count = options.batch_files
    run_checked([str(root / "build/native/bin/tavelin-devkit"), "init", "default-install"],
                work, None)
    plain = work / "batch-plain"
    plain.mkdir()
    names = []
    for index in range(count):
        name = plain / f"f{index:03}.txt"
        scratch.make_random_file(name, 4096)
        names.append(str(name.relative_to(work)))
    run_checked([*tools.tavelin, "export-encrypt", "--install", "default-install", "--out-dir",
                 "batch-sealed", "-j", "15", *names], work, None)
    sealed = sorted(str(p.relative_to(work)) for p in (work / "batch-sealed").iterdir())
    rows = [(command, Figures()) for command in
            commands.batch_commands(tools, "default-install", sealed)]
    for round_index in range(options.runs):
        print(f"bench: batch: round {round_index + 1} of {options.runs}", flush=True)
        for command, figures in rows:
            scratch.remove(work / command.target)
            os.sync()
            timed_run(command.argv_for(command.target), work, environment({}), figures)
            scratch.remove(work / command.target)
    return report.batch_table(count, rows, options.runs), rows


def method_lines(options, root):
    device = root / "build/native/bin/libipk2qzt.so"
    switch = next(iter(commands.WHOLE_FILE_SWITCH))
    knows_switch = switch.encode() in device.read_bytes()
    lines = [
        f"Each command ran {options.runs} times per size ({options.wine_runs} under Wine), "
        "the commands taking turns (round-robin), each round in an order of its own "
        "(shuffled, the same from run to run), each run under `run_timed` (wall time by a monotonic clock, to the "
        "microsecond; peak resident set; user and system time, as GNU time reports them) and "
        "writing a target that did not exist before. The sources were read once before "
        "timing, so they come from the page cache, except in the cold rows; `sync` ran "
        "(untimed) before each run. Ratios set best beside best and median beside median "
        "(÷ openssl: medians); — marks a figure below half a millisecond. CPU is user + "
        "system time of the whole process, every thread. MiB/s is the file size over the "
        "median. The yardstick (bench/yardstick.cpp) does the work of a large row as tightly "
        "as this machine allows: 1 MiB reads, OpenSSL's AES-128-ECB, the container "
        "checksum, reader and writer threads, an unnamed file linked at the end. The "
        "machine is shared: judge by the best run and the median together, and mind the "
        "load average at the start and the end.",
        "",
        "openssl: `openssl enc -aes-128-ecb -K <random 16-byte key> -nosalt -bufsize 1048576` "
        "(and `-d`), "
        "the content cipher and padding of the containers without the containers. The "
        "installations were made by `tavelin-devkit init --pin-iterations "
        f"{PIN_ITERATIONS}` (native) and `tavelin-devkit.exe` under Wine.",
    ]
    if options.whole_file_size:
        lines += ["", f"Whole-file rows: `{switch}=1` set for the run (and for making the "
                  "containers they open). "
                  + ("The key device library of this build holds the variable's name."
                     if knows_switch else
                     "The key device library of this build does not hold the variable's "
                     "name, so it cannot read it: these rows measure the same path as the "
                     "rows above them.")]
    return lines


def write_runs(path, all_rows):
    """Every run's figures, one line each, for a closer look than the medians."""
    lines = ["size_bytes\tcommand\trun\tseconds\tcpu_seconds\tpeak_rss_kib"]
    for size, rows in all_rows:
        for command, figures in rows:
            for index, run in enumerate(figures.runs, 1):
                lines.append(f"{size}\t{command.label}\t{index}\t{run.seconds:.6f}\t"
                             f"{run.cpu_seconds:.6f}\t{run.peak_rss_kib}")
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def main():
    options = bench_options.from_command_line(sys.argv[1:])
    root = bench_options.project_root()
    with_wine = options.wine_size != 0
    require_builds(root, with_wine)

    out = root / "build/bench"
    work = out / "work"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    scratch.check_space(out, options)

    load_at_start = report.load_average()
    status = 0
    try:
        tools = make_installations(root, work, with_wine)
        key_hex = secrets.token_hex(16)
        sections, all_rows = [], []
        for size in options.sizes:
            lines, rows = bench_size(size, options, tools, work, key_hex)
            sections.append(lines)
            all_rows.append((size, rows))
        if options.call_sizes:
            sections.append(in_process_rows(options, root, work))
        if options.batch_files:
            lines, rows = batch_rows(options, root, tools, work)
            sections.append(lines)
            all_rows.append((4096, rows))
        if with_wine and options.wine_large_size:
            lines, rows = large_comparison(options.wine_large_size, options, tools, work)
            sections.append(lines)
            all_rows.append((options.wine_large_size, rows))
        if with_wine and options.wine_huge_size:
            sections.append(wine_huge_round_trip(options.wine_huge_size, tools, work))
        micro_sections = micro.run_micro_benchmarks(root, options, work, with_wine)
        micro_sections += micro.run_many_calls(root, options, work, with_wine)
        write_runs(out / "runs.tsv", all_rows)
        text = report.write_report(out / "report.md", root, load_at_start,
                                   method_lines(options, root), sections, micro_sections)
        print("\n" + text)
        print(f"bench: report in {out / 'report.md'}, every run in {out / 'runs.tsv'}")
    except (RunFailed, NotTheSource) as failure:
        print(f"bench: FAILED: {failure}", file=sys.stderr)
        if not options.keep:
            print("bench: run again with BENCH_KEEP=1 to keep the files", file=sys.stderr)
        status = 1
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
