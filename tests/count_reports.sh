#!/usr/bin/env bash
# Sums up GoogleTest's reports under a folder (one per CTest entry): tests run, failed and skipped,
# and names each failed test. The reports of the fuzz replay (FOLDER/fuzz, one test per seed or kept
# input of a target) are summed apart.
dir=${1:?usage: count_reports.sh FOLDER}
[ -d "$dir" ] || { echo "no test reports in $dir"; exit 0; }
# count LABEL UNIT find-arguments...: one summary line over the reports found.
count() {
  local label=$1 unit=$2
  shift 2
  find "$dir" "$@" -name '*.xml' -print0 | xargs -0 -r awk -v label="$label" -v unit="$unit" '
  /<testsuites / {
    match($0, / tests="[0-9]+"/); tests += substr($0, RSTART + 8, RLENGTH - 9)
    match($0, / disabled="[0-9]+"/); disabled += substr($0, RSTART + 11, RLENGTH - 12)
    files++
  }
  /<testsuite / { match($0, / name="[^"]*"/); suite = substr($0, RSTART + 7, RLENGTH - 8) }
  /<testcase / {
    match($0, / name="[^"]*"/); name = substr($0, RSTART + 7, RLENGTH - 8)
    if ($0 ~ /result="skipped"/) skipped++
    open = ($0 !~ /\/>[[:space:]]*$/)
  }
  /<failure / { if (!(suite "." name in failed)) { failed[suite "." name] = 1; nfailed++ } }
  END {
    for (t in failed) print "failed: " t
    printf "%s: %d %s from %d %s; %d failed, %d skipped, %d disabled\n", label, tests - disabled, unit, files, label == "GoogleTest" ? "test files" : "targets", nfailed, skipped, disabled
  }'
}
count GoogleTest tests -path "$dir/fuzz" -prune -o
[ -d "$dir/fuzz" ] && count "Fuzz replay" inputs -path "$dir/fuzz/*"
exit 0
