#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""nimbrel-cli against its peers where bench/run has no rows, each row
group from one run: one- and two-letter needles in several scripts and
the rare word over many small files against ripgrep; random with a choice
against plain random; start-up against shuf; grab of base64 against
reformime; dups --fold against sort -f | uniq -di; sort against
LC_ALL=C sort; the rare word against dd.

    bench/speed_goals.py                  the full set (some minutes)
    bench/speed_goals.py --runs 9         more runs per command
    bench/speed_goals.py --baseline CLI   also time another nimbrel-cli
    bench/speed_goals.py --only many      one part: scripts, many or others
    bench/speed_goals.py --big DIR        also the rare word on 1 and 4 GiB

Builds nimbrel-cli as bench/run does and times whole processes the same way
(bench/run's Bench: the commands of a row group taking turns, medians, peak
RSS from GNU time). Prints the table and puts it into bench/results.md as
its section "Short needles and many files", with the load average beside.
Each row checks that our output is byte for byte rg's (rg -j1 for many
files: with more threads rg need not keep the files' order).
"""

import argparse
import importlib.machinery
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import types
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
_loader = importlib.machinery.SourceFileLoader("bench_run", str(HERE / "run"))
# bench/run has no .py ending, so it is loaded by its path.
run = types.ModuleType("bench_run")
run.__file__ = str(HERE / "run")
_loader.exec_module(run)

MIB = 1 << 20
SEED = 20270102
SIZE = 256 * MIB

# Letters of each script with rough frequencies (per mille) in running
# text; words are drawn from them, a few begun with a capital.
SCRIPTS = {
    "Cyrillic (Ukrainian and Russian)": (
        "о94 а72 н65 и61 і56 в54 т53 е47 р46 с42 к36 л34 у33 д32 м30 п28 "
        "я20 з20 ь16 б16 г13 ч12 х11 й10 ц9 ю8 ж8 ї8 є6 ш6 ф3 щ3 ы19 ё2 э3"),
    "Greek": (
        "α120 ο100 ι90 ε80 τ80 σ50 ς20 ν70 η50 υ40 ρ45 π40 κ40 μ35 λ30 ω20 "
        "δ20 γ20 χ10 θ13 φ8 β7 ξ5 ψ2 ζ4 ά12 έ10 ή8 ί10 ό12 ύ6 ώ4"),
    "Latin with diacritics (Polish, Czech)": (
        "a80 e75 o70 i70 n55 z50 r45 s45 w40 c40 t40 y38 k35 d33 p30 m30 "
        "u25 j22 l22 ł18 b15 g13 ę11 h11 ą10 ó9 ż8 ś7 ć4 ń2 ź1 č6 ř5 š6 ž5 "
        "é4 á5 í4 ů2 ě6"),
}
NEEDLES = {
    "Cyrillic (Ukrainian and Russian)": ["ё", "ї", "є", "щ", "Ж", "ст", "їх",
                                         "єю"],
    "Greek": ["σ", "ψ", "Ξ", "ου", "ψυ"],
    "Latin with diacritics (Polish, Czech)": ["ł", "ż", "Ř", "ść", "ře"],
    "CJK": ["的", "龍", "中国", "東京"],
    "emoji among English": ["😀", "🎉", "ok😀"],
}
MANY = [(1000, 100 * 1024), (10000, 4 * 1024)]


def letters(weighted):
    pairs = [(item[0], int(item[1:])) for item in weighted.split()]
    return [c for c, _ in pairs], [w for _, w in pairs]


def script_lines(name, rng, count):
    lines = []
    if name == "CJK":
        common = [chr(0x4E00 + rng.randrange(0x51A5)) for _ in range(3000)]
        common += list("的中国東京龍")
        weights = [1 / (k + 1) ** 0.9 for k in range(len(common))]
        for _ in range(count):
            n = rng.randrange(10, 40)
            line = "".join(rng.choices(common, weights, k=n))
            lines.append(line + rng.choice(["。", "！", "，", ""]))
        return lines
    if name.startswith("emoji"):
        words = ("the a of and to in is it you that ok he was for on are "
                 "with as I his they be at one have this from").split()
        emoji = [chr(0x1F600 + k) for k in range(80)] + ["🎉", "👍", "🔥"]
        for _ in range(count):
            parts = []
            for _ in range(rng.randrange(4, 14)):
                parts.append(rng.choice(emoji) if rng.random() < 0.1
                             else rng.choice(words))
            lines.append(" ".join(parts))
        return lines
    alphabet, weights = letters(SCRIPTS[name])
    for _ in range(count):
        words = []
        for _ in range(rng.randrange(4, 12)):
            word = "".join(rng.choices(alphabet, weights,
                                       k=rng.randrange(1, 10)))
            if rng.random() < 0.08:
                word = word[0].upper() + word[1:]
            elif rng.random() < 0.01:
                word = word.upper()
            words.append(word)
        lines.append(" ".join(words) + rng.choice([".", "!", "?", ""]))
    return lines


def write_script_corpus(path, name, size, rng):
    block = ("\n".join(script_lines(name, rng, 40000)) + "\n").encode()
    lines = block.splitlines(keepends=True)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            rng.shuffle(lines)
            chunk = b"".join(lines)
            out.write(chunk)
            written += len(chunk)


def compare(ours, theirs, group):
    if Path(ours).read_bytes() != Path(theirs).read_bytes():
        print(f"  warning: {group}: the outputs differ", file=sys.stderr)
        return False
    return True


def bench_scripts(bench, args, folder, hits):
    groups = []
    rng = random.Random(SEED)
    for name in NEEDLES:
        corpus_path = folder / "script.txt"
        write_script_corpus(corpus_path, name, int(SIZE * args.scale), rng)
        size = corpus_path.stat().st_size / MIB
        for needle in NEEDLES[name]:
            group = f'find "{needle}", {size:.0f} MiB of {name}'
            print(group, flush=True)
            commands = [run.Command("nimbrel-cli find -y",
                                    [run.CLI, "find", "-y", needle,
                                     corpus_path],
                                    stdout_path=folder / "ours.txt",
                                    ours=True)]
            if args.baseline:
                commands.append(run.Command(
                    "nimbrel-cli find -y (baseline)",
                    [args.baseline, "find", "-y", needle, corpus_path],
                    stdout_path=folder / "baseline.txt"))
            commands += [
                run.Command("rg --no-mmap -F -i",
                            ["rg", "--no-mmap", "-F", "-i", needle,
                             corpus_path], stdout_path=folder / "rg.txt"),
                run.Command("rg -F -i", ["rg", "-F", "-i", needle,
                                         corpus_path],
                            stdout_path=folder / "rg_mmap.txt"),
            ]
            bench.group(group, commands)
            same = compare(folder / "ours.txt", folder / "rg.txt", group)
            found = (folder / "rg.txt").read_bytes().count(b"\n")
            hits[group] = f"{found} lines" + ("" if same else ", DIFFERENT")
            groups.append(group)
        corpus_path.unlink()
    return groups


def bench_many(bench, args, folder, hits):
    """The rare word over many small files, given as one folder's glob."""
    groups = []
    big = folder / "big.txt"
    run.corpus.write_corpus(big, int(64 * MIB * args.scale), run.SEED,
                            plant=(run.RARE_NEEDLE, run.RARE_EVERY))
    data = big.read_bytes()
    for count, each in MANY:
        many = folder / f"many{count}"
        many.mkdir()
        at = 0
        names = []
        for k in range(count):
            end = data.find(b"\n", at + each)
            end = len(data) if end < 0 else end + 1
            if at >= len(data):
                at = 0
                end = data.find(b"\n", each) + 1
            name = many / f"tags{k:05}.txt"
            name.write_bytes(data[at:end])
            names.append(str(name))
            at = end
        group = (f'find "{run.RARE_NEEDLE}", {count} files of '
                 f"{each // 1024} KiB")
        print(group, flush=True)
        commands = [run.Command("nimbrel-cli find -y",
                                [run.CLI, "find", "-y", run.RARE_NEEDLE,
                                 *names],
                                stdout_path=folder / "ours.txt", ours=True)]
        if args.baseline:
            commands.append(run.Command(
                "nimbrel-cli find -y (baseline)",
                [args.baseline, "find", "-y", run.RARE_NEEDLE, *names],
                stdout_path=folder / "baseline.txt"))
        commands += [
            run.Command("rg -F -i --no-filename",
                        ["rg", "-F", "-i", "--no-filename", run.RARE_NEEDLE,
                         *names], stdout_path=folder / "rg.txt"),
            run.Command("rg -j1 -F -i --no-filename",
                        ["rg", "-j1", "-F", "-i", "--no-filename",
                         run.RARE_NEEDLE, *names],
                        stdout_path=folder / "rg_j1.txt"),
        ]
        bench.group(group, commands)
        same = compare(folder / "ours.txt", folder / "rg_j1.txt", group)
        found = (folder / "rg_j1.txt").read_bytes().count(b"\n")
        hits[group] = f"{found} lines" + ("" if same else ", DIFFERENT")
        groups.append(group)
        shutil.rmtree(many)
    big.unlink()
    return groups


def ours_and(args, name, make):
    """Our command (and the baseline's): `make(cli)` gives its arguments."""
    commands = [run.Command(name, [run.CLI, *make()], ours=True)]
    if args.baseline:
        commands.append(run.Command(f"{name} (baseline)",
                                    [args.baseline, *make()]))
    return commands


def shell(name, script, env=None):
    return run.Command(name, ["sh", "-c", script], env)


def bench_others(bench, args, folder, hits):
    english = folder / "english.txt"
    run.corpus.write_corpus(english, int(256 * MIB * args.scale), run.SEED,
                            plant=(run.RARE_NEEDLE, run.RARE_EVERY))
    size = f"{english.stat().st_size / MIB:.0f} MiB"
    # random with each choice against plain random on the same file.
    for label, options in [("--max-width 60", ["--max-width", "60"]),
                           ("--no-repeat", ["--no-repeat"]),
                           ("--match station", ["--match", "station"])]:
        group = f"random {label}, {size} of English-like taglines"
        print(group, flush=True)
        home = folder / "home"
        home.mkdir(exist_ok=True)
        env = dict(os.environ, HOME=str(home), XDG_STATE_HOME=str(home),
                   XDG_CONFIG_HOME=str(home), XDG_DATA_HOME=str(home))
        commands = [run.Command(f"nimbrel-cli random {label}",
                                [run.CLI, "random", *options, english], env,
                                ours=True)]
        if args.baseline:
            commands.append(run.Command(
                f"nimbrel-cli random {label} (baseline)",
                [args.baseline, "random", *options, english], env))
        commands.append(run.Command("nimbrel-cli random (plain)",
                                    [run.CLI, "random", english], env))
        bench.group(group, commands)
    # Start-up.
    group = "start-up, --version"
    print(group, flush=True)
    bench.group(group, [*ours_and(args, "nimbrel-cli --version",
                                  lambda: ["--version"]),
                        run.Command("shuf --version", ["shuf", "--version"])])
    # grab of a 10 MB base64 message against reformime's decoding of it.
    sys.path.insert(0, str(HERE))
    import grab_message as grab
    message = dict(grab.messages(10_000_000, random.Random(grab.SEED)))[
        "base64 UTF-8 text"]
    eml = folder / "message.eml"
    eml.write_bytes(message.encode())
    # The first grab adds the tagline; those timed find it there already
    # and leave the file as it is, so each reads the same.
    tags = folder / "tags.txt"
    tags.write_text("".join(f"Tagline {k}\n" for k in range(10000)))
    subprocess.run([run.CLI, "grab", tags], stdin=open(eml, "rb"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    group = "grab, 10 MB base64 UTF-8 message"
    print(group, flush=True)
    commands = [shell("nimbrel-cli grab",
                      f"'{run.CLI}' grab '{tags}' < '{eml}'")]
    commands[0].ours = True
    if args.baseline:
        commands.append(shell("nimbrel-cli grab (baseline)",
                              f"'{args.baseline}' grab '{tags}' < '{eml}'"))
    commands.append(shell("reformime -e -s 1", f"reformime -e -s 1 < '{eml}'"))
    bench.group(group, commands)
    # dups --fold and sort of a million and ten million lines.
    lines = english.read_bytes().split(b"\r\n")
    for count in (1_000_000, 10_000_000):
        if count > len(lines) * 4:
            continue
        part = folder / f"lines{count}.txt"
        with open(part, "wb") as out:
            written = 0
            while written < count:
                chunk = lines[:min(len(lines) - 1, count - written)]
                out.write(b"\n".join(chunk) + b"\n")
                written += len(chunk)
        name = f"{count // 1_000_000} M taglines"
        if count == 1_000_000:
            group = f"dups --fold, {name}"
            print(group, flush=True)
            bench.group(group, [
                *ours_and(args, "nimbrel-cli dups --fold",
                          lambda: ["dups", "--fold", part]),
                shell("LC_ALL=C sort -f | uniq -di",
                      f"LC_ALL=C sort -f '{part}' | uniq -di")])
        group = f"sort, {name}"
        print(group, flush=True)
        commands = [run.Command("nimbrel-cli sort", [run.CLI, "sort", part],
                                stdout_path=folder / "sorted_ours.txt",
                                ours=True)]
        if args.baseline:
            commands.append(run.Command("nimbrel-cli sort (baseline)",
                                        [args.baseline, "sort", part]))
        commands.append(run.Command("LC_ALL=C sort", ["sort", part],
                                    run.c_env("C"),
                                    stdout_path=folder / "sorted_theirs.txt"))
        bench.group(group, commands)
        same = ((folder / "sorted_ours.txt").read_bytes() ==
                (folder / "sorted_theirs.txt").read_bytes())
        hits[group] = "same output" if same else "DIFFERENT output"
        part.unlink()
    # The rare word against the read floor.
    group = f'find "{run.RARE_NEEDLE}", {size}, against read()'
    print(group, flush=True)
    bench.group(group, [
        run.Command("nimbrel-cli find -y",
                    [run.CLI, "find", "-y", run.RARE_NEEDLE, english],
                    stdout_path=folder / "ours.txt", ours=True),
        run.Command("dd bs=1M of=/dev/null",
                    ["dd", "bs=1M", f"if={english}", "of=/dev/null"]),
        run.Command("rg -F -i", ["rg", "-F", "-i", run.RARE_NEEDLE, english],
                    stdout_path=folder / "rg.txt")])
    if args.big:
        bench_big(bench, args, english)
    english.unlink()


def bench_big(bench, args, english):
    """The rare word on 1 and 4 GiB (the English corpus over again, made in
    args.big and deleted after) against dd bs=1M."""
    args.big.mkdir(parents=True, exist_ok=True)
    big = args.big / "big.txt"
    for copies, label in [(4, "1 GiB"), (16, "4 GiB")]:
        with open(big, "wb") as out:
            for _ in range(copies):
                with open(english, "rb") as part:
                    shutil.copyfileobj(part, out, 1 << 24)
        group = f'find "{run.RARE_NEEDLE}", {label}, against read()'
        print(group, flush=True)
        try:
            bench.group(group, [
                run.Command("nimbrel-cli find -y",
                            [run.CLI, "find", "-y", run.RARE_NEEDLE, big],
                            stdout_path=args.big / "ours.txt", ours=True),
                run.Command("dd bs=1M of=/dev/null",
                            ["dd", "bs=1M", f"if={big}", "of=/dev/null"])])
        finally:
            big.unlink()
            (args.big / "ours.txt").unlink(missing_ok=True)


def replace_section(text, title, body):
    """`text` with its section `title` (to the next "## " or the end) put
    in place of, or after, what is there."""
    head = f"## {title}"
    start = text.find(head)
    if start < 0:
        return text.rstrip("\n") + "\n\n" + body
    end = text.find("\n## ", start + len(head))
    return text[:start] + body + ("" if end < 0 else text[end + 1:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--baseline", type=Path)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--only", choices=["scripts", "many", "others"])
    parser.add_argument("--big", type=Path,
                        help="also the rare word on 1 and 4 GiB made here")
    args = parser.parse_args()
    if not args.no_build:
        run.build(False)
    bench = run.Bench(args.runs)
    hits = {}
    load_before = os.getloadavg()
    folder = Path(tempfile.mkdtemp(prefix="nimbrel-speed-"))
    try:
        if args.only in (None, "scripts"):
            bench_scripts(bench, args, folder, hits)
        if args.only in (None, "many"):
            bench_many(bench, args, folder, hits)
        if args.only in (None, "others"):
            bench_others(bench, args, folder, hits)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    load_after = os.getloadavg()
    body = "\n".join([
        "## Short needles and many files", "",
        f"From bench/speed_goals.py, commit {run.git_head()}, "
        f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; median of "
        f"{args.runs} runs. Load average (1, 5, 15 min) before: "
        f"{', '.join(f'{x:.2f}' for x in load_before)}; after: "
        f"{', '.join(f'{x:.2f}' for x in load_after)}; 1 min at each row "
        f"group's start: {min(bench.loads):.1f} to {max(bench.loads):.1f} "
        f"({os.cpu_count()} cores). Corpora: letters of each script drawn "
        "by their rough frequency in running text; the many files are the "
        "English corpus cut at line ends.", "",
        *run.table(bench.rows, hits), ""])
    print()
    print(body)
    if args.scale == 1 and args.only is None:
        results = HERE / "results.md"
        results.write_text(replace_section(results.read_text(),
                                           "Short needles and many files",
                                           body))
        print(f"written to {results}")


if __name__ == "__main__":
    main()
