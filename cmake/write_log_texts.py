#!/usr/bin/env python3
"""Writes the system's log texts as C++ headers from their one UTF-8 list.

    write_log_texts.py INPUT SYSTEM_HEADER SHOWN_HEADER

Each line of INPUT is LEVEL ENCODING NAME = TEXT (blank lines and lines starting with #
are skipped): LEVEL is error or detail, ENCODING narrow or wide.

SYSTEM_HEADER holds one `inline constexpr LogLine kNAME` a text (log/log_line.h), in the
namespace tavelin::log_text: a narrow text as code page 936 bytes, a wide one as a wide
literal with every character outside printable ASCII as a universal character name, so
that neither depends on the compiler's idea of the source's encoding. A narrow text that
code page 936 cannot hold stops the build.

SHOWN_HEADER holds one `inline constexpr char kNAME[]` a text, in the namespace
tavelin::shown_log_text: the text in UTF-8, as the output library's file shows it, with
its one number field (%d or %u) written n. It has no code: a program reads it to name the
system's lines without linking what writes them.
"""
import re
import sys

LEVELS = {'error': 'LOG_LEVEL_ERROR', 'detail': 'LOG_LEVEL_DETAIL'}
FIELD = re.compile(r'%[du]')


def narrow_literal(data: bytes) -> str:
    """Every byte outside printable ASCII as a three-digit octal escape (a hexadecimal one
    would swallow a following digit)."""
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


def wide_literal(text: str) -> str:
    out = []
    for ch in text:
        if ch in '"\\':
            out.append('\\' + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        elif ord(ch) <= 0xFFFF:
            out.append('\\u%04x' % ord(ch))
        else:
            out.append('\\U%08x' % ord(ch))
    return 'L"' + ''.join(out) + '"'


def read_texts(source: str):
    texts = []
    names = set()
    with open(source, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            head, sep, text = line.partition(' = ')
            fields = head.split()
            if (not sep or len(fields) != 3 or fields[0] not in LEVELS
                    or fields[1] not in ('narrow', 'wide') or not fields[2].isidentifier()
                    or fields[2] in names):
                print(f'{source}:{number}: expected LEVEL ENCODING NEW_NAME = TEXT',
                      file=sys.stderr)
                return None
            level, encoding, name = fields
            if len(FIELD.findall(text)) > 1 or '%' in FIELD.sub('', text):
                print(f'{source}:{number}: a text holds at most one field, %d or %u',
                      file=sys.stderr)
                return None
            if encoding == 'narrow':
                try:
                    text.encode('cp936')
                except UnicodeEncodeError as e:
                    print(f'{source}:{number}: not in code page 936: {e}', file=sys.stderr)
                    return None
            names.add(name)
            texts.append((level, encoding, name, text))
    return texts


def header(source: str, namespace: str, includes: str, body: list) -> str:
    return ('// Written by the build from ' + source.rsplit('/', 1)[-1] + '; do not edit.\n'
            '#pragma once\n\n' + includes +
            f'namespace {namespace} {{\n\n' + '\n'.join(body) +
            f'\n}}  // namespace {namespace}\n')


def write_if_changed(target: str, text: str) -> None:
    try:
        with open(target, encoding='utf-8') as f:
            if f.read() == text:
                return  # unchanged: nothing that includes it is rebuilt
    except FileNotFoundError:
        pass
    with open(target, 'w', encoding='utf-8') as f:
        f.write(text)


def main() -> int:
    source, system_header, shown_header = sys.argv[1:4]
    texts = read_texts(source)
    if texts is None:
        return 1
    system, shown = [], []
    for level, encoding, name, text in texts:
        value = (f'.narrow = {narrow_literal(text.encode("cp936"))}' if encoding == 'narrow'
                 else f'.wide = {wide_literal(text)}')
        system.append(f'// {text}\ninline constexpr LogLine k{name}{{.level = {LEVELS[level]}, '
                      f'{value}}};\n')
        shown.append(f'// {text}\ninline constexpr char k{name}[] = '
                     f'{narrow_literal(FIELD.sub("n", text).encode("utf-8"))};\n')
    write_if_changed(system_header, header(source, 'tavelin::log_text',
                                           '#include "log/log_line.h"\n\n', system))
    write_if_changed(shown_header, header(source, 'tavelin::shown_log_text', '', shown))
    return 0


if __name__ == '__main__':
    sys.exit(main())
