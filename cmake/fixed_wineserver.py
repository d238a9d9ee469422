#!/usr/bin/env python3
"""Writes a copy of Debian's 32-bit Wine 8.0 server that lists an empty handle table safely.

    fixed_wineserver.py SERVER COPY

Wine 8.0's server answers a request for every handle of the system (NtQuerySystemInformation
with SystemHandleInformation, which libgcrypt's Windows entropy gatherer makes in every
process that seeds its random generator) by walking each process's handle table from entry 0
to its last used entry. The index is unsigned and the last used entry is -1 while a process
has no handle yet, as a program just started has for its first moments: the walk then runs
on to the end of the server's heap and the server dies. Every other Wine program of the
prefix is left waiting for ever on a server that is gone. With many test programs starting
at once, some of them seeding libgcrypt, that happens in most runs.

The copy compares signed and tests before the first entry, so an empty table is skipped:
three one-byte changes inside that loop. They are made only when SERVER holds the loop's
machine code exactly once, byte for byte as built for Debian's wine32 8.0~repack-4; for any
other server (or none) nothing is written and the exit status is 3, so the run uses that
server as it is. COPY is rewritten only when its bytes differ.
"""
import os
import sys

# The handle-listing loop (server/handle.c, enum_handles) as compiled, from its first
# instruction to the one before its assertion.
LOOP = bytes.fromhex(
    "55 57 56 53 83 ec 1c 8b 6c 24 30 8b 74 24 34 89 44 24 0c 8b 7d 44 85 ff"
    "0f 84 8a 00 00 00 8b 57 38 31 c9 eb 72 90 8b 46 04 8b 1e 85 c0 0f 84 83"
    "00 00 00 85 db 0f 84 85 00 00 00 8d 58 14 83 c1 01 89 5e 04 8b 5d 4c 89"
    "18 8d 1c 8d 00 00 00 00 89 58 04 8b 5a 04 81 e3 ff ff ff f3 89 58 08 8b"
    "1a 8b 5b 08 8b 5b 04 8b 5b 1c c7 40 0c 00 00 00 00 89 58 10 8b 5a 04 c1"
    "eb 19 83 e3 02 89 58 0c f6 42 07 08 74 06 83 cb 01 89 58 0c 83 2e 01 83"
    "c2 08 39 4f 30 72 11 8b 02 85 c0 75 89 83 c1 01 83 c2 08 39 4f 30 73 ef"
    "83 c4 1c 31 c0 5b 5e 5f 5d c3 8d 74 26 00 83 c3 01 83 c1 01 89 1e eb e0")

# (offset in LOOP, byte there now, byte in the copy)
CHANGES = (
    # Enter the loop through its bottom test ("jmp" to the comparison with index 0) instead
    # of straight into the body, so a table whose last used entry is -1 runs no iteration.
    (0x24, 0x72, 0x7E),
    # The two loop tests: "jb" (below, unsigned) becomes "jl" (less, signed) and "jae"
    # becomes "jge".
    (0x95, 0x72, 0x7C),
    (0xA6, 0x73, 0x7D),
)


def main() -> int:
    server, copy = sys.argv[1:3]
    try:
        with open(server, "rb") as f:
            code = bytearray(f.read())
    except OSError:
        return 3
    at = code.find(LOOP)
    if at < 0 or code.find(LOOP, at + 1) >= 0:
        return 3
    for offset, old, new in CHANGES:
        assert code[at + offset] == old
        code[at + offset] = new
    try:
        with open(copy, "rb") as f:
            if f.read() == code:
                return 0
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(copy)), exist_ok=True)
    part = copy + ".part"
    with open(part, "wb") as f:
        f.write(code)
    os.chmod(part, 0o755)
    os.replace(part, copy)
    return 0


if __name__ == "__main__":
    sys.exit(main())
