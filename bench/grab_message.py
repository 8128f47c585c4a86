#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times nimbrel-cli grab on 10 MB mail messages of the shapes a mail reader
pipes, against cat reading the same message through the same pipe.

    bench/grab_message.py             10 MB messages, 5 runs each
    bench/grab_message.py --mb 50     larger ones
    bench/grab_message.py --runs 9    more runs per message (median shown)

Builds nimbrel-cli in Release in build-release/ (as bench/run does) and
prints a table, also written to bench/grab_results.md. Each run pipes the
message from a file through `cat |` into a fresh copy of a tagline file of
10,000 taglines, as neomutt's <pipe-message> does. Wall time with a warm
page cache, the median of the runs; peak RSS from GNU time.
Not a test: nothing here runs in scripts/test or CI.
"""

import argparse
import base64
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-release"
CLI = BUILD / "cli" / "nimbrel-cli"
SEED = 20261224
HEADER = ("From: Bob <bob@example.org>\nTo: alice@example.org\n"
          "Subject: the log\nDate: Thu, 24 Dec 2026 09:00:00 +0100\n"
          "MIME-Version: 1.0\n")
TAGLINE = "... A 10 MB message still ends in a tagline."


def build():
    subprocess.run(
        ["bash", "-c", f'. "{ROOT}/scripts/deps.sh" && nimbrel_ensure_packages '
         '"${NIMBREL_BUILD_PACKAGES[@]}"'], check=True)
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DNIMBREL_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j",
                    os.environ.get("NIMBREL_JOBS", "4"), "--target",
                    "nimbrel-cli"],
                   check=True)


def text_lines(size, rng):
    words = "the log shows the modem and the node and the echo".split()
    out = []
    total = 0
    while total < size:
        line = " ".join(rng.choices(words, k=rng.randint(5, 12)))
        out.append(line)
        total += len(line) + 1
    return "\n".join(out) + "\n"


def messages(size, rng):
    """The shapes, each about `size` bytes: name and bytes."""
    plain = (HEADER + "Content-Type: text/plain; charset=us-ascii\n\n" +
             text_lines(size, rng) + TAGLINE + "\n")
    # Escapes make the body about 1.16 times the text.
    latin = text_lines(int(size / 1.16), rng).replace("the", "th\xe9")
    qp = "".join(
        "".join(f"={ord(c):02X}" if ord(c) > 126 or c == "=" else c
                for c in line) + "\n" for line in latin.splitlines())
    quoted = (HEADER + "Content-Type: text/plain; charset=iso-8859-1\n"
              "Content-Transfer-Encoding: quoted-printable\n\n" + qp +
              TAGLINE + "\n")
    body = base64.encodebytes(rng.randbytes(size * 3 // 4)).decode()
    attachment = (HEADER + 'Content-Type: multipart/mixed; boundary="b"\n\n'
                  "--b\nContent-Type: text/plain\n\nSee the log.\n" + TAGLINE +
                  "\n--b\nContent-Type: application/octet-stream\n"
                  "Content-Transfer-Encoding: base64\n"
                  "Content-Disposition: attachment; filename=log.bin\n\n" +
                  body + "--b--\n")
    text64 = base64.encodebytes(
        (text_lines(size * 3 // 4, rng) + TAGLINE + "\n").encode()).decode()
    utf8 = (HEADER + "Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: base64\n\n" + text64)
    return [("plain text", plain), ("quoted-printable Latin-1", quoted),
            ("text and a base64 attachment", attachment),
            ("base64 UTF-8 text", utf8)]


def timed(command, runs, before=None):
    """Median wall time and largest peak RSS (KiB) of `runs` shell runs."""
    times = []
    rss = 0
    with tempfile.NamedTemporaryFile() as stats:
        for _ in range(runs):
            if before:
                before()
            start = time.perf_counter()
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", stats.name,
                            "sh", "-c", command], check=True,
                           stdout=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
            rss = max(rss, int(Path(stats.name).read_text().split()[-1]))
    return statistics.median(times), rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=float, default=10)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build()
    rng = random.Random(SEED)
    size = int(args.mb * 1000 * 1000)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        tags = work / "taglines.txt"
        original = work / "original.txt"
        original.write_text("".join(f"Tagline {k}\n" for k in range(10000)))

        def fresh():
            shutil.copyfile(original, tags)

        for name, message in messages(size, rng):
            eml = work / "message.eml"
            eml.write_bytes(message.encode("latin-1" if "Latin" in name
                                           else "utf-8"))
            cat, _ = timed(f"cat '{eml}' > /dev/null", args.runs)
            seconds, rss = timed(f"cat '{eml}' | '{CLI}' grab '{tags}'",
                                 args.runs, before=fresh)
            assert tags.read_text().endswith(TAGLINE[4:] + "\n"), name
            rows.append((name, eml.stat().st_size, seconds, rss, cat))
    lines = ["| message | bytes | grab (s) | peak RSS (MiB) | cat alone (s) |",
             "|---|---:|---:|---:|---:|"]
    for name, size_bytes, seconds, rss, cat in rows:
        lines.append(f"| {name} | {size_bytes:,} | {seconds:.3f} | "
                     f"{rss / 1024:.1f} | {cat:.3f} |")
    table = "\n".join(lines)
    print(table)
    (ROOT / "bench" / "grab_results.md").write_text(
        "# nimbrel-cli grab on large messages\n\n"
        "Written by `bench/grab_message.py` (median of "
        f"{args.runs} runs, {os.cpu_count()} cores, load "
        f"{os.getloadavg()[0]:.1f}).\n\n" + table + "\n")


if __name__ == "__main__":
    main()
