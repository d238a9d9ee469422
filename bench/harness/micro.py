"""The micro benchmarks of bench/ (crc_bench, md5_bench, crc_throughput) and their
summary lines for the report."""
from .timing import run_checked


def _lines(output):
    # Programs under Wine end their lines with CR LF.
    return output.replace("\r\n", "\n").rstrip("\n").split("\n")


def _benchmark_table(output):
    """The table Google Benchmark prints: from its first rule line to the end.

    What comes before it (the run's context: CPU caches, load) goes to standard error,
    which is merged in here; the report has its own machine section.
    """
    lines = _lines(output)
    for index, line in enumerate(lines):
        if line.startswith("-----"):
            return lines[index:]
    return lines


def run_micro_benchmarks(root, options, scratch, with_wine):
    """A list of (title, lines), one per program run."""
    native = root / "build" / "native" / "bin"
    min_time = f"--benchmark_min_time={options.micro_min_time}"
    sections = []
    for program in ("crc_bench", "md5_bench"):
        print(f"bench: {program}", flush=True)
        output = run_checked([str(native / program), min_time, "--benchmark_color=false"],
                             scratch, None)
        sections.append((f"{program} {min_time}", _benchmark_table(output)))

    repeats = str(options.crc_repeats)
    print("bench: crc_throughput", flush=True)
    output = run_checked([str(native / "crc_throughput"), repeats], scratch, None)
    sections.append((f"crc_throughput {repeats} (native)", _lines(output)))
    if with_wine:
        exe = root / "build" / "windows" / "bin" / "crc_throughput.exe"
        print("bench: crc_throughput.exe under Wine", flush=True)
        output = run_checked(["wine", str(exe), repeats], scratch, None, under_wine=True)
        sections.append((f"crc_throughput.exe {repeats} (Windows build under Wine)",
                         _lines(output)))
    return sections


def run_many_calls(root, options, scratch, with_wine):
    """many_calls: round trips of 4 MiB files all at once against the same made by 16
    threads, and one thread calling an operation on a 4 KiB file again and again: each a
    (title, lines) section with the calls' results, wall time and peak memory."""
    at_once = "64" if options.quick else "256"
    repeats = "100" if options.quick else "500"
    size = str(4 << 20)
    native = root / "build" / "native" / "bin" / "many_calls"
    runs = [([str(native), "at-once", at_once, size], f"{at_once} calls at once, 4 MiB"),
            ([str(native), "workers", at_once, "16", size],
             f"the same {at_once} by 16 threads"),
            ([str(native), "repeat", "export-encrypt", "4096", repeats],
             f"export-encrypt 4 KiB x {repeats}, one thread"),
            ([str(native), "repeat", "import-decrypt", "4096", repeats],
             f"import-decrypt 4 KiB x {repeats}, one thread")]
    sections = []
    for argv, title in runs:
        print(f"bench: many_calls {title}", flush=True)
        sections.append((f"many_calls: {title} (native)", _lines(run_checked(argv, scratch, None))))
    if with_wine:
        exe = root / "build" / "windows" / "bin" / "many_calls.exe"
        title = f"{at_once} calls at once, 4 MiB"
        print(f"bench: many_calls.exe {title} under Wine", flush=True)
        output = run_checked(["wine", str(exe), "at-once", at_once, size], scratch, None,
                             under_wine=True)
        sections.append((f"many_calls.exe: {title} (a plain 32-bit host under Wine)",
                         _lines(output)))
    return sections
