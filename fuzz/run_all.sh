#!/usr/bin/env bash
# Runs the fuzz targets built in build/fuzz (`make fuzz-all` builds them first), each for SECONDS,
# FUZZ_JOBS of them at once, and prints a table at the end: target, seconds, runs, corpus size, result.
#   fuzz/run_all.sh SECONDS [TARGET...]     every target of fuzz/ when none is named
# Each target grows its corpus in build/fuzz/corpus/<target> (started from fuzz/seeds/<target> if
# present), logs to build/fuzz/logs/<target>.log (and to the terminal when it is the only one), and
# leaves the inputs that failed it in build/fuzz/findings/<target>/. A run stops at its first
# failure, unless FUZZ_KEEP_GOING=1: then the target runs in a child process that is started again
# after each crash, leak, timeout or out-of-memory, and every failing input is kept. Settings from
# the environment: FUZZ_JOBS (1), FUZZ_MAX_LEN (1048576), FUZZ_RSS_MB (2048, also the largest single
# allocation), FUZZ_TIMEOUT (seconds one input may take, 60). The exit status is 0 only when every
# target ran clean.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run_all.sh SECONDS [TARGET...]}
shift
jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-1048576}
rss_mb=${FUZZ_RSS_MB:-2048}
timeout=${FUZZ_TIMEOUT:-60}
keep_going=${FUZZ_KEEP_GOING:-0}
build=build/fuzz
# Undefined behaviour stops a run, so that its input is kept, whatever flags the build was made with.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/*_fuzz.cpp; do
    name=${src##*/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

run_one() {
  local t=$1
  local corpus=$build/corpus/$t findings=$build/findings/$t log=$build/logs/$t
  mkdir -p "$corpus" "$findings" "$build/logs"
  rm -f "$log.status" "$log.seconds"
  local start=$SECONDS
  find "$findings" -type f >"$log.before"
  local seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  local command=("$build/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout"
    -rss_limit_mb="$rss_mb" -malloc_limit_mb="$rss_mb" -print_final_stats=1 -artifact_prefix="$findings/")
  ((keep_going)) && command+=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  command+=("$corpus" "${seeds[@]}")
  if ((${#targets[@]} == 1)); then
    # A single target shows its progress as it goes.
    "${command[@]}" 2>&1 | tee "$log.log"
    echo "${PIPESTATUS[0]}" >"$log.status"
  else
    "${command[@]}" >"$log.log" 2>&1
    echo $? >"$log.status"
  fi
  echo $((SECONDS - start)) >"$log.seconds"
}

# The inputs a target's last run left in its findings folder. Inputs that were only slow (libFuzzer
# keeps the slowest as slow-unit-*, well within the timeout) are not failures: --slow lists them.
found_by() {
  local log=$build/logs/$1 slow=${2:-}
  find "$build/findings/$1" -type f | grep -vxF -f "$log.before" 2>/dev/null |
    if [ "$slow" = --slow ]; then grep "/slow-unit-"; else grep -v "/slow-unit-"; fi
}

# What a run ended with, from its log: "clean", or the kinds of failure and the inputs kept.
result_of() {
  local t=$1 log=$build/logs/$1.log
  local status kinds=() found slow
  status=$(cat "$build/logs/$t.status" 2>/dev/null || echo "?")
  found=$(found_by "$t" | wc -l)
  if [ "$status" = 0 ] && ((found == 0)); then
    slow=$(found_by "$t" --slow | wc -l)
    ((slow == 0)) && echo clean || echo "clean; $slow slow input(s) kept in $build/findings/$t/"
    return
  fi
  grep -q "ERROR: LeakSanitizer" "$log" && kinds+=(leak)
  grep -q "out-of-memory\|malloc(.*) exceeds limit" "$log" && kinds+=(out-of-memory)
  grep -q "ERROR: libFuzzer: timeout" "$log" && kinds+=(timeout)
  kinds+=($(grep -o "ERROR: AddressSanitizer: [a-z-]*" "$log" | sed 's/.*: //' | sort -u))
  grep -q "runtime error:" "$log" && kinds+=("undefined-behaviour")
  ((${#kinds[@]} == 0)) && grep -q "deadly signal" "$log" && kinds+=(crash)
  ((${#kinds[@]} == 0)) && { [ "$status" = 0 ] && kinds+=(failure) || kinds+=("exit $status"); }
  echo "${kinds[*]}; $found kept in $build/findings/$t/"
}

# Runs executed: the final statistics, or the last progress line of a run cut short.
runs_of() {
  local log=$build/logs/$1.log n
  n=$(grep -o "stat::number_of_executed_units: [0-9]*" "$log" | tail -1 | grep -o "[0-9]*$")
  [ -n "$n" ] || n=$(grep -o "^#[0-9]*" "$log" | tail -1 | tr -d '#')
  echo "${n:-0}"
}

missing=0
for t in "${targets[@]}"; do
  [ -x "$build/fuzz_$t" ] || { echo "no fuzz target $build/fuzz_$t"; missing=1; }
done
((missing)) && exit 2

running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzzing $t for ${seconds}s"
  run_one "$t" &
  running=$((running + 1))
done
wait

failed=0
printf '\n%-20s %8s %12s %8s  %s\n' target seconds runs corpus result
for t in "${targets[@]}"; do
  result=$(result_of "$t")
  [ "${result%%;*}" = clean ] || failed=1
  printf '%-20s %8s %12s %8s  %s\n' "$t" "$(cat "$build/logs/$t.seconds" 2>/dev/null)" "$(runs_of "$t")" "$(find "$build/corpus/$t" -type f | wc -l)" "$result"
done
exit $failed
