#!/usr/bin/env python3
"""Writes a C++ header of narrow texts in code page 936 from a UTF-8 list.

    write_narrow_texts.py INPUT OUTPUT NAMESPACE

Each line of INPUT is NAME = TEXT (blank lines and lines starting with # are skipped). The
header holds one `inline constexpr char kNAME[]` a line, every byte outside printable
ASCII as a three-digit octal escape (a hexadecimal one would swallow a following digit),
with the UTF-8 text in a comment above it. A text that code page 936 cannot hold stops
the build.
"""
import sys


def c_literal(data: bytes) -> str:
    out = []
    for b in data:
        ch = chr(b)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 0x20 <= b < 0x7F:
            out.append(ch)
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def main() -> int:
    source, target, namespace = sys.argv[1:4]
    lines = []
    names = set()
    with open(source, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            name, sep, text = line.partition(' = ')
            if not sep or not name.isidentifier() or name in names:
                print(f'{source}:{number}: expected a new NAME = TEXT', file=sys.stderr)
                return 1
            names.add(name)
            try:
                encoded = text.encode('cp936')
            except UnicodeEncodeError as e:
                print(f'{source}:{number}: not in code page 936: {e}', file=sys.stderr)
                return 1
            lines.append(f'// {text}\ninline constexpr char k{name}[] = {c_literal(encoded)};\n')
    header = ('// Written by the build from ' + source.rsplit('/', 1)[-1] + '; do not edit.\n'
              '#pragma once\n\n'
              f'namespace {namespace} {{\n\n' + '\n'.join(lines) + f'\n}}  // namespace {namespace}\n')
    try:
        with open(target, encoding='utf-8') as f:
            if f.read() == header:
                return 0  # unchanged: nothing that includes it is rebuilt
    except FileNotFoundError:
        pass
    with open(target, 'w', encoding='utf-8') as f:
        f.write(header)
    return 0


if __name__ == '__main__':
    sys.exit(main())
