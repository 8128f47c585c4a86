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


def peak_kib(command):
    with tempfile.NamedTemporaryFile() as stats:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats.name,
                        *command], check=True, stdout=subprocess.DEVNULL)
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
        for label, command in (
                ("random", ["random", lines]),
                ("random -n 2", ["random", "-n", "2", lines]),
                ("random --fortune", ["random", "--fortune", database]),
                ("random --fortune -n 2",
                 ["random", "--fortune", "-n", "2", database])):
            rows.append((label, peak_kib([cli, *command])))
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
