#!/usr/bin/env bash
# Runs the fuzz targets built in build/fuzz (`make fuzz-all` builds them first), each for SECONDS,
# FUZZ_JOBS of them at once, and prints a table at the end: target, runs, corpus size, result.
#   fuzz/run_all.sh SECONDS [TARGET...]     every target of fuzz/ when none is named
# Each target grows its corpus in build/fuzz/corpus/<target> (started from fuzz/seeds/<target> if
# present), logs to build/fuzz/logs/<target>.log (and to the terminal when it is the only one), and leaves the input that failed it in
# build/fuzz/findings/<target>/. Settings from the environment: FUZZ_JOBS (1), FUZZ_MAX_LEN
# (1048576), FUZZ_RSS_MB (2048, also the largest single allocation), FUZZ_TIMEOUT (seconds one input
# may take, 60). The exit status is 0 only when every target ran clean.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run_all.sh SECONDS [TARGET...]}
shift
jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-1048576}
rss_mb=${FUZZ_RSS_MB:-2048}
timeout=${FUZZ_TIMEOUT:-60}
build=build/fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/*_fuzz.cpp; do
    name=${src##*/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

run_one() {
  local t=$1
  local corpus=$build/corpus/$t findings=$build/findings/$t
  mkdir -p "$corpus" "$findings" "$build/logs"
  local seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds=("fuzz/seeds/$t")
  local command=("$build/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout"
    -rss_limit_mb="$rss_mb" -malloc_limit_mb="$rss_mb" -print_final_stats=1
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}")
  if ((${#targets[@]} == 1)); then
    # A single target shows its progress as it goes.
    "${command[@]}" 2>&1 | tee "$build/logs/$t.log"
    echo "${PIPESTATUS[0]}" >"$build/logs/$t.status"
  else
    "${command[@]}" >"$build/logs/$t.log" 2>&1
    echo $? >"$build/logs/$t.status"
  fi
}

# What a run ended with, from its log: "clean", or the kind of failure and the input kept.
result_of() {
  local t=$1 log=$build/logs/$t.log
  local status kind artifact
  status=$(cat "$build/logs/$t.status" 2>/dev/null || echo "?")
  if [ "$status" = 0 ]; then
    echo clean
    return
  fi
  if grep -q "ERROR: LeakSanitizer" "$log"; then
    kind=leak
  elif grep -q "out-of-memory\|malloc(.*) exceeds limit" "$log"; then
    kind=out-of-memory
  elif grep -q "ERROR: libFuzzer: timeout" "$log"; then
    kind=timeout
  elif kind=$(grep -o -m1 "ERROR: AddressSanitizer: [a-z-]*" "$log"); then
    kind=${kind#ERROR: AddressSanitizer: }
  elif grep -q "runtime error:" "$log"; then
    kind="undefined behaviour"
  elif grep -q "deadly signal" "$log"; then
    kind=crash
  else
    kind="exit $status"
  fi
  artifact=$(grep -o -m1 "Test unit written to [^ ]*" "$log")
  echo "$kind${artifact:+ (${artifact#Test unit written to })}"
}

# Runs executed: the final statistics, or the last progress line of a run cut short.
runs_of() {
  local log=$build/logs/$1.log n
  n=$(grep -o "stat::number_of_executed_units: [0-9]*" "$log" | grep -o "[0-9]*$")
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
printf '\n%-20s %12s %8s  %s\n' target runs corpus result
for t in "${targets[@]}"; do
  result=$(result_of "$t")
  [ "$result" = clean ] || failed=1
  printf '%-20s %12s %8s  %s\n' "$t" "$(runs_of "$t")" "$(find "$build/corpus/$t" -type f | wc -l)" "$result"
done
exit $failed
