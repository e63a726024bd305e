#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them through CTest,
# one entry per test source file; then counts the tests by name from GoogleTest's reports.
# Installs the missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DORV_TESTS=ON -DORV_SANITIZE=ON >/dev/null
cmake --build build/test -j "$(nproc)"
rm -rf build/test/test_reports
status=0
ctest --test-dir build/test --output-on-failure -j "$(nproc)" || status=$?
bash tests/count_reports.sh build/test/test_reports
exit $status
