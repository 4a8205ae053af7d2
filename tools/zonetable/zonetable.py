#!/usr/bin/env python3
"""Writes the zone information table that the simulated system manager names
in its time-zone list reply, from the machine's tzdata (zone.tab and the
compiled zone files).

Table: 32-bit little-endian words: header length, table start, rows, columns,
column mask; then one row of 14 cells per zone; then the texts (UTF-32, each
ended by a zero word). Columns: 0 zone name, 1 region, 2 country code,
3 display name, 4 latitude, 5 longitude, 6 current offset (s), 7 current
abbreviation, 8 winter offset, 9 winter abbreviation, 10 summer offset,
11 summer abbreviation, 12 daylight-saving flag, 13 comment.

usage: zonetable.py OUTPUT [--zoneinfo DIR] [--at UNIX_SECONDS]
"""
import argparse
import datetime
import os
import struct
import sys
import zoneinfo

KINDS = "tttt" "ffi" "tit" "itit"  # t text, f float, i integer
COLUMNS = len(KINDS)
HEADER = 5


def coordinate(text, degree_digits):
    sign = -1.0 if text[0] == "-" else 1.0
    digits = text[1:]
    deg = int(digits[:degree_digits])
    rest = digits[degree_digits:]
    minutes = int(rest[:2])
    seconds = int(rest[2:4]) if len(rest) >= 4 else 0
    return sign * (deg + minutes / 60.0 + seconds / 3600.0)


def split_coordinates(text):
    for i in range(1, len(text)):
        if text[i] in "+-":
            return coordinate(text[:i], 2), coordinate(text[i:], 3)
    raise ValueError("bad coordinates " + text)


def offsets(zone, at):
    def at_time(t):
        local = t.astimezone(zone)
        return int(local.utcoffset().total_seconds()), local.tzname() or ""

    year = at.year
    jan = at_time(datetime.datetime(year, 1, 15, 12, tzinfo=datetime.timezone.utc))
    jul = at_time(datetime.datetime(year, 7, 15, 12, tzinfo=datetime.timezone.utc))
    now = at_time(at)
    # Winter is the smaller offset; in the south it falls in July.
    winter, summer = (jan, jul) if jan[0] <= jul[0] else (jul, jan)
    return now, winter, summer


def rows(zoneinfo_dir, at):
    with open(os.path.join(zoneinfo_dir, "zone.tab"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            country, coords, name = parts[0], parts[1], parts[2]
            comment = parts[3] if len(parts) > 3 else ""
            zone = zoneinfo.ZoneInfo(name)
            lat, lon = split_coordinates(coords)
            now, winter, summer = offsets(zone, at)
            region = name.split("/")[0]
            display = name.split("/")[-1].replace("_", " ")
            yield [name, region, country, display, lat, lon, now[0], now[1], winter[0], winter[1], summer[0],
                   summer[1], int(winter[0] != summer[0]), comment]


def build(table):
    words_before_texts = HEADER + len(table) * COLUMNS
    texts = []
    text_at = {}
    next_word = words_before_texts

    def text_word(s):
        nonlocal next_word
        if s not in text_at:
            text_at[s] = next_word
            texts.append(s)
            next_word += len(s) + 1
        return text_at[s]

    cells = []
    for row in table:
        for kind, value in zip(KINDS, row):
            if kind == "t":
                cells.append(struct.pack("<I", text_word(value)))
            elif kind == "f":
                cells.append(struct.pack("<f", value))
            else:
                cells.append(struct.pack("<i", value))
    out = [struct.pack("<5I", HEADER, HEADER, len(table), COLUMNS, (1 << COLUMNS) - 1)]
    out += cells
    for s in texts:
        out.append(b"".join(struct.pack("<I", ord(c)) for c in s) + b"\0\0\0\0")
    return b"".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--zoneinfo", default="/usr/share/zoneinfo")
    ap.add_argument("--at", type=int, default=None, help="reference time (default: SOURCE_DATE_EPOCH or now)")
    args = ap.parse_args()
    at_seconds = args.at
    if at_seconds is None:
        at_seconds = int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or int(datetime.datetime.now().timestamp())
    at = datetime.datetime.fromtimestamp(at_seconds, tz=datetime.timezone.utc)
    table = sorted(rows(args.zoneinfo, at), key=lambda r: r[0])
    data = build(table)
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
