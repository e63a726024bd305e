#!/usr/bin/env bash
# Builds orvandel and runs it on its default data file ("data.win" beside it): a window where there
# is a display, the offscreen device otherwise. Installs the missing Debian packages first.
# Arguments go to the runner: `bash run.sh -game path/to/data.win`, `bash run.sh -headless`.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target orvandel
exec ./build/release/orvandel "$@"
