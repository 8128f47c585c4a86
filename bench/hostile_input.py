#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times nimbrel-cli on input made to be expensive: grab --all of a message
of many '... ' lines, grab of a message that is one long line, and the
reading of a nimbrel.ini of millions of lines.

    bench/hostile_input.py                 200 k lines, 2 M ini lines, 500 MB
    bench/hostile_input.py --lines 100000  fewer tagline lines
    bench/hostile_input.py --line-mb 100   a smaller long line
    bench/hostile_input.py --baseline CLI  also time another nimbrel-cli (an
                                           earlier build), for before/after

Builds nimbrel-cli in Release in build-release/ (as bench/run does) and
prints a table, also written to bench/hostile_input_results.md. Wall time of
the whole process with a warm page cache, the median of the runs; peak RSS
from GNU time. The ini is read by `nimbrel-cli sort --edit`, whose editor is a
script in the working directory that does nothing. Not a test: nothing here
runs in scripts/test or CI.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-release"
CLI = BUILD / "cli" / "nimbrel-cli"
HEADER = ("From: Mallory <m@example.org>\nTo: alice@example.org\n"
          "Subject: many taglines\nMIME-Version: 1.0\n"
          "Content-Type: text/plain; charset=us-ascii\n\n")


def build():
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DNIMBREL_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j",
                    os.environ.get("NIMBREL_JOBS", "4"), "--target",
                    "nimbrel-cli"], check=True)


def timed(command, runs, cwd, before=None):
    """Median wall time and largest peak RSS (KiB) of `runs` shell runs."""
    times = []
    rss = 0
    with tempfile.NamedTemporaryFile() as stats:
        for _ in range(runs):
            if before:
                before()
            start = time.perf_counter()
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats.name,
                            "sh", "-c", command], cwd=cwd, check=False,
                           stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
            rss = max(rss, int(Path(stats.name).read_text().split()[-1]))
    return statistics.median(times), rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, default=200_000)
    parser.add_argument("--ini-lines", type=int, default=2_000_000)
    parser.add_argument("--line-mb", type=float, default=500)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--baseline", type=Path)
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()
    if not args.no_build:
        build()
    clis = [("this build", CLI)]
    if args.baseline:
        clis.append(("baseline", args.baseline.resolve()))
    rows = []
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        tags = work / "taglines.txt"
        many = work / "many.eml"
        many.write_text(HEADER + "".join(
            f"... Tagline number {k} of many\n" for k in range(args.lines)))
        long_line = work / "long.eml"
        with long_line.open("w") as out:
            out.write(HEADER + "Hi\n\n... ")
            chunk = "All work and no play makes Jack a dull boy. " * 1000
            left = int(args.line_mb * 1000 * 1000)
            while left > 0:
                out.write(chunk[:left])
                left -= len(chunk)
            out.write("\n")
        (work / "small.txt").write_text("b\na\n")
        editor = work / "noop"
        editor.write_text("#!/bin/sh\n:\n")
        editor.chmod(0o755)
        four = ("ActivateNP = True\r\nRandInText = False\r\n"
                "Nocnfdlg = True\r\nText Editor = noop\r\n")
        with (work / "nimbrel.ini").open("w", newline="") as ini:
            ini.write("[Nimbrel]\r\n")
            for _ in range(args.ini_lines // 4):
                ini.write(four)

        def fresh():
            tags.write_text("x\n")

        for name, cli in clis:
            rows.append((f"grab --all, {args.lines:,} '... ' lines", name,
                         *timed(f"'{cli}' grab --all '{tags}' < '{many}'",
                                args.runs, work, fresh)))
            rows.append((f"grab, one line of {args.line_mb:g} MB", name,
                         *timed(f"cat '{long_line}' | '{cli}' grab '{tags}'",
                                args.runs, work, fresh)))
            rows.append((f"sort --edit, a nimbrel.ini of {args.ini_lines:,} lines",
                         name, *timed(f"'{cli}' sort -y --edit -o out.txt small.txt",
                                      args.runs, work)))
    lines = ["| input | nimbrel-cli | time (s) | peak RSS (MiB) |",
             "|---|---|---:|---:|"]
    for what, name, seconds, rss in sorted(rows, key=lambda r: r[0]):
        lines.append(f"| {what} | {name} | {seconds:.3f} | {rss / 1024:.1f} |")
    table = "\n".join(lines)
    print(table)
    (ROOT / "bench" / "hostile_input_results.md").write_text(
        "# nimbrel-cli on hostile input\n\n"
        "Written by `bench/hostile_input.py` (median of "
        f"{args.runs} runs, {os.cpu_count()} cores, load "
        f"{os.getloadavg()[0]:.1f}).\n\n" + table + "\n")


if __name__ == "__main__":
    main()
