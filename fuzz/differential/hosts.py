"""The two builds as the differential run drives them: each build's tavelin-devkit lays out
its installation, and one differential_host per build and content path stays up for the
whole run (under Wine: one Wine process, not one per input)."""
import os
import select
import shutil
import subprocess
import tempfile


# Longer than any call of the run takes under Wine (the largest seed, 12 MiB, takes well
# under a second): a host silent for this long hangs.
ANSWER_TIMEOUT = 300


class Host:
    """One differential_host process: requests go in batches, answers come back in order.
    A host that ends or stops answering gives, for each request left, the words of what
    became of it instead of a result code."""

    def __init__(self, command, env, errors):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=errors, env=env)
        self.buffer, self.gone = b"", None
        if self.line() != "ready":
            raise SystemExit(f"differential: {command[-2]} did not start (see {errors.name})")

    def line(self):
        """The next line of the host's output, or None once it has gone."""
        while self.gone is None and b"\n" not in self.buffer:
            ready, _, _ = select.select([self.process.stdout], [], [], ANSWER_TIMEOUT)
            chunk = os.read(self.process.stdout.fileno(), 1 << 16) if ready else None
            if chunk:
                self.buffer += chunk
            elif chunk is None:
                self.gone = f"no answer within {ANSWER_TIMEOUT} s"
            else:
                self.gone = f"the host ended (exit status {self.process.wait(timeout=60)})"
        if self.gone is not None:
            return None
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode("utf-8", "replace").rstrip("\r")

    def send(self, requests):
        text = "".join(f"{op}\t{source}\t{target}\n" for op, source, target in requests)
        try:
            self.process.stdin.write(text.encode("utf-8"))
            self.process.stdin.flush()
        except BrokenPipeError:
            pass  # the answers say what became of it

    def receive(self):
        """(result code, lines), or (words of what became of the host, [])."""
        line, lines = self.line(), []
        first = line
        while first is not None and first.startswith("result "):
            line = self.line()
            if line == "end":
                return int(first.split()[1]), lines
            if line is None or not line.startswith("line "):
                break
            lines.append(line[5:])
        if self.gone is None:
            self.gone = f"the host answered {line!r} out of turn"
        return self.gone, []

    def stop(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=60)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


class Side:
    """One build: its tavelin-devkit, its host program and the way it names a path."""

    def __init__(self, name, bin_folder, wine):
        self.name, self.bin, self.wine = name, bin_folder, wine
        suffix = ".exe" if wine else ""
        self.devkit = bin_folder / f"tavelin-devkit{suffix}"
        self.host = bin_folder / f"differential_host{suffix}"
        for program in (self.devkit, self.host):
            if not program.is_file():
                raise SystemExit(f"differential: {program} is missing; build the {name} preset")

    def path(self, path):
        # Wine's drive Z: is the root of the Unix file system.
        return "Z:" + str(path).replace("/", "\\") if self.wine else str(path)

    def run(self, *args, stdin=""):
        # Output to a file, not a pipe: Wine's helper processes, started on demand, inherit
        # the program's output and hold a pipe open long after the program has ended.
        command = (["wine"] if self.wine else []) + [str(self.devkit)] + list(args)
        with tempfile.TemporaryFile() as output:
            done = subprocess.run(command, input=stdin.encode(), stdout=output,
                                  stderr=subprocess.STDOUT)
            if done.returncode != 0:
                output.seek(0)
                raise SystemExit(f"differential: {' '.join(command)} failed:\n"
                                 f"{output.read().decode(errors='replace')}")

    def lay_out(self, folder, pin, keys, key_files):
        """An installation of this build's own, given the PIN `pin`, then the key files
        `key_files` of the folder `keys` in place of its own: the PIN setting is written
        the way of this build (on Windows protected with DPAPI), the keys are the same."""
        self.run("init", self.path(folder), "--pin-iterations", "1000")
        self.run("set-pin", self.path(folder), stdin=pin + "\n")
        for name in key_files:
            shutil.copyfile(keys / name, folder / "cer" / name)

    def start(self, folder, log, extra_env, errors):
        env = dict(os.environ, YAROUTPUT_LOG=self.path(log), **extra_env)
        command = (["wine"] if self.wine else []) + [str(self.host), self.path(folder)]
        return Host(command, env, errors)


class Pair:
    """One content path: a host of each build, each writing its targets and log apart."""

    def __init__(self, name, env, sides, installs, scratch):
        self.name, self.env, self.sides = name, env, sides
        logs = scratch / "logs"
        self.errors = [open(logs / f"{name}-{side.name}.stderr", "wb") for side in sides]
        self.hosts = [side.start(installs[side.name], logs / f"{name}-{side.name}.log",
                                 env, errors)
                      for side, errors in zip(sides, self.errors)]
        self.out = scratch / "out"

    def call_all(self, requests):
        """Each (operation, source) on both sides; per request both answers, each as
        (result, lines, target bytes or None)."""
        batches = []
        for index, (side, host) in enumerate(zip(self.sides, self.hosts)):
            targets = [self.out / f"{self.name}-{side.name}-{n}.bin" for n in range(len(requests))]
            for target in targets:
                target.unlink(missing_ok=True)
            host.send([(op, side.path(source), side.path(target))
                       for (op, source), target in zip(requests, targets)])
            batches.append(targets)
        answers = []
        for host, targets in zip(self.hosts, batches):
            side_answers = []
            for target in targets:
                result, lines = host.receive()
                content = target.read_bytes() if target.exists() else None
                target.unlink(missing_ok=True)
                side_answers.append((result, lines, content))
            answers.append(side_answers)
        return list(zip(*answers))

    def stop(self):
        for host in self.hosts:
            host.stop()
        for errors in self.errors:
            errors.close()
