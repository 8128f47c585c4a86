#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times nimbrel-cli's random with a choice against plain random, the draw
of a fortune entry through strfile's index against fortune itself, dups
against LC_ALL=C sort | uniq -d, and the sort of a million taglines against
LC_ALL=C sort, as whole processes on generated corpora.

    bench/tagline_tools.py               a 1 GiB corpus and a million taglines
    bench/tagline_tools.py --scale 0.1   smaller, for a quick look
    bench/tagline_tools.py --runs 5      more runs per command (median shown)

Builds nimbrel-cli in Release in build-release/ (as bench/run does) and
prints a table, also written to bench/tagline_tools_results.md. Wall time
with a warm page cache, the median of the runs; peak RSS from GNU time.
Not a test: nothing here runs in scripts/test or CI.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-release"
CLI = BUILD / "cli" / "nimbrel-cli"
FORTUNE = "/usr/games/fortune"
SEED = 20261223
GIB = 1 << 30
WORDS = ("cat dog tagline mail modem byte quip fido node sysop echo bbs "
         "offline reader signature random cycle lorem ipsum dolor sit amet "
         "consectetur zephyr quill").split()


def build():
    subprocess.run(
        ["bash", "-c", f'. "{ROOT}/scripts/deps.sh" && nimbrel_ensure_packages '
         '"${NIMBREL_BUILD_PACKAGES[@]}" "${NIMBREL_BENCH_PACKAGES[@]}"'],
        check=True)
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DNIMBREL_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j",
                    str(os.cpu_count() or 2), "--target", "nimbrel-cli"],
                   check=True)


def tagline(rng):
    words = rng.choices(WORDS, k=rng.randint(3, 16))
    line = " ".join(words)
    return line[0].upper() + line[1:] + rng.choice(".!?")


RARE = "zephyrquill"


def write_corpus(path, size, rng):
    """Lines of 3 to 16 words (about 60 bytes), LF ended, `size` bytes; one
    line in a thousand or so holds RARE."""
    pool = [tagline(rng) for _ in range(200000)]
    for k in range(0, len(pool), 1000):
        pool[k] += " " + RARE
    written = 0
    with open(path, "w") as out:
        while written < size:
            chunk = "\n".join(rng.choices(pool, k=100000)) + "\n"
            out.write(chunk)
            written += len(chunk)


def write_fortunes(path, size, rng):
    """A fortune database of entries of 1 to 4 taglines, `size` bytes."""
    pool = [tagline(rng) for _ in range(200000)]
    written = 0
    with open(path, "w") as out:
        while written < size:
            entries = []
            for _ in range(30000):
                entries.append("\n".join(rng.choices(pool, k=rng.randint(1, 4))))
            chunk = "\n%\n".join(entries) + "\n%\n"
            out.write(chunk)
            written += len(chunk)


def write_million(path, count, rng):
    """`count` taglines, one in ten a repeat of another, some in capitals."""
    lines = []
    for k in range(count):
        if k > 10 and rng.random() < 0.1:
            line = rng.choice(lines)
            lines.append(line.upper() if rng.random() < 0.3 else line)
        else:
            lines.append(f"{tagline(rng)} {k}")
    rng.shuffle(lines)
    Path(path).write_text("\n".join(lines) + "\n")


def timed(command, runs, shell=False, env=None):
    """Median wall time and the largest peak RSS (KiB) of `runs` runs."""
    times, peaks = [], []
    for _ in range(runs):
        with tempfile.NamedTemporaryFile() as stats:
            wrapped = ["/usr/bin/time", "-f", "%M", "-o", stats.name]
            wrapped += ["bash", "-c", command] if shell else command
            start = time.perf_counter()
            subprocess.run(wrapped, check=True, stdout=subprocess.DEVNULL,
                           env=env)
            times.append(time.perf_counter() - start)
            peaks.append(int(Path(stats.name).read_text().split()[-1]))
    return statistics.median(times), max(peaks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build()
    rng = random.Random(SEED)
    rows = []
    with tempfile.TemporaryDirectory(prefix="nimbrel-bench-") as work:
        big = os.path.join(work, "big.txt")
        write_corpus(big, int(GIB * args.scale), rng)
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"))
        cli = str(CLI)
        subprocess.run(["cat", big], check=True, stdout=subprocess.DEVNULL)
        plain, plain_rss = timed([cli, "random", big], args.runs, env=env)
        rows.append(("random (plain)", plain, plain_rss, None))
        for label, options in [
                ("random -n 10", ["-n", "10"]),
                ("random --match zephyrquill (rare)", ["--match", RARE]),
                ("random --match zephyr (a line in three)",
                 ["--match", "zephyr"]),
                ("random --match ZEPHYR -n 10", ["--match", "ZEPHYR", "-n", "10"]),
                ("random --max-width 76", ["--max-width", "76"]),
                ("random --no-repeat", ["--no-repeat"]),
                ("random --match cat --max-width 76 --no-repeat -n 2",
                 ["--match", "cat", "--max-width", "76", "--no-repeat",
                  "-n", "2"]),
        ]:
            seconds, rss = timed([cli, "random", *options, big], args.runs,
                                 env=env)
            rows.append((label, seconds, rss, seconds / plain))
        os.remove(big)

        db = os.path.join(work, "fortunes")
        write_fortunes(db, int(GIB * args.scale), rng)
        subprocess.run(["cat", db], check=True, stdout=subprocess.DEVNULL)
        plain_db, plain_db_rss = timed([cli, "random", db], args.runs, env=env)
        rows.append(("random (plain, on the fortune database)", plain_db,
                     plain_db_rss, None))
        for label, options in [
                ("random --fortune", ["--fortune"]),
                ("random --fortune --match zephyr --max-width 76 -n 3",
                 ["--fortune", "--match", "zephyr", "--max-width", "76",
                  "-n", "3"]),
                ("random --fortune --no-repeat", ["--fortune", "--no-repeat"]),
        ]:
            seconds, rss = timed([cli, "random", *options, db], args.runs,
                                 env=env)
            rows.append((label, seconds, rss, seconds / plain_db))
        # With strfile's index beside it: one entry reached through the
        # index, against fortune reading the same database.
        if shutil.which("strfile") and os.path.exists(FORTUNE):
            subprocess.run(["strfile", "-s", db], check=True)
            peer_db, peer_db_rss = timed([FORTUNE, db], args.runs)
            rows.append(("fortune DATABASE (strfile index)", peer_db,
                         peer_db_rss, None))
            seconds, rss = timed([cli, "random", "--fortune", db], args.runs,
                                 env=env)
            rows.append(("random --fortune (through the index)", seconds, rss,
                         seconds / peer_db))
            os.remove(db + ".dat")
        os.remove(db)

        million = os.path.join(work, "million.txt")
        write_million(million, int(1000000 * args.scale), rng)
        subprocess.run(["cat", million], check=True, stdout=subprocess.DEVNULL)
        peer, peer_rss = timed(f"LC_ALL=C sort '{million}' | uniq -d",
                               args.runs, shell=True)
        rows.append(("LC_ALL=C sort | uniq -d (a million)", peer, peer_rss,
                     None))
        seconds, rss = timed([cli, "dups", million], args.runs)
        rows.append(("dups (a million)", seconds, rss, seconds / peer))
        # Case ignored: against sort -f | uniq -di, which folds ASCII only.
        folded, folded_rss = timed(
            f"LC_ALL=C sort -f '{million}' | uniq -di", args.runs, shell=True)
        rows.append(("LC_ALL=C sort -f | uniq -di (a million)", folded,
                     folded_rss, None))
        seconds, rss = timed([cli, "dups", "--fold", million], args.runs)
        rows.append(("dups --fold (a million)", seconds, rss,
                     seconds / folded))

        # The sort of a million taglines, whatever the scale: beyond the
        # window's 65535, against LC_ALL=C sort.
        sort_file = os.path.join(work, "sort.txt")
        write_million(sort_file, 1000000, rng)
        subprocess.run(["cat", sort_file], check=True, stdout=subprocess.DEVNULL)
        for unique in ([], ["-u"]):
            flag = " -u" if unique else ""
            peer, peer_rss = timed(["sort", *unique, sort_file], args.runs,
                                   env=dict(os.environ, LC_ALL="C"))
            rows.append((f"LC_ALL=C sort{flag} (a million)", peer, peer_rss,
                         None))
            seconds, rss = timed([cli, "sort", *unique, sort_file], args.runs)
            rows.append((f"sort{flag} (a million)", seconds, rss,
                         seconds / peer))

    lines = [f"Corpus: {args.scale:g} GiB of taglines for random; "
             f"{int(1000000 * args.scale)} taglines for dups; 1000000 for "
             "sort. "
             f"Median of {args.runs} runs.", "",
             "| command | time (s) | peak RSS (MiB) | ratio |",
             "|---|---:|---:|---:|"]
    for label, seconds, rss, ratio in rows:
        shown = "" if ratio is None else f"{ratio:.2f}"
        lines.append(f"| {label} | {seconds:.3f} | {rss / 1024:.1f} | {shown} |")
    text = "\n".join(lines) + "\n"
    print(text)
    (ROOT / "bench" / "tagline_tools_results.md").write_text(
        "# random with a choice, and dups\n\n"
        "Ratios: random rows over plain random on the same file, the draw "
        "through the index over `fortune` on the same database; dups over "
        "`LC_ALL=C sort | uniq -d`, dups --fold over "
        "`LC_ALL=C sort -f | uniq -di`; sort rows over `LC_ALL=C sort` of "
        "the same million taglines.\n\n" + text)


if __name__ == "__main__":
    sys.exit(main())
