#!/usr/bin/env python3
"""The two builds held to one answer: mutated containers through libtavelin.so natively and
through Tavelin.dll under Wine, compared call by call.

    fuzz/differential/run_differential.py [--seconds N] [--inputs N] [--seed N]

(fuzz/run.sh --differential starts Wine first; ./run fuzz --differential builds both presets.)

Each build gets an installation of its own, laid out by its own tavelin-devkit, whose PIN is
then set to the fuzzing installation's and whose key files are then replaced by the ones in
fuzz/installation/cer: both sides hold the same keys, and the seeds of the decrypting fuzz
targets open on both. Each side runs one differential_host per content path for the whole
run: the piece path, and the whole-file path, which the development key device's switch
IPK2QZT_NONSTANDARD_PADDING=1 forces (its cipher then fails the system's known-answer probe).

The seeds are the decrypting fuzz targets' corpora and files sealed at start-up by both sides
at several sizes, both versions; each input is a seed with one to three mutations (bit and
byte flips, truncations, length fields, records and key blocks, the version byte, the
content), often with the checksum made right again so that the checks behind it are reached.
Every input goes through both decrypting operations and through DataEncrypt_Import, on both
sides. Result codes, the output library's lines (level, module, place and text, in order;
not the time stamp), whether a target was written and its bytes must be the same; a host
that ends or stops answering is a finding too. The first difference is written to
build/differential/difference/ (the input, both sides' results and targets, how to repeat
it) and the run exits 1.

Inputs follow from --seed (default: the time, printed) and the seeds: sealed files are kept
in build/differential/seeds and used again while they still open on both sides, so the same
seed repeats the same run.
"""
import argparse
import hashlib
import pathlib
import random
import shlex
import shutil
import struct
import sys
import time

from hosts import Pair, Side
from mutations import Mutator, checksum, repair_checksum

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
FUZZ_KEYS = ROOT / "fuzz" / "installation" / "cer"
KEY_FILES = ("cer.ini", "yar.example.com.pks", "partner.example.com.pkm", "yar.vkd", "p.vkd")
CORPORA = (ROOT / "fuzz" / "corpus" / "export_decryption",
           ROOT / "fuzz" / "corpus" / "import_decryption")
OPERATIONS = {0: "DataEncrypt_Export", 1: "DataDecrypt_Export", 2: "DataEncrypt_Import",
              3: "DataDecrypt_Import"}
# What each input goes through: both decryptions, and the import sealing, whose container
# is the same bytes in every build (its key is the public-key file's fingerprint, its
# signature Ed25519's, which takes no randomness); the export sealing's key is random.
CALLS = (1, 3, 2)
MIB = 1 << 20
# Sizes that meet the cipher's block and the piece of 1 MiB on either side; the largest is
# read by the first pass's helper threads (12 MiB and more).
SEAL_SIZES = (0, 1, 15, 16, 17, 100, 4097, MIB - 3, MIB + 16, 2 * MIB + 1000,
              12 * MIB + 7)
# Content paths: the environment of their hosts.
PATHS = {"pieces": {}, "whole": {"IPK2QZT_NONSTANDARD_PADDING": "1"}}
BATCH = 24


def plain_content(size):
    """Text and bytes of `size`, the same for every run, never starting with V."""
    rng = random.Random(size)
    line = b"Quarterly figures for the partner, row by row.\n"
    text = (line * (size // len(line) + 1))[: size // 2]
    return (text + rng.randbytes(size - len(text))).replace(b"V", b"W", 1) if size else b""


def describe(answer):
    result, lines, content = answer
    text = f"result {result}\n" + "".join(f"line {line}\n" for line in lines)
    if content is None:
        return text + "no target\n"
    return text + f"target: {len(content)} bytes, sha256 {hashlib.sha256(content).hexdigest()}\n"


def write_difference(scratch, pair, op, data, answers, story):
    """The input, both sides' answers and targets, and the commands that call it again,
    in build/differential/difference; returns that folder."""
    folder = scratch / "difference"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    (folder / "input.tvl").write_bytes(data)
    env = " ".join(f"{k}={v}" for k, v in pair.env.items())
    report = [f"{story}\n", f"operation: {op} {OPERATIONS[op]}, content path: {pair.name}"
              f"{' (' + env + ')' if env else ''}\n", "input: input.tvl\n"]
    for side, answer in zip(pair.sides, answers):
        report.append(f"\n== {side.name}\n{describe(answer)}")
        if answer[2] is not None:
            (folder / f"{side.name}.target").write_bytes(answer[2])
    report.append("\nto call it again on one side "
                  "(the installations stay in build/differential):\n")
    for side in pair.sides:
        words = [side.path(folder / "input.tvl"), side.path(folder / f"{side.name}.again")]
        host = ["wine"] if side.wine else []
        host += [str(side.host), side.path(scratch / side.name)]
        report.append(f"  printf '{op}\\t%s\\t%s\\n' {shlex.join(words)} | "
                      f"{env + ' ' if env else ''}{shlex.join(host)}\n")
    (folder / "difference.txt").write_text("".join(report), encoding="utf-8")
    return folder


def corpus_seeds():
    seeds = []
    for corpus in CORPORA:
        for file in sorted(corpus.iterdir()):
            raw = file.read_bytes()
            if raw:
                data = bytearray(raw[1:])
                if raw[0] & 1:
                    repair_checksum(data)
                seeds.append(bytes(data))
    return seeds


def sealed_seeds(pair, scratch, kept):
    """Files sealed by both sides at every size, both versions, with the plaintexts they
    must open to: those kept from an earlier run while each still opens on both sides."""
    plains = {size: plain_content(size) for size in SEAL_SIZES}
    folder = scratch / "plain"
    folder.mkdir(exist_ok=True)
    for size, plain in plains.items():
        (folder / f"{size}.bin").write_bytes(plain)
    wanted = [(side, op, size) for side in range(2) for op in (0, 2) for size in SEAL_SIZES]
    names = {key: kept / f"{pair.name}-{pair.sides[key[0]].name}-{key[1]}-{key[2]}.tvl"
             for key in wanted}
    if all(name.exists() for name in names.values()):
        seeds = [(names[key].read_bytes(), plains[key[2]]) for key in wanted]
        if opens_everywhere(pair, scratch, seeds):
            return [seed for seed, _ in seeds]
    kept.mkdir(parents=True, exist_ok=True)
    for side_index, op in ((0, 0), (0, 2), (1, 0), (1, 2)):
        side, host = pair.sides[side_index], pair.hosts[side_index]
        host.send([(op, side.path(folder / f"{size}.bin"), side.path(names[(side_index, op, size)]))
                   for size in SEAL_SIZES])
        for size in SEAL_SIZES:
            result, lines = host.receive()
            if result != 0:
                raise SystemExit(f"differential: {side.name} ({pair.name}) could not seal "
                                 f"{size} bytes with {OPERATIONS[op]}: {lines}")
    seeds = [(names[key].read_bytes(), plains[key[2]]) for key in wanted]
    if not opens_everywhere(pair, scratch, seeds):
        raise SystemExit("differential: a file one side sealed does not open on both to what was "
                         "sealed, so the installations do not hold the same keys")
    return [seed for seed, _ in seeds]


def opens_everywhere(pair, scratch, seeds):
    source = scratch / "in" / "check.tvl"
    for data, plain in seeds:
        source.write_bytes(data)
        op = 1 if data[1] == 2 else 3
        for result, _, content in pair.call_all([(op, source)])[0]:
            if result != 0 or content != plain:
                return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60, help="run this long (default 60)")
    parser.add_argument("--inputs", type=int,
                        help="run this many inputs per content path instead, however long")
    parser.add_argument("--seed", type=int, help="the mutations' seed (default: the time)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())

    build = ROOT / "build"
    scratch = build / "differential"
    for name in ("native", "windows", "in", "out", "logs", "plain", "difference"):
        shutil.rmtree(scratch / name, ignore_errors=True)
    for name in ("in", "out", "logs"):
        (scratch / name).mkdir(parents=True)
    sides = [Side("native", build / "native" / "bin", False),
             Side("windows", build / "windows" / "bin", True)]
    pin = (FUZZ_KEYS / "pin").read_text().strip()
    installs = {}
    for side in sides:
        installs[side.name] = scratch / side.name
        side.lay_out(installs[side.name], pin, FUZZ_KEYS, KEY_FILES)

    pairs = [Pair(name, env, sides, installs, scratch) for name, env in PATHS.items()]
    try:
        return compare(args, seed, scratch, pairs)
    finally:
        for pair in pairs:
            pair.stop()


def compare(args, seed, scratch, pairs):
    """Inputs through both pairs until the time or the count is up; 1 at the first
    difference, which is written out."""
    base = corpus_seeds()
    seeds = {pair.name: base + sealed_seeds(pair, scratch, scratch / "seeds") for pair in pairs}
    # The checksum made right after a mutation must be the system's, or no mutation would
    # get past the checksum: the format's check value, and every seed's stored checksum.
    stored = [(struct.unpack_from("<I", data, 8)[0], data[12:])
              for pool in seeds.values() for data in pool if len(data) >= 12]
    if checksum(b"123456789") != 0x2DFD2D88 or any(crc != checksum(rest) for crc, rest in stored):
        raise SystemExit("differential: the run's checksum is not the containers' checksum")
    how = f"{args.inputs} inputs" if args.inputs else f"{args.seconds:g} s"
    print(f"== differential: seed {seed}, {how}, content paths {', '.join(PATHS)}, "
          f"{len(seeds['pieces'])} seeds each; each input through "
          f"{', '.join(OPERATIONS[op] for op in CALLS)} on both sides")

    started = time.monotonic()
    done = {pair.name: 0 for pair in pairs}
    calls = 0
    results, kinds = {}, set()  # what the inputs reached: result codes, distinct line lists
    while True:
        if args.inputs is not None:
            if min(done.values()) >= args.inputs:
                break
        elif time.monotonic() - started >= args.seconds:
            break
        for pair in pairs:
            count = BATCH if args.inputs is None else min(BATCH, args.inputs - done[pair.name])
            inputs, requests = [], []
            for n in range(count):
                index = done[pair.name] + n
                rng = random.Random(f"{seed}:{pair.name}:{index}")
                pool = seeds[pair.name]
                # Large seeds less often: each costs its size in every call.
                weights = [1 if len(s) < MIB else 0.3 if len(s) < 8 * MIB else 0.05 for s in pool]
                data = Mutator(rng, pool).mutate(rng.choices(pool, weights)[0])
                source = scratch / "in" / f"{pair.name}-{n}.tvl"
                source.write_bytes(data)
                inputs.append((index, data))
                requests += [(op, source) for op in CALLS]
            answers = pair.call_all(requests)
            calls += 2 * len(requests)
            for n, (index, data) in enumerate(inputs):
                for k, op in enumerate(CALLS):
                    native, windows = answers[len(CALLS) * n + k]
                    results[native[0]] = results.get(native[0], 0) + 1
                    kinds.add(tuple(native[1]))
                    ended = isinstance(native[0], str) or isinstance(windows[0], str)
                    if native != windows or ended:
                        story = (f"{'a host failed' if ended else 'the builds differ'}: seed "
                                 f"{seed}, content path {pair.name}, input {index}")
                        folder = write_difference(scratch, pair, op, data, (native, windows), story)
                        print(f"== differential: FOUND a difference, {story}, {OPERATIONS[op]}; "
                              f"written to {folder.relative_to(ROOT)}")
                        print((folder / "difference.txt").read_text(encoding="utf-8"))
                        return 1
            done[pair.name] += count
    elapsed = time.monotonic() - started
    total = sum(done.values())
    print(f"== differential: no difference in {total} inputs ({calls} calls, "
          f"{elapsed:.1f} s, {calls / elapsed:.0f} calls/s over both sides)")
    print("== differential: results " +
          ", ".join(f"{code}: {count}" for code, count in sorted(results.items())) +
          f" (per call); {len(kinds)} different sequences of log lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
