#!/usr/bin/env python3
"""Turns the phrase files of data/phrases/ into the built-in phrase rows.

Each file: '@code X' and '@highest N' lines, then one phrase a line as
'id<TAB>text' with \\r, \\n and \\\\ escapes; '#' lines are comments. A missing
id or an empty text means the language has no such phrase.

Usage: genphrases.py OUT.cpp en.txt de.txt ... (rows in this order; the first
file is the default row and appears twice, as "Default" and "en")."""
import sys


def load(path):
    code, highest, phrases = None, None, {}
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            if line.startswith('@code '):
                code = line[6:].strip()
                continue
            if line.startswith('@highest '):
                highest = int(line[9:])
                continue
            ident, sep, text = line.partition('\t')
            if not sep or not ident.isdigit():
                sys.exit(f'{path}:{n}: expected "id<TAB>text"')
            i = int(ident)
            if i in phrases:
                sys.exit(f'{path}:{n}: id {i} given twice')
            out, k = [], 0
            while k < len(text):
                c = text[k]
                if c == '\\' and k + 1 < len(text):
                    nxt = text[k + 1]
                    out.append({'r': '\r', 'n': '\n', '\\': '\\'}.get(nxt, '\\' + nxt))
                    k += 2
                    continue
                out.append(c)
                k += 1
            phrases[i] = ''.join(out)
    if code is None or highest is None:
        sys.exit(f'{path}: missing @code or @highest')
    over = [i for i in phrases if i > highest]
    if over:
        sys.exit(f'{path}: ids above the highest id {highest}: {over[:5]}')
    return code, highest, phrases


def literal(text):
    parts, cur = [], ''
    for c in text:
        o = ord(c)
        if 32 <= o < 127 and c not in '"\\?':
            cur += c
        else:
            parts.append(cur + '\\x%x' % o)
            cur = ''
    parts.append(cur)
    return ' '.join('L"%s"' % p for p in parts if p != '' ) or 'L""'


def main():
    out, files = sys.argv[1], sys.argv[2:]
    rows = [load(p) for p in files]
    lines = ['// Generated from data/phrases by tools/phrases/genphrases.py; do not edit.',
             '#include "texttable.h"', '', 'namespace {']
    names = []
    for idx, (code, highest, phrases) in enumerate(rows):
        name = 'kPhrases_%s' % code.lower()
        names.append(name)
        lines.append('const wchar_t* const %s[%d] = {' % (name, highest + 1))
        for i in range(highest + 1):
            t = phrases.get(i, '')
            lines.append('    %s,' % (literal(t) if t else 'nullptr'))
        lines.append('};')
    lines.append('}  // namespace')
    lines.append('')
    lines.append('const textlangrow vTextLanguages[] = {')
    first = rows[0]
    lines.append('    {%s, %d, L"Default"},' % (names[0], first[1]))
    lines.append('    {%s, %d, L"en"},' % (names[0], first[1]))
    for (code, highest, _), name in zip(rows[1:], names[1:]):
        lines.append('    {%s, %d, %s},' % (name, highest, literal(code)))
    lines.append('    {nullptr, 0, nullptr},')
    lines.append('};')
    with open(out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
