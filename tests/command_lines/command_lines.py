"""The command lines that the record of both programs' answers is made of.

Each line is the list of words after the program's name, made the same way on every run
(no clock, no randomness but a fixed-seed generator of our own), so that a record made on
one tree can be held against another. The words reach the program as bytes: a word that
is not UTF-8 is a str holding surrogate escapes (os.fsencode's form).

The lines cover, for each program: every command (and none, and unknown ones) with every
option in every spelling and form (apart, joined with "=", joined to a one-letter name,
without its value), before the command, after it and after the operands; every pair of
options; each command with none to four operands drawn from files, folders, missing names,
"-", empty and non-ASCII words; "--" at every place of a good line; help and version at
every level; and a long tail of lines drawn from all of these words at random.

The words name the files that the runner lays out in each line's working folder (FIXTURES).
Every name is relative and stays below that folder (no "/x", no ".."), since a line that
parses may make an installation or write a target where it names.
"""

from __future__ import annotations

from dataclasses import dataclass, field

# The files and folders in the working folder of every line: name -> content, None for a
# folder. Sizes matter: a fingerprint needs at least 512 bytes.
FIXTURES: dict[str, bytes | None] = {
    "plain.txt": bytes((i * 7 + 3) % 256 for i in range(600)),
    "small.txt": b"too small\n",
    "target.tvl": b"an existing target\n",
    "ünï.txt": bytes((i * 11 + 5) % 256 for i in range(700)),
    "name with blank.txt": bytes(range(256)) * 3,
    "-notes": b"a file whose name looks like an option\n",
    "folder": None,
    "full": None,
    "full/inner.txt": b"inside a folder\n",
    # --out-dir outs with the source plain.txt names a target that exists.
    "outs": None,
    "outs/plain.txt.tvl": b"an existing target in a folder\n",
    "outs/plain.txt.out": b"an existing target in a folder\n",
}

INVALID_UTF8 = b"bad\xff\xfe.txt".decode("utf-8", "surrogateescape")


@dataclass
class Option:
    spellings: list[str]            # "--install", or "-j" and "--jobs"
    kind: str = "switch"            # "switch", "folder" or "number"
    lowest: int = 0
    highest: int = 0
    # Whole numbers in range that a line may give where the option takes effect; others
    # only where it cannot (the device spends seconds on the highest PIN iterations).
    cheap_numbers: list[str] = field(default_factory=list)


@dataclass
class Program:
    name: str
    commands: dict[str, list[list[str]]]  # each command's good operand lists, first the usual
    options: list[Option]
    seed: int
    random_lines: int


def _operations() -> dict[str, list[list[str]]]:
    good = [["plain.txt", "out.tvl"], ["plain.txt", "target.tvl"], ["missing.txt", "out.tvl"],
            ["folder", "out.tvl"], ["plain.txt", "plain.txt"], ["plain.txt", "folder"],
            ["ünï.txt", "ünï.tvl"], ["plain.txt", "nowhere/out.tvl"]]
    return {name: good for name in
            ("export-encrypt", "export-decrypt", "import-encrypt", "import-decrypt")}


HOST = Program(
    name="tavelin",
    commands={
        **_operations(),
        "inspect": [["plain.txt"], ["small.txt"], ["missing.txt"], ["folder"], ["ünï.txt"]],
        "fingerprint": [["plain.txt"], ["small.txt"], ["missing.txt"], ["folder"],
                        ["ünï.txt"], ["name with blank.txt"], ["-notes"]],
        "status": [[]],
        "help": [[], ["inspect"], ["export-encrypt"], ["status"], ["nothing"]],
    },
    options=[
        Option(["--install"], "folder"),
        Option(["--out-dir"], "folder"),
        Option(["-j", "--jobs"], "number", 1, 9999, ["1", "4", "9999"]),
        Option(["--force"]),
        Option(["--progress"]),
        Option(["--json"]),
        Option(["--help", "-h"]),
        Option(["--version", "-V"]),
    ],
    seed=29,
    random_lines=14000,
)

DEVKIT = Program(
    name="tavelin-devkit",
    commands={
        "init": [["new"], ["folder"], ["full"], ["plain.txt"], ["new/deeper"]],
        "init-pair": [["a", "b"], ["a", "a"], ["folder", "./folder"], ["a", "plain.txt"]],
        "use": [["folder", "YAR"], ["folder", "01"], ["folder", "yar"], ["missing", "YAR"],
                ["plain.txt", "02"]],
        "set-pin": [["folder"], ["missing"], ["plain.txt"]],
        "check": [["folder"], ["missing"], ["plain.txt"], ["full"]],
        "help": [[], ["init"], ["use"], ["check"], ["nothing"]],
    },
    options=[
        Option(["--force"]),
        Option(["--pin-iterations"], "number", 1000, 10000000, ["1000", "01000", "1500"]),
        Option(["--help", "-h"]),
        Option(["--version", "-V"]),
    ],
    seed=64,
    random_lines=9000,
)

PROGRAMS = [HOST, DEVKIT]

# Commands whose run does key work with the PIN iterations given.
COSTLY_NUMBERS = {"init", "init-pair"}

FOLDER_VALUES = ["dir", "folder", "outs", "plain.txt", "", "-", "ünï", INVALID_UTF8, "a b",
                 "--force", "./-notes", "-notes", "=", "missing/deeper"]

UNKNOWN_OPTIONS = ["--bogus", "-x", "-", "---", "--install-dir", "--inst", "--INSTALL",
                   "-J", "--jobs4", "-hV", "-Vh", "-jh", "--=x", "-./x", "--x.txt",
                   "-notes", "--ünï", "--" + INVALID_UTF8, "-1", "-0", "+x", "sub/x"]

STRANGE_WORDS = ["", " ", "ünï", "日本語", INVALID_UTF8, "-", "--", "a=b", "=", "\t",
                 "x" * 300, "HELP", "Help", "bogus", "export", "init-", "'q'", "\"q\"",
                 "$HOME", "*", "~", "a\nb"]


def _numbers(option: Option, costly: bool) -> list[str]:
    low, high = option.lowest, option.highest
    values = list(option.cheap_numbers)
    if not costly:
        values += [str(low), str(high)]
    values += [str(high + 1), str(low - 1), "0", "-1", "0x10", "010", "1e3", "abc", "",
               " 5", "5 ", "+5", "4.0", "18446744073709551617", "4294967297", "٣",
               "00000000000000000000000000000" + str(low), "--force"]
    return values


def _option_forms(option: Option, costly: bool) -> list[list[str]]:
    """Every way of giving `option`, as the words it takes."""
    forms: list[list[str]] = []
    for spelling in option.spellings:
        if option.kind == "switch":
            forms += [[spelling], [spelling + "="], [spelling + "=true"], [spelling + "=false"],
                      [spelling + "=1"], [spelling + "=x"]]
            continue
        values = FOLDER_VALUES if option.kind == "folder" else _numbers(option, costly)
        for value in values:
            forms.append([spelling, value])
            forms.append([spelling + "=" + value])
            if len(spelling) == 2:
                forms.append([spelling + value])
        forms.append([spelling])  # its value missing, or the next word taken for it
    return forms


def _good_value(option: Option) -> list[str]:
    spelling = option.spellings[0]
    if option.kind == "switch":
        return [spelling]
    return [spelling, "outs" if option.kind == "folder" else option.cheap_numbers[0]]


def _place(command: str | None, operands: list[str], words: list[str],
           where: int) -> list[str]:
    """A line with `words` before the command (0), after it (1) or after the operands (2)."""
    head = [] if command is None else [command]
    if where == 0:
        return words + head + operands
    if where == 1:
        return head + words + operands
    return head + operands + words


class _Draw:
    """A small fixed generator (64-bit LCG), the same on every Python."""

    def __init__(self, seed: int):
        self.state = seed

    def below(self, bound: int) -> int:
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % bound

    def pick(self, items):
        return items[self.below(len(items))]


def lines_of(program: Program) -> list[list[str]]:
    lines: list[list[str]] = []
    contexts: list[str | None] = [None, *program.commands, "bogus"]
    first_operands = {c: program.commands[c][0] if c in program.commands else ["plain.txt"]
                      for c in contexts if c is not None}

    # Help and version at every level, in every spelling.
    switches = [o for o in program.options if o.kind == "switch"]
    asked = [s for o in switches if o.spellings[0] in ("--help", "--version") for s in o.spellings]
    for command in contexts:
        operands = [] if command is None else first_operands[command]
        for word in asked:
            for where in range(3):
                lines.append(_place(command, operands, [word], where))
                lines.append(_place(command, [], [word], where))
    for subject in [*program.commands, "bogus", "", "--help", "-h", "--version", "-V",
                    "--bogus", "ünï", INVALID_UTF8]:
        lines += [["help", subject], ["help", subject, "extra"], ["help", subject, "--help"],
                  ["--help", "help", subject], ["help", "--version", subject],
                  ["help", "--", subject], ["help", subject, "--force"],
                  ["--install", "dir", "help", subject]]
    lines += [[], ["help"], ["help", "help", "help"], ["--"], ["--", "help"], ["-"],
              ["--", "--help"], ["--help", "--"], ["--version", "--"], ["--", "--version"]]

    # Every option in every form, in every context and place.
    for command in contexts:
        costly = command in COSTLY_NUMBERS
        operands = [] if command is None else first_operands[command]
        for option in program.options:
            for form in _option_forms(option, costly):
                for where in range(3):
                    lines.append(_place(command, operands, form, where))

    # Every pair of options (the same one twice too), with good values.
    for command in contexts:
        operands = [] if command is None else first_operands[command]
        for first in program.options:
            for second in program.options:
                words = _good_value(first) + _good_value(second)
                lines.append(_place(command, operands, words, 1))
                lines.append(_place(command, operands, _good_value(first), 0) +
                             _good_value(second))
                if first is not second and second.kind != "switch":
                    # a second value for the same option, in its other spelling
                    other = second.spellings[-1]
                    lines.append(_place(command, operands, words + [other, words[-1]], 1))

    # Each command with each of its good operand lists, and with every option that takes
    # effect there; "--" at every place of those lines.
    for command, good in program.commands.items():
        for operands in good:
            lines.append([command, *operands])
            for option in program.options:
                if option.spellings[0] in ("--help", "--version"):
                    continue
                line = [command, *_good_value(option), *operands]
                lines.append(line)
                for at in range(1, len(line) + 1):
                    lines.append(line[:at] + ["--"] + line[at:])
            lines.append([command, "--", *operands, "--"])
            lines.append([command, *operands[:1], "--", "-notes", *operands[1:]])

    # Each command with none to four operands, drawn from files, folders and strange words.
    operand_words = ["plain.txt", "outs", "small.txt", "missing.txt", "folder", "-", "", "ünï.txt",
                     INVALID_UTF8, "-notes", "./-notes", "name with blank.txt", "YAR", "01"]
    for command in [*program.commands, None]:
        head = [] if command is None else [command]
        lines.append(head)
        for first in operand_words:
            lines.append(head + [first])
            for second in operand_words:
                lines.append(head + [first, second])
        draw = _Draw(program.seed + len(head) * 1000 + len(command or ""))
        for count in (3, 4):
            for _ in range(60):
                lines.append(head + [draw.pick(operand_words) for _ in range(count)])

    # The long tail: lines of any words at all, drawn at random with a fixed seed.
    pool: list[list[str]] = [[c] for c in program.commands] + [[w] for w in STRANGE_WORDS]
    pool += [[w] for w in UNKNOWN_OPTIONS] + [["--"]] * 3
    pool += [[w] for w in operand_words]
    for option in program.options:
        pool += _option_forms(option, costly=True)
    draw = _Draw(program.seed)
    for _ in range(program.random_lines):
        line: list[str] = []
        if draw.below(3) != 0:
            line.append(draw.pick(list(program.commands)))
        for _ in range(draw.below(7)):
            at = draw.below(len(line) + 1)
            line[at:at] = draw.pick(pool)
        lines.append(line)
    # The highest PIN iterations once where they take effect (they cost the device seconds).
    for option in program.options:
        if option.kind == "number" and "init" in program.commands:
            lines.append(["init", option.spellings[0] + "=" + str(option.highest), "plain.txt"])

    # Each line once, in the order made.
    seen: set[tuple[str, ...]] = set()
    unique: list[list[str]] = []
    for line in lines:
        key = tuple(line)
        if key not in seen:
            seen.add(key)
            unique.append(line)
    return unique


if __name__ == "__main__":
    import sys

    for program in PROGRAMS:
        print(program.name, len(lines_of(program)), file=sys.stderr)
