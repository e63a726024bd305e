#!/usr/bin/env bash
# Start-up time and resident memory of the runner beside other programs, in one run so all see the
# same load. Runs under one Xvfb server (started here unless IN_XVFB is set).
#
#   ORV=build/rel/orvandel [ORV_BASE=other/orvandel] [REF=dir] [RUNS=20] [HOLD=5] \
#     bash bench/startup/compare.sh
#
# ORV and ORV_BASE (optional) are runners, each started in its own folder (where its data.win,
# dat1 and dat2 lie); REF (optional) is a program folder for `love` that stamps its first frame and
# quits (a copy with the quit taken out is made for the memory figure).
# Start-up: RUNS rounds, each starting every program once in turn; a start is timed from the
# shell's clock just before it to the return of the SDL_GL_SwapWindow that presents the program's
# first frame (first_present.c, preloaded in all), after which the program ends. A runner's first
# RUNNER_SKIP swaps (1 by default: its device's check that the window keeps its picture) are not
# frames and are passed over. Reported per program: the
# median wall time, the median processor time of all its threads and its page faults by then.
# Memory: one more start of each, left running HOLD seconds; then its resident set (VmRSS) and the
# anonymous, private and shared parts from /proc/PID/smaps_rollup. SMAPS=folder keeps each
# program's /proc/PID/smaps there (runner.smaps, base.smaps, reference.smaps), read just after.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${IN_XVFB:-}" ]; then IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"; fi
RUNS=${RUNS:-20} HOLD=${HOLD:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/xdg LC_ALL=C
gcc -O2 -shared -fPIC -o "$work/first_present.so" "$here/first_present.c" -ldl

# skips: swaps made before the first frame (the runner's device swaps once when it is made).
names=() starts=() holds=() skips=()
add_runner() { local exe; exe=$(realpath "$2"); names+=("$1"); starts+=("$exe"); holds+=("$exe"); skips+=("${RUNNER_SKIP:-1}"); }
add_runner runner "${ORV:?set ORV to the orvandel executable}"
if [ -n "${ORV_BASE:-}" ]; then add_runner base "$ORV_BASE"; fi
if [ -n "${REF:-}" ]; then
  mkdir -p "$work/ref_hold"
  cp "$REF"/*.lua "$work/ref_hold/"
  sed -i 's/love\.event\.quit()//' "$work/ref_hold/main.lua"
  names+=(reference); starts+=("love $(realpath "$REF")"); holds+=("love $work/ref_hold"); skips+=(0)
fi

# start_one COMMAND SKIP: "wall_ms cpu_ms faults" from the start to the first frame's present.
start_one() {
  local out=$work/present.txt t0
  rm -f "$out"
  t0=${EPOCHREALTIME/./}
  (cd "$(dirname "${1%% *}")" && FIRST_PRESENT_OUT=$out FIRST_PRESENT_SKIP=$2 FIRST_PRESENT_EXIT=1 LD_PRELOAD=$work/first_present.so $1 > /dev/null 2>&1) || true
  if [ -f "$out" ]; then
    tr ' ' '\n' < "$out" | awk -v t0="$t0" -F= '$1=="first_present_us"{w=($2-t0)/1000} $1=="cpu_us"{c=$2/1000} $1=="faults"{f=$2}
      END{printf "%.1f %.1f %d\n", w, c, f}'
  else
    echo "nan nan 0"
  fi
}

median() { sort -g | awk '{d[NR]=$1} END{if (NR % 2) print d[(NR+1)/2]; else printf "%.1f\n", (d[NR/2]+d[NR/2+1])/2}'; }

echo "# uptime:$(uptime)"
for i in "${!names[@]}"; do : > "$work/s$i.txt"; done
for r in $(seq "$RUNS"); do
  line="round $r:"
  for i in "${!names[@]}"; do
    s=$(start_one "${starts[$i]}" "${skips[$i]}")
    echo "$s" >> "$work/s$i.txt"
    line+=" ${names[$i]} $s |"
  done
  echo "$line"
done
for i in "${!names[@]}"; do
  echo "START ${names[$i]}: median wall $(cut -d' ' -f1 < "$work/s$i.txt" | median) ms," \
    "processor $(cut -d' ' -f2 < "$work/s$i.txt" | median) ms, page faults $(cut -d' ' -f3 < "$work/s$i.txt" | median)"
done

# memory COMMAND NAME: the figures HOLD seconds after the start.
memory() {
  (cd "$(dirname "${1%% *}")" && exec $1 > /dev/null 2>&1) &
  local pid=$!
  sleep "$HOLD"
  local rss anon priv shared
  rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
  if [ -n "${SMAPS:-}" ]; then mkdir -p "$SMAPS"; cp /proc/$pid/smaps "$SMAPS/$2.smaps"; fi
  anon=$(awk '/^Anonymous:/ {print $2}' /proc/$pid/smaps_rollup)
  priv=$(awk '/^Private_Clean:|^Private_Dirty:/ {s += $2} END{print s}' /proc/$pid/smaps_rollup)
  shared=$(awk '/^Shared_Clean:|^Shared_Dirty:/ {s += $2} END{print s}' /proc/$pid/smaps_rollup)
  kill -KILL "$pid" 2>/dev/null || true  # a program may take a polite end as a quit event and run on
  wait "$pid" 2>/dev/null || true
  awk -v r="$rss" -v a="$anon" -v p="$priv" -v s="$shared" \
    'BEGIN{printf "resident %.1f MiB (anonymous %.1f, private %.1f, shared %.1f)", r/1024, a/1024, p/1024, s/1024}'
}
for i in "${!names[@]}"; do echo "MEMORY ${names[$i]} after ${HOLD} s: $(memory "${holds[$i]}" "${names[$i]}")"; done
