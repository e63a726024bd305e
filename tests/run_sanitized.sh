#!/usr/bin/env bash
# Runs one test program built with the sanitizers, passing its output and exit status through.
# The leak checker stops every thread of the program at exit to scan them, and on rare runs its own
# tracer crashes on the offscreen driver's threads ("LeakSanitizer has encountered a fatal error",
# after the tests passed): no leak was found or missed, nothing was checked. Such a run is made once
# more; any other failure, a reported leak among them, stands as it is.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
if ((status != 0)) && grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
  ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$out"; then
  echo "run_sanitized.sh: the leak checker itself failed; running the test once more"
  "$@"
  exit $?
fi
exit $status
