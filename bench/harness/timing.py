"""One timed run of a program, and the figures of several runs.

bench/run_timed.c runs the program: the wall time by a monotonic clock from just before it
starts the program to the end of its wait (microseconds, where GNU time's %e has 10 ms),
the processor time in user and kernel mode and the peak resident set (KiB) from the
kernel's account of the ended process (wait4), as GNU time reports them. The figures cover
the whole process: start-up, loading libraries, reading and writing the files, every
thread.
"""
import os
import signal
import statistics
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from .options import project_root

RUN_TIMED = project_root() / "build/native/bin/run_timed"

# Wine now and then hangs in its own start-up; such a run is stopped and started again.
WINE_TIMEOUT_SECONDS = 120
WINE_ATTEMPTS = 4


class RunFailed(Exception):
    pass


# A command whose slowest run took more than this many times its fastest met a slow spell
# of the machine (another job, the kernel's writeback): the report says so beside it.
SPREAD_WARNING = 2.0


@dataclass(frozen=True)
class Run:
    seconds: float
    peak_rss_kib: int
    cpu_seconds: float = 0.0  # user + system


@dataclass
class Figures:
    """Every run of one command on one size."""
    runs: list = field(default_factory=list)
    restarts: int = 0  # Wine runs stopped after hanging and started again

    def add(self, run):
        self.runs.append(run)

    @property
    def median(self):
        return statistics.median(r.seconds for r in self.runs)

    @property
    def fastest(self):
        return min(r.seconds for r in self.runs)

    @property
    def slowest(self):
        return max(r.seconds for r in self.runs)

    @property
    def peak_rss_kib(self):
        return max(r.peak_rss_kib for r in self.runs)

    @property
    def median_cpu(self):
        return statistics.median(r.cpu_seconds for r in self.runs)

    @property
    def fastest_cpu(self):
        return min(r.cpu_seconds for r in self.runs)

    @property
    def spread_too_wide(self):
        """Whether the slowest run took more than SPREAD_WARNING times the fastest."""
        return self.fastest > 0 and self.slowest > SPREAD_WARNING * self.fastest


def _start_and_wait(argv, cwd, env, timeout):
    """Runs argv to its end and returns its output; None when it was stopped after timeout
    seconds."""
    # The output goes through a file, not a pipe: the Wine services a Windows program
    # starts inherit its output and outlive it, so a pipe would never reach its end.
    with tempfile.TemporaryFile() as output_file:
        # A session of its own, so a hung run can be ended with every process it started.
        process = subprocess.Popen(
            argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=output_file,
            stderr=subprocess.STDOUT, start_new_session=True)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None
        output_file.seek(0)
        output = output_file.read().decode(errors="replace")
    if process.returncode != 0:
        raise RunFailed(f"{' '.join(map(str, argv))} exited with status "
                        f"{process.returncode}\n{output.strip()}")
    return output


def _attempts(under_wine):
    if under_wine:
        return WINE_ATTEMPTS, WINE_TIMEOUT_SECONDS
    return 1, None


def run_checked(argv, cwd, env, under_wine=False):
    """Runs argv untimed (preparing inputs); returns its output, raises RunFailed."""
    attempts, timeout = _attempts(under_wine)
    for _ in range(attempts):
        output = _start_and_wait(argv, cwd, env, timeout)
        if output is not None:
            return output
    raise RunFailed(f"{' '.join(map(str, argv))} hung {attempts} times (each stopped after "
                    f"{timeout} s)")


def timed_run(argv, cwd, env, figures, under_wine=False):
    """Runs argv once, timed, and adds the run to figures; raises RunFailed."""
    attempts, timeout = _attempts(under_wine)
    with tempfile.NamedTemporaryFile(prefix="bench-time-") as time_file:
        for _ in range(attempts):
            if _start_and_wait([str(RUN_TIMED), time_file.name, *argv], cwd, env,
                               timeout) is not None:
                seconds, rss, user, system = Path(time_file.name).read_text().split()
                figures.add(Run(float(seconds), int(rss), float(user) + float(system)))
                return
            figures.restarts += 1
    raise RunFailed(f"{' '.join(map(str, argv))} hung {attempts} times (each stopped after "
                    f"{timeout} s)")
