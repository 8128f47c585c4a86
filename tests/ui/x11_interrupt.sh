#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real nimbrel under a private Xvfb, sorts a large file over an
# existing destination with Ctrl+S, and ends the program with SIGINT,
# SIGTERM or SIGHUP while the sort runs: the program must end by that
# signal, leave no temporary file, and leave the destination either as it
# was or with the whole sorted result. Then, with a destination that has a
# second name (written into rather than renamed over), SIGTERM during the
# copy into it must wait for the copy: the destination whole and sorted.
# Skipped (exit 77) when Xvfb or xdotool is not installed.
#   x11_interrupt.sh PATH/TO/nimbrel
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=x11_lib.sh
. "$(dirname "$0")/x11_lib.sh"
program=$(x11_program "$1")
x11_require "X11 interrupt" Xvfb xdotool python3
x11_kill_signal=KILL
x11_start
# 65535 long taglines in no order (tens of megabytes), so that the sort
# takes long enough to be interrupted; and the sorted file to compare with.
python3 - "$work/tags/a_tags.txt" "$work/sorted" <<'PY'
import random, sys
random.seed(3)
lines = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(16))
         + 't' * 960 for _ in range(65535)]
open(sys.argv[1], 'w', newline='').write('\r\n'.join(lines) + '\r\n')
open(sys.argv[2], 'w', newline='').write('\r\n'.join(sorted(lines)) + '\r\n')
PY
# No editor and no question: Ctrl+S sorts the first listed file,
# a_tags.txt, at once over tag_outp.txt.
printf '[Nimbrel]\r\nActivateNP = False\r\nNocnfdlg = True\r\n' \
  >"$work/tags/nimbrel.ini"

temporaries() { find "$work/tags" -maxdepth 1 -name '.nimbrel*' | wc -l; }
# Nothing is ever written to this FIFO: reading it with a timeout pauses.
mkfifo "$work/never"
exec 9<>"$work/never"

cd "$work/tags"
for signal in INT TERM HUP; do
  printf 'the old output\r\n' >tag_outp.txt
  # A shell starts a background program with SIGINT ignored, and nimbrel
  # rightly leaves an ignored signal ignored; a user's program has it.
  env --default-signal=INT "$program" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  pids+=("$nimbrel")
  main=$(wait_for_window Nimbrel 20) || fail "the Nimbrel window did not appear"
  # The moment: the sort has begun to write, into its temporary (or into
  # the destination itself, which it would have emptied). Polled with shell
  # builtins only (a read that times out is the pause), to see it early.
  started=
  for _ in 1 2 3; do
    click_find_box "$main"
    timeout 5 xdotool key ctrl+s
    for _ in $(seq 2500); do
      if compgen -G "$work/tags/.nimbrel*" >/dev/null ||
         ! IFS= read -r _ <tag_outp.txt; then
        started=yes
        break 2
      fi
      read -r -t 0.002 -u 9 _ || true
    done
  done
  [ -n "$started" ] || fail "Ctrl+S did not start the sort"
  kill -s "$signal" "$nimbrel"
  for _ in $(seq 100); do
    kill -0 "$nimbrel" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$nimbrel" 2>/dev/null && fail "SIG$signal did not end nimbrel"
  status=0
  wait "$nimbrel" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] ||
    fail "SIG$signal: nimbrel ended with status $status, not $expected"
  [ "$(temporaries)" -eq 0 ] || fail "SIG$signal left a temporary file"
  if ! cmp -s tag_outp.txt <(printf 'the old output\r\n') &&
     ! cmp -s tag_outp.txt "$work/sorted"; then
    fail "SIG$signal left tag_outp.txt neither as it was nor sorted"
  fi
  echo "ok: SIG$signal during a sort left no temporary and a whole destination"
done

# A destination with a second name is written into, not renamed over: the
# copy of the sorted content into it must not be cut short. SIGTERM once
# the copy has begun (its first line is no longer the old one) must wait
# for the copy to end, whichever thread of the program the kernel gives
# it to: the destination whole and sorted, both names alike, no temporary.
for round in 1 2 3; do
  rm -f tag_outp.txt second_name.txt
  printf 'the old output\r\n' >tag_outp.txt
  ln tag_outp.txt second_name.txt
  env --default-signal=INT "$program" >"$work/nimbrel.log" 2>&1 &
  nimbrel=$!
  pids+=("$nimbrel")
  main=$(wait_for_window Nimbrel 20) || fail "the Nimbrel window did not appear"
  click_find_box "$main"
  timeout 5 xdotool key ctrl+s
  copying=
  for _ in $(seq 10000); do
    IFS= read -r first <tag_outp.txt || first=
    if [ "$first" != $'the old output\r' ]; then
      copying=yes
      break
    fi
    read -r -t 0.001 -u 9 _ || true
  done
  [ -n "$copying" ] || fail "round $round: the copy into the file did not begin"
  kill -s TERM "$nimbrel"
  for _ in $(seq 100); do
    kill -0 "$nimbrel" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$nimbrel" 2>/dev/null && fail "SIGTERM did not end nimbrel"
  status=0
  wait "$nimbrel" || status=$?
  [ "$status" -eq $((128 + 15)) ] ||
    fail "round $round: nimbrel ended with status $status, not 143"
  [ "$(temporaries)" -eq 0 ] || fail "round $round: a temporary was left"
  cmp -s tag_outp.txt "$work/sorted" ||
    fail "round $round: SIGTERM during the copy left tag_outp.txt torn"
  cmp -s second_name.txt "$work/sorted" ||
    fail "round $round: the second name was split off"
  echo "ok: SIGTERM during the copy into a file with two names waited for it"
done
