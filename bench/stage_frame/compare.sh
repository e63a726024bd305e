#!/usr/bin/env bash
# The processor time of a frame of stage 0 in a window: our runner playing the whole-game route into
# stage 0, beside the peer (`love`) drawing the same picture, in one run so both see the same load.
# Runs under one Xvfb server (started here unless IN_XVFB is set).
#
#   ORV=build/bench/orvandel [ROUNDS=3] [FRAMES=600] [WAIT=250] [ORV_ARGS=-noaudio] [KEEP=dir] \
#     bash bench/stage_frame/compare.sh
#
# ORV is a Release runner with the game's default data file (data.win, dat1, dat2) beside it; it
# is started in its own folder. Each round runs both programs once, the runner first:
# - the runner plays the route recording (tests/game/route/orvandel.rec, turned into a -playback
#   frame file by rec_to_frames.cpp) in a window, from a fresh save area. The route enters stage 0's
#   room on the step the room list (tests/game/route/orvandel.rooms) gives for the end of the
#   cutscene0 section; WAIT steps later (past the fade-in) FRAMES frames are measured. The runner
#   presents one frame a step, after one swap of its device when it is made, so swap step+1
#   shows that step. The frames just before and just after the span are read back: both must show
#   the stage room (its background colour, STAGE_COLOUR, is the picture's most common colour), and
#   every round's picture must be the first round's, or the round is marked as off the route.
# - the peer (love-stage/) draws the picture read back in the first round: each frame it clears a
#   320x240 canvas, draws the picture into it in 8 draw calls and draws the canvas scaled 3x into
#   its 960x720 window, at 60 frames a second; FRAMES frames are measured after 60 of warm-up. Its
#   canvas is checked to hold exactly the runner's picture.
# Both are measured by frame_clock.c (preloaded) at the same points: from the return of one
# SDL_GL_SwapWindow to the return of the one FRAMES later, the processor time of the whole process
# and of its main thread. Printed per round and as medians, in ms a frame, with the frame period
# (16.7 ms when the program kept 60 frames a second), the GL calls a frame (draws/clears/framebuffer
# copies) and, per program, its threads' time in the last round. ORV_ARGS are the runner's extra arguments: -noaudio by default, as the peer plays no
# sound. KEEP=dir keeps the pictures (stage.png: the peer's canvas) and each run's figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ -z "${IN_XVFB:-}" ]; then IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"; fi
ORV=$(realpath "${ORV:?set ORV to the orvandel executable}")
ROUNDS=${ROUNDS:-3} FRAMES=${FRAMES:-600} WAIT=${WAIT:-250} ORV_ARGS=${ORV_ARGS--noaudio}
REC=${REC:-$root/tests/game/route/orvandel.rec} ROOMS=${ROOMS:-$root/tests/game/route/orvandel.rooms}
# r_stage0's background colour (game/assets/stages.cpp gives it as 0x403020, blue green red).
STAGE_COLOUR=${STAGE_COLOUR:-203040}
PEER_WARMUP=60
read -ra orv_args <<< "$ORV_ARGS"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

gcc -O2 -shared -fPIC -o "$work/frame_clock.so" "$here/frame_clock.c" -ldl
g++ -std=c++20 -O2 -o "$work/rec_to_frames" "$here/rec_to_frames.cpp" -lz

# The stage room's steps: entered at the end of the cutscene0 section, left at the end of stage0.
enter=$(awk '$4 == "cutscene0" {print $1}' "$ROOMS")
leave=$(awk '$4 == "stage0" {print $1}' "$ROOMS")
if [ -z "$enter" ] || [ -z "$leave" ]; then echo "no cutscene0 and stage0 sections in $ROOMS" >&2; exit 1; fi
from=$((enter + WAIT))
if ((WAIT < 1 || from + FRAMES + 1 >= leave)); then
  echo "the span (steps $((from + 1)) to $((from + FRAMES + 1))) is not inside stage 0 (steps $((enter + 1)) to $leave)" >&2
  exit 1
fi
"$work/rec_to_frames" "$REC" "$work/route.frames" $((from + FRAMES + 30)) > /dev/null

# most_common FILE: the most common colour of a raw RGBA picture, as rrggbb.
most_common() {
  od -An -v -tx1 -w4 "$1" | awk '{n[$1 $2 $3]++} END{for (c in n) if (n[c] > m) {m = n[c]; b = c}; print b}'
}

# figures FILE: "process_ms main_ms period_ms calls" a frame; calls: GL draws/clears/copies.
figures() {
  awk '/^frames=/ {for (i = 1; i <= NF; ++i) {split($i, kv, "="); v[kv[1]] = kv[2]}; n = v["frames"]
       printf "%.3f %.3f %.2f %g/%g/%g\n", v["process_ms"] / n, v["main_ms"] / n, v["wall_ms"] / n, v["draws"] / n, v["clears"] / n, v["blits"] / n}' "$1"
}

# threads FILE: the threads' ms a frame, numbered threads of one kind together (llvmpipe-*).
threads() {
  awk '/^frames=/ {split($1, kv, "="); n = kv[2]}
       /^thread / {name = $0; sub(/^thread /, "", name); sub(/ ms=[0-9.]*$/, "", name); sub(/-[0-9]+$/, "-*", name)
                   split($NF, kv, "="); if (!(name in t)) order[++k] = name; t[name] += kv[2]}
       END {for (i = 1; i <= k; ++i) if (t[order[i]] / n >= 0.005) printf "%s %.2f, ", order[i], t[order[i]] / n}' "$1" | sed 's/, $//'
}

median() { sort -g | awk '{d[NR] = $1} END{if (NR % 2) print d[(NR + 1) / 2]; else printf "%.3f\n", (d[NR / 2] + d[NR / 2 + 1]) / 2}'; }

# runner_round R: plays the route; its figures in $work/runner_R.txt, its pictures beside.
runner_round() {
  local out=$work/runner_$1.txt xdg=$work/xdg_runner_$1
  rm -rf "$xdg"
  mkdir -p "$xdg"
  (cd "$(dirname "$ORV")" && XDG_DATA_HOME=$xdg FRAME_CLOCK_FROM=$((from + 1)) FRAME_CLOCK_COUNT=$FRAMES FRAME_CLOCK_OUT=$out \
    FRAME_CLOCK_FIRST=$work/first_$1.rgba FRAME_CLOCK_CAPTURE=$work/picture_$1.rgba FRAME_CLOCK_SHRINK=3 FRAME_CLOCK_EXIT=1 \
    LD_PRELOAD=$work/frame_clock.so timeout $((60 + (from + FRAMES) / 5)) "$ORV" -playback "$work/route.frames" "${orv_args[@]}" \
    > "$work/runner_$1.log" 2>&1) || true
}

# peer_round R: the peer draws the first round's picture; its figures in $work/peer_R.txt.
peer_round() {
  local check=()
  if [ "$1" = 1 ]; then check=("$work/peer_canvas.rgba"); fi
  XDG_DATA_HOME=$work/xdg_peer FRAME_CLOCK_FROM=$((PEER_WARMUP + 1)) FRAME_CLOCK_COUNT=$FRAMES FRAME_CLOCK_OUT=$work/peer_$1.txt \
    FRAME_CLOCK_EXIT=1 LD_PRELOAD=$work/frame_clock.so timeout $((60 + FRAMES / 5)) \
    love "$here/love-stage" "$work/picture_1.rgba" $((PEER_WARMUP + FRAMES + 10)) "${check[@]}" > "$work/peer_$1.log" 2>&1 || true
}

echo "# stage 0 frame, runner $ORV $ORV_ARGS; steps $((from + 1)) to $((from + FRAMES)) of the route (stage 0: $((enter + 1)) to $leave)"
echo "# uptime:$(uptime)"
: > "$work/runner_all.txt"
: > "$work/peer_all.txt"
for r in $(seq "$ROUNDS"); do
  runner_round "$r"
  if [ ! -s "$work/runner_$r.txt" ] || [ ! -s "$work/picture_$r.rgba" ]; then
    echo "round $r: the runner did not reach the span's end (its console: $(tail -n 3 "$work/runner_$r.log" | tr '\n' ' '))" >&2
    exit 1
  fi
  note=""
  for p in before:first_$r after:picture_$r; do
    c=$(most_common "$work/${p#*:}.rgba")
    if [ "$c" != "$STAGE_COLOUR" ]; then note+=" [OFF: the frame ${p%%:*} the span is mostly #$c, not stage 0's #$STAGE_COLOUR]"; fi
  done
  if [ "$r" = 1 ]; then
    if [ -n "$note" ]; then echo "round 1:$note: the runner left the route; nothing to compare" >&2; exit 1; fi
  elif ! cmp -s "$work/picture_1.rgba" "$work/picture_$r.rgba"; then
    note+=" [OFF: its picture differs from round 1's]"
  fi
  peer_round "$r"
  if [ ! -s "$work/peer_$r.txt" ]; then
    echo "round $r: the peer did not finish (its console: $(tail -n 3 "$work/peer_$r.log" | tr '\n' ' '))" >&2
    exit 1
  fi
  if [ "$r" = 1 ] && ! cmp -s "$work/picture_1.rgba" "$work/peer_canvas.rgba"; then
    echo "the peer's canvas is not the runner's picture" >&2
    exit 1
  fi
  read -r rp rm rw rc < <(figures "$work/runner_$r.txt")
  read -r pp pm pw pc < <(figures "$work/peer_$r.txt")
  if [ -z "$note" ]; then echo "$rp $rm $rw" >> "$work/runner_all.txt"; fi
  echo "$pp $pm $pw" >> "$work/peer_all.txt"
  echo "round $r: runner process $rp main $rm period $rw calls $rc | peer process $pp main $pm period $pw calls $pc$note"
done
for who in runner peer; do
  f=$work/${who}_all.txt
  if [ ! -s "$f" ]; then echo "${who^^}: no round on the route" >&2; continue; fi
  echo "${who^^} median of $(wc -l < "$f") rounds: process $(cut -d' ' -f1 < "$f" | median) ms a frame," \
    "main thread $(cut -d' ' -f2 < "$f" | median) ms, frame period $(cut -d' ' -f3 < "$f" | median) ms;" \
    "threads (last round, ms a frame): $(threads "$work/${who}_$ROUNDS.txt")"
done
if [ -s "$work/runner_all.txt" ]; then
  awk -v r="$(cut -d' ' -f1 < "$work/runner_all.txt" | median)" -v p="$(cut -d' ' -f1 < "$work/peer_all.txt" | median)" \
    'BEGIN{printf "runner over peer, process time a frame: %.2f\n", r / p}'
fi
echo "# uptime:$(uptime)"
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp "$work/peer_canvas.rgba.png" "$KEEP/stage.png"
  cp "$work/picture_1.rgba" "$KEEP/stage.rgba"
  cp "$work"/runner_*.txt "$work"/peer_*.txt "$KEEP/"
fi
