#!/usr/bin/env python3
"""Runs the command lines of command_lines.py against the built programs and records their
answers, or holds them against the record.

  run_lines.py record --bin DIR [--library FILE]... [--record FILE] [--jobs N]
  run_lines.py check  --bin DIR [--library FILE]... [--record FILE] [--jobs N]

DIR holds tavelin and tavelin-devkit (build/native/bin); each --library is a file beside
them that the programs need there (the system library and both stand-ins, which
tavelin-devkit copies into the installations it makes). The programs and those files are
copied into a fresh scratch folder, so that "this program's folder" is one that holds no
installation; each line runs in a working folder of its own, laid out afresh with the files
of command_lines.FIXTURES, with standard input empty, output to pipes, and an environment
of PATH, HOME (an empty folder), LC_ALL=C.UTF-8, TZ=UTC and TMPDIR alone (no TAVELIN_HOME,
no YAROUTPUT_LOG). Nothing outside the scratch folder is written; it is removed at the end.

An answer is the exit status, standard output and standard error, with the scratch paths
written as <WORK> (the line's working folder) and <ROOT> (the scratch folder), and the
number of cores that the help names written as <CORES>.

The record (record.json.xz) holds each distinct text once and, for each program, each line
with its exit status and the indices of its two texts. check exits 1 naming the first lines
whose answer differs, with the recorded answer and the new one.
"""

from __future__ import annotations

import argparse
import json
import lzma
import multiprocessing
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import command_lines  # noqa: E402

HERE = Path(__file__).resolve().parent
DEFAULT_RECORD = HERE / "record.json.xz"
DEFAULT_LIBRARIES = ["libtavelin.so", "libyaroutput.so", "libipk2qzt.so"]
SHOWN_DIFFERENCES = 10
LINE_TIMEOUT_SECONDS = 120

# Set in each worker by _start_worker.
_root: Path
_bin: Path
_env: dict[str, str]


def _start_worker(root: str, env: dict[str, str]) -> None:
    global _root, _bin, _env
    _root = Path(root)
    _bin = _root / "bin"
    _env = env


def _lay_out(work: Path) -> None:
    if work.exists():
        shutil.rmtree(work)
    work.mkdir()
    for name, content in command_lines.FIXTURES.items():
        path = work / name
        if content is None:
            path.mkdir()
        else:
            path.write_bytes(content)


def _normalised(text: bytes, work: Path) -> str:
    text = text.replace(os.fsencode(work), b"<WORK>").replace(os.fsencode(_root), b"<ROOT>")
    cores = os.cpu_count() or 1
    text = text.replace(b", %d here" % cores, b", <CORES> here")
    return text.decode("utf-8", "surrogateescape")


def _run_line(task: tuple[str, list[str]]) -> tuple[int, str, str]:
    program, words = task
    work = _root / "work" / str(os.getpid())
    _lay_out(work)
    argv = [program] + [os.fsencode(word) for word in words]
    try:
        done = subprocess.run(argv, executable=_bin / program, cwd=work, env=_env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=LINE_TIMEOUT_SECONDS)
        answer = (done.returncode, _normalised(done.stdout, work), _normalised(done.stderr, work))
    except subprocess.TimeoutExpired:
        answer = (-1000, "", f"<no answer within {LINE_TIMEOUT_SECONDS} s>")
    shutil.rmtree(work)
    return answer


def _stays_inside(words: list[str]) -> bool:
    """Whether no word, nor an option's value after its "=", names a file outside the
    working folder."""
    for word in words:
        for name in (word, word.partition("=")[2]):
            if name.startswith(("/", "~/")) or ".." in Path(name).parts:
                return False
    return True


def run_all(bin_dir: Path, libraries: list[str], jobs: int) -> dict[str, list[tuple]]:
    """Each program's lines with their answers: (words, status, output, errors)."""
    base = Path(tempfile.mkdtemp(prefix="tavelin-command-lines."))
    # The real path, as the programs see their folder.
    root = base.resolve()
    try:
        (root / "bin").mkdir()
        (root / "work").mkdir()
        (root / "home").mkdir()
        (root / "tmp").mkdir()
        for name in ["tavelin", "tavelin-devkit", *libraries]:
            shutil.copy2(bin_dir / name, root / "bin" / name)
        env = {"PATH": "/usr/bin:/bin", "HOME": str(root / "home"), "LC_ALL": "C.UTF-8",
               "TZ": "UTC", "TMPDIR": str(root / "tmp")}
        tasks = [(program.name, words) for program in command_lines.PROGRAMS
                 for words in command_lines.lines_of(program)]
        for program, words in tasks:
            if not _stays_inside(words):
                raise SystemExit(f"{_shown_line(program, words)}: names a file outside its "
                                 "working folder")
        with multiprocessing.Pool(jobs, _start_worker, (str(root), env)) as pool:
            answers = pool.map(_run_line, tasks, chunksize=32)
        results: dict[str, list[tuple]] = {p.name: [] for p in command_lines.PROGRAMS}
        for (program, words), answer in zip(tasks, answers):
            results[program].append((words, *answer))
        return results
    finally:
        shutil.rmtree(base)


def write_record(results: dict[str, list[tuple]], path: Path) -> None:
    texts: list[str] = []
    index: dict[str, int] = {}

    def text_index(text: str) -> int:
        if text not in index:
            index[text] = len(texts)
            texts.append(text)
        return index[text]

    programs = {name: [[words, status, text_index(out), text_index(err)]
                       for words, status, out, err in lines]
                for name, lines in results.items()}
    document = {"about": "answers of the command lines of command_lines.py; see README.md",
                "texts": texts, "programs": programs}
    data = json.dumps(document, ensure_ascii=True, separators=(",", ":")).encode()
    # No file name or time in the stream: the same answers give the same bytes.
    path.write_bytes(lzma.compress(data, preset=9 | lzma.PRESET_EXTREME))


def read_record(path: Path) -> dict[str, dict[tuple, tuple]]:
    document = json.loads(lzma.decompress(path.read_bytes()))
    texts = document["texts"]
    return {name: {tuple(words): (status, texts[out], texts[err])
                   for words, status, out, err in lines}
            for name, lines in document["programs"].items()}


def _shown_line(program: str, words) -> str:
    return " ".join([program] + [shlex.quote(w.encode("utf-8", "surrogateescape")
                                             .decode("utf-8", "backslashreplace"))
                                 for w in words])


def _shown_answer(label: str, answer) -> str:
    status, out, err = answer
    lines = [f"  {label}: exit status {status}"]
    for name, text in (("output", out), ("errors", err)):
        shown = text.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
        lines.append(f"    {name}:" + ("" if shown else " (none)"))
        lines += ["      | " + line for line in shown.splitlines()]
    return "\n".join(lines)


def check(results: dict[str, list[tuple]], path: Path) -> int:
    record = read_record(path)
    differing = missing = 0
    shown: list[str] = []
    for program, lines in results.items():
        recorded = record.get(program, {})
        for words, *answer in lines:
            old = recorded.get(tuple(words))
            if old is not None and list(old) == answer:
                continue
            if old is None:
                missing += 1
            else:
                differing += 1
            if len(shown) >= SHOWN_DIFFERENCES:
                continue
            text = [_shown_line(program, words)]
            if old is None:
                text.append("  recorded: not in the record (the generator is newer than the "
                            "record); see the old answer by running this line on the commit "
                            "that made the record: git log -1 -- tests/command_lines/"
                            "record.json.xz")
            else:
                text.append(_shown_answer("recorded", old))
            text.append(_shown_answer("now", answer))
            shown.append("\n".join(text))
        unmade = len(recorded) - sum(1 for words, *_ in lines if tuple(words) in recorded)
        if unmade:
            print(f"{program}: {unmade} recorded lines are no longer generated")
    total = sum(len(lines) for lines in results.values())
    if not differing and not missing:
        print(f"all {total} lines answer as recorded")
        return 0
    print(f"{differing} of {total} lines answer otherwise than recorded, {missing} are not in "
          f"the record; the first {len(shown)}:\n")
    print("\n\n".join(shown))
    return 1


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=["record", "check"])
    parser.add_argument("--bin", type=Path, required=True)
    parser.add_argument("--library", action="append")
    parser.add_argument("--record", type=Path, default=DEFAULT_RECORD)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    results = run_all(args.bin, args.library or DEFAULT_LIBRARIES, args.jobs)
    if args.action == "record":
        write_record(results, args.record)
        print(f"recorded {sum(len(v) for v in results.values())} lines in {args.record}")
        return 0
    return check(results, args.record)


if __name__ == "__main__":
    sys.exit(main())
