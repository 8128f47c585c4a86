#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The engine with ICU against the engine with the generated character
tables (NIMBREL_ICU=ON/OFF), each with the C++ run-time shared and linked
in (NIMBREL_STATIC_LIBSTDCXX): the build time of nimbrel-cli, its start-up
(--version, random on a four-line file) against shuf's, and the commands
whose time goes to case folding and character widths (find, dups --fold,
random --max-width) on the fortunes corpus of bench/run.

    bench/unicode_builds.py              the full set (some minutes)
    bench/unicode_builds.py --jobs 8     build with 8 jobs (default 4)
    bench/unicode_builds.py --runs 20    runs per work row (default 10)

Times with hyperfine (-N: no shell, warm-up runs first). Every work row's
output is checked byte for byte the same from all builds. Prints the
tables and puts them into bench/results.md as its section "Unicode without
ICU", with the load average beside.
"""

import argparse
import importlib.machinery
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import types
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
_loader = importlib.machinery.SourceFileLoader("bench_run", str(HERE / "run"))
run = types.ModuleType("bench_run")
run.__file__ = str(HERE / "run")
_loader.exec_module(run)

MIB = 1 << 20
SECTION = "Unicode without ICU"
# name: cmake options
VARIANTS = {
    "ICU": ["-DNIMBREL_ICU=ON", "-DNIMBREL_STATIC_LIBSTDCXX=OFF"],
    "ICU, static C++": ["-DNIMBREL_ICU=ON", "-DNIMBREL_STATIC_LIBSTDCXX=ON"],
    "tables": ["-DNIMBREL_ICU=OFF", "-DNIMBREL_STATIC_LIBSTDCXX=OFF"],
    "tables, static C++": ["-DNIMBREL_ICU=OFF",
                           "-DNIMBREL_STATIC_LIBSTDCXX=ON"],
}


def folder_of(name):
    return ROOT / ("build-bench-" + name.replace(", ", "-").replace(" ", "-")
                   .replace("+", "x").lower())


def build_all(jobs):
    """Builds nimbrel-cli of every variant from clean: seconds each."""
    seconds = {}
    for name, options in VARIANTS.items():
        build = folder_of(name)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G",
                        "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DNIMBREL_BUILD_TESTS=OFF", "-DNIMBREL_BUILD_UI=OFF",
                        *options], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "--target", "clean"],
                       check=True, stdout=subprocess.DEVNULL)
        start = time.monotonic()
        subprocess.run(["cmake", "--build", str(build), "-j", str(jobs),
                        "--target", "nimbrel-cli"], check=True,
                       stdout=subprocess.DEVNULL)
        seconds[name] = time.monotonic() - start
        print(f"built {name}: {seconds[name]:.1f} s", flush=True)
    return seconds


def cli(name):
    return str(folder_of(name) / "cli" / "nimbrel-cli")


def hyperfine(commands, runs, warmup, env):
    """Median, min and max seconds of each command (a list of argv)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "-N", "--style", "none", "--runs",
                        str(runs), "--warmup", str(warmup), "--export-json",
                        out.name, *[" ".join(f"'{a}'" for a in c)
                                    for c in commands]],
                       check=True, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    return [(r["median"], r["min"], r["max"]) for r in results]


def output_of(cmd, env):
    return subprocess.run(cmd, env=env, stdout=subprocess.PIPE,
                          check=False).stdout


def table(groups):
    lines = ["| Benchmark | Command | Median (ms) | Min (ms) | Max (ms) | "
             "/ first row |", "|---|---|---:|---:|---:|---:|"]
    for group, rows in groups:
        first = rows[0][1][0]
        for label, (median, low, high) in rows:
            lines.append(f"| {group} | `{label}` | {median * 1e3:.2f} | "
                         f"{low * 1e3:.2f} | {high * 1e3:.2f} | "
                         f"{median / first:.2f} |")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()
    load_before = os.getloadavg()
    build_seconds = {} if args.no_build else build_all(args.jobs)
    folder = Path(tempfile.mkdtemp(prefix="nimbrel-unicode-"))
    env = dict(os.environ, HOME=str(folder), XDG_STATE_HOME=str(folder),
               XDG_CONFIG_HOME=str(folder), XDG_DATA_HOME=str(folder))
    groups = []
    try:
        small = folder / "small.txt"
        small.write_text("one\ntwo\nthree\nfour\n")
        start_ups = [("--version", ["--version"], ["shuf", "--version"]),
                     ("random, a file of four lines", ["random", str(small)],
                      ["shuf", "-n1", str(small)])]
        for label, ours, peer in start_ups:
            print(f"start-up, {label}", flush=True)
            named = [("shuf --version", ["shuf", "--version"])]
            if peer[1] != "--version":
                named.append((" ".join(peer[:2]), peer))
            named += [(f"nimbrel-cli {ours[0]} ({v})", [cli(v), *ours])
                      for v in VARIANTS]
            times = hyperfine([c for _, c in named], 300, 50, env)
            names = [n for n, _ in named]
            groups.append((f"start-up, {label}", list(zip(names, times))))
        corpus = folder / "fortunes.txt"
        run.write_foreign_corpus(corpus, 256 * MIB, run.SEED)
        work = [("find \"спасибо\", 256 MiB of ru, de, bg fortunes",
                 ["find", "-y", "спасибо", str(corpus)]),
                ("find \"Straße\"", ["find", "-y", "Straße", str(corpus)]),
                ("find \"ё\"", ["find", "-y", "ё", str(corpus)]),
                ("dups --fold", ["dups", "--fold", str(corpus)]),
                ("random --max-width 60", ["random", "--max-width", "60",
                                           str(corpus)])]
        for label, ours in work:
            print(label, flush=True)
            if ours[0] != "random":
                outputs = {v: output_of([cli(v), *ours], env)
                           for v in VARIANTS}
                first = next(iter(outputs.values()))
                for v, out in outputs.items():
                    if out != first:
                        sys.exit(f"{label}: {v} prints other bytes")
            times = hyperfine([[cli(v), *ours] for v in VARIANTS], args.runs,
                              2, env)
            groups.append((label, [(f"nimbrel-cli {ours[0]} ({v})", t)
                                   for v, t in zip(VARIANTS, times)]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    load_after = os.getloadavg()
    body = ["## " + SECTION, "",
            f"From bench/unicode_builds.py, commit {run.git_head()}, "
            f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; "
            f"hyperfine medians (start-up 300 runs, work {args.runs}). "
            "Load average (1, 5, 15 min) before: "
            f"{', '.join(f'{x:.2f}' for x in load_before)}; after: "
            f"{', '.join(f'{x:.2f}' for x in load_after)} "
            f"({os.cpu_count()} cores). Each work row's output is the same "
            "bytes from every build (random's draw aside).", ""]
    if build_seconds:
        body += [f"Build of nimbrel-cli from clean, -j{args.jobs} (the "
                 "tables' generator included):", "",
                 "| Build | Seconds |", "|---|---:|",
                 *[f"| {v} | {s:.1f} |" for v, s in build_seconds.items()],
                 ""]
    body += [*table(groups), ""]
    text = "\n".join(body)
    print()
    print(text)
    results = HERE / "results.md"
    results.write_text(run_replace_section(results.read_text(), text))
    print(f"written to {results}")


def run_replace_section(text, body):
    head = f"## {SECTION}"
    start = text.find(head)
    if start < 0:
        return text.rstrip("\n") + "\n\n" + body
    end = text.find("\n## ", start + len(head))
    return text[:start] + body + ("" if end < 0 else text[end + 1:])


if __name__ == "__main__":
    main()
