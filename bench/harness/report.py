"""build/bench/report.md: the machine, then one table per size, the Wine rows and the
micro benchmarks' lines."""
import datetime
import platform
import re
import subprocess

from .options import MiB, GiB, size_label
from .timing import SPREAD_WARNING

# Below this a wall or processor time is mostly the clock's and the scheduler's noise, and
# a ratio of two such figures would mean nothing.
RESOLUTION = 0.0005


def _first_line(argv):
    try:
        result = subprocess.run(argv, capture_output=True, text=True, check=False)
    except OSError:
        return "not found"
    return ((result.stdout or result.stderr).strip().split("\n") or ["?"])[0]


def _proc_value(path, key):
    with open(path, encoding="utf-8") as file:
        for line in file:
            name, _, value = line.partition(":")
            if name.strip() == key:
                return value.strip()
    return "unknown"


def _revision(root):
    def git(*args):
        return subprocess.run(["git", "-C", str(root), *args], capture_output=True, text=True,
                              check=False).stdout.strip()
    revision = f"`{git('rev-parse', '--short=12', 'HEAD')}`"
    revision += f" on {git('rev-parse', '--abbrev-ref', 'HEAD')}"
    if git("status", "--porcelain", "--untracked-files=no"):
        revision += " (with uncommitted changes)"
    return revision


def load_average():
    """The 1, 5 and 15 minute load averages: other work on the machine spreads the runs."""
    with open("/proc/loadavg", encoding="utf-8") as file:
        return " ".join(file.read().split()[:3])


def machine_lines(root, load_at_start):
    memory_kib = int(re.match(r"\d+", _proc_value("/proc/meminfo", "MemTotal")).group())
    return [
        f"- date: {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}",
        f"- revision: {_revision(root)}",
        f"- processors (nproc): {_first_line(['nproc'])}",
        f"- CPU: {_proc_value('/proc/cpuinfo', 'model name')}",
        f"- memory: {memory_kib * 1024 / GiB:.1f} GiB (MemTotal)",
        f"- system: {platform.system()} {platform.release()}",
        f"- load average (1, 5, 15 min): {load_at_start} at the start, {load_average()} at "
        "the end",
        f"- programs: {_first_line(['openssl', 'version'])}; {_first_line(['wine', '--version'])}",
    ]


def seconds(value):
    """A time with about four significant digits: milliseconds below a second."""
    return f"{value * 1e3:.1f} ms" if value < 1 else f"{value:.3f} s"


def _ratio(numerator, denominator):
    if numerator < RESOLUTION or denominator < RESOLUTION:
        return "—"
    return f"{numerator / denominator:.2f}×"


def _throughput(size, seconds):
    return "—" if seconds < RESOLUTION else f"{size / MiB / seconds:,.0f}"


def _baselines(rows):
    """The figures of openssl encrypt, openssl decrypt and cp of one size, by kind."""
    return {command.kind: figures for command, figures in rows
            if command.is_baseline and not command.is_yardstick}


def _yardsticks(rows):
    """The figures of the yardstick's encryption and decryption, by kind."""
    return {command.kind: figures for command, figures in rows if command.is_yardstick}


def spread_warnings(rows):
    """One line per command whose slowest run took more than twice its fastest."""
    return [f"- warning: {command.label}: slowest {seconds(figures.slowest)} is more than "
            f"{SPREAD_WARNING:g}× its fastest {seconds(figures.fastest)}; the machine was busy "
            "or the kernel wrote back during some runs"
            for command, figures in rows if figures.spread_too_wide]


def size_table(size, rows, runs, title=None):
    baselines = _baselines(rows)
    yardsticks = _yardsticks(rows)
    copy = baselines["copy"]
    # The cold rows run no openssl: their table has no column for it.
    with_openssl = "encrypt" in baselines or "decrypt" in baselines
    lines = [
        title or f"## {size_label(size)} ({size:,} bytes), {runs} runs each",
        "",
        "| command | best | median | slowest | CPU, best | CPU, median | MiB/s "
        "(median) | peak RSS MiB | best ÷ cp best | median ÷ cp median | best ÷ yardstick "
        "best | median ÷ yardstick median |" + (" ÷ openssl (median) |" if with_openssl else ""),
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
        + ("---:|" if with_openssl else ""),
    ]
    for command, figures in rows:
        versus_openssl = "" if command.is_baseline or command.kind not in baselines else _ratio(
            figures.median, baselines[command.kind].median)
        is_copy = command.kind == "copy"
        yardstick = None if command.is_baseline else yardsticks.get(command.kind)
        lines.append(
            f"| {command.label} | {seconds(figures.fastest)} | {seconds(figures.median)} | "
            f"{seconds(figures.slowest)} | {seconds(figures.fastest_cpu)} | "
            f"{seconds(figures.median_cpu)} | {_throughput(size, figures.median)} | "
            f"{figures.peak_rss_kib / 1024:,.1f} | "
            f"{'' if is_copy else _ratio(figures.fastest, copy.fastest)} | "
            f"{'' if is_copy else _ratio(figures.median, copy.median)} | "
            f"{_ratio(figures.fastest, yardstick.fastest) if yardstick else ''} | "
            f"{_ratio(figures.median, yardstick.median) if yardstick else ''} |"
            + (f" {versus_openssl} |" if with_openssl else ""))
    warnings = spread_warnings(rows)
    return lines + ([""] + warnings if warnings else [])


def wine_table(size, wine_rows, native_rows, runs):
    # The ordinary native rows, not those under the whole-file switch.
    native = {command.operation: figures for command, figures in native_rows
              if command.operation and not command.env}
    lines = [
        f"### {size_label(size)} under Wine (Windows build), {runs} runs each",
        "",
        "| command | best | median | slowest | CPU, median | peak RSS MiB | "
        "native best | native median | Wine ÷ native, best | Wine ÷ native, median | "
        "less start-up, best | less start-up, median |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    # Wine's start of a process (the --version row's median), which no library can shorten:
    # taken off the Wine figure, the ratio is that of the work itself.
    start_up = next((figures.median for command, figures in wine_rows
                     if command.is_baseline and command.target is None), None)
    restarts = 0
    for command, figures in wine_rows:
        restarts += figures.restarts
        other = native.get(command.operation)
        compared = other is not None
        less = compared and start_up is not None
        lines.append(
            f"| {command.label} | {seconds(figures.fastest)} | {seconds(figures.median)} | "
            f"{seconds(figures.slowest)} | {seconds(figures.median_cpu)} | "
            f"{figures.peak_rss_kib / 1024:,.1f} | "
            f"{seconds(other.fastest) if compared else ''} | "
            f"{seconds(other.median) if compared else ''} | "
            f"{_ratio(figures.fastest, other.fastest) if compared else ''} | "
            f"{_ratio(figures.median, other.median) if compared else ''} | "
            f"{_ratio(figures.fastest - start_up, other.fastest) if less else ''} | "
            f"{_ratio(figures.median - start_up, other.median) if less else ''} |")
    if restarts:
        lines += ["", f"{restarts} Wine run(s) hung in start-up and were started again; the "
                      "hung runs are not counted."]
    warnings = spread_warnings(wine_rows)
    return lines + ([""] + warnings if warnings else [])


def write_report(path, root, load_at_start, method_lines, sections, micro_sections):
    """sections: lists of lines, one per size; micro_sections: (title, lines)."""
    lines = ["# Benchmark of the four operations", ""]
    lines += machine_lines(root, load_at_start) + [""]
    lines += method_lines + [""]
    for section in sections:
        lines += section + [""]
    lines += ["## Micro benchmarks", ""]
    for title, output in micro_sections:
        lines += [f"### {title}", "", "```"] + output + ["```", ""]
    path.write_text("\n".join(lines), encoding="utf-8")
    return "\n".join(lines)


def batch_table(count, rows, runs):
    lines = [f"## A batch of {count} files of 4 KiB, export-decrypt with the default installation "
             f"(200,000 PBKDF2 iterations), {runs} runs each", "",
             "| command | best | median | slowest | CPU, median | peak RSS MiB |",
             "|---|---:|---:|---:|---:|---:|"]
    for command, figures in rows:
        lines.append(f"| {command.label} | {seconds(figures.fastest)} | "
                     f"{seconds(figures.median)} | {seconds(figures.slowest)} | "
                     f"{seconds(figures.median_cpu)} | {figures.peak_rss_kib / 1024:,.1f} |")
    warnings = spread_warnings(rows)
    return lines + ([""] + warnings if warnings else [])
