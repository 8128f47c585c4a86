#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Peak memory of nimbrel-cli's random on a file of one long line and on a
fortune database of one long entry: a draw should hold about the line
once, beside the block it is read through.

    bench/long_line.py                     one line of 500 MB
    bench/long_line.py --megabytes 100     a shorter one
    bench/long_line.py --cli PATH          another build (an older one, to
                                           compare), not built here

Builds nimbrel-cli in Release in build-release/ (as bench/run does) unless
--cli names one, and prints a table, also written to
bench/long_line_results.md (not with --cli). Peak RSS from GNU time. The
line is NUL bytes in a sparse file, so the disk holds none of it. Not a
test: nothing here runs in scripts/test or CI.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import tagline_tools  # noqa: E402

ROOT = tagline_tools.ROOT


def long_file(path, size, after):
    with open(path, "wb") as out:
        out.truncate(size)
        out.seek(size)
        out.write(after)


def strfile_index(path, size):
    """strfile's index of a database of one entry of `size` bytes and
    its separator line: version 2, one entry, then where it begins and
    where the database ends."""
    with open(path, "wb") as out:
        out.write(struct.pack(">IIIII", 2, 1, 0, 0, 0) + b"%\0\0\0" +
                  struct.pack(">II", 0, size + 3))


def peak_kib(command, stdin_from=None):
    with tempfile.NamedTemporaryFile() as stats:
        feeder = (subprocess.Popen(["cat", stdin_from],
                                   stdout=subprocess.PIPE)
                  if stdin_from else None)
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats.name,
                               *command], stdout=subprocess.DEVNULL,
                              stdin=feeder.stdout if feeder else None)
        # A draw that finds nothing exits 1: its peak counts all the same.
        if done.returncode not in (0, 1):
            raise subprocess.CalledProcessError(done.returncode, command)
        if feeder:
            feeder.stdout.close()
            feeder.wait()
        return int(Path(stats.name).read_text().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=int, default=500)
    parser.add_argument("--cli")
    args = parser.parse_args()
    if args.cli is None:
        tagline_tools.build()
    cli = args.cli or str(tagline_tools.CLI)
    size = args.megabytes * 1_000_000
    rows = []
    with tempfile.TemporaryDirectory(prefix="nimbrel-bench-") as work:
        lines = os.path.join(work, "long.txt")
        database = os.path.join(work, "long")
        long_file(lines, size, b"\n")
        long_file(database, size, b"\n%\n")
        indexed = os.path.join(work, "indexed")
        long_file(indexed, size, b"\n%\n")
        strfile_index(indexed + ".dat", size)
        for label, command, stdin_from in (
                ("random", ["random", lines], None),
                ("random -n 2", ["random", "-n", "2", lines], None),
                ("random -n 1 --match x (no match)",
                 ["random", "-n", "1", "--match", "x", lines], None),
                ("random - (from a pipe)", ["random", "-"], lines),
                ("random --fortune", ["random", "--fortune", database], None),
                ("random --fortune -n 2",
                 ["random", "--fortune", "-n", "2", database], None),
                ("random --fortune, with its index",
                 ["random", "--fortune", indexed], None)):
            rows.append((label, peak_kib([cli, *command], stdin_from)))
    table = ["# random on one long line", "",
             f"One line of {args.megabytes} MB ({size / (1 << 20):.1f} MiB).",
             "",
             "| command | peak RSS (MiB) | lines held |",
             "|---|---:|---:|"]
    for label, kib in rows:
        table.append(f"| {label} | {kib / 1024:.1f} | "
                     f"{kib * 1024 / size:.2f} |")
    text = "\n".join(table) + "\n"
    print(text, end="")
    if args.cli is None:
        (ROOT / "bench" / "long_line_results.md").write_text(text)


if __name__ == "__main__":
    main()
