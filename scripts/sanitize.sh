#!/usr/bin/env bash
# Builds the libraries and tests under a sanitizer and runs the tests
# (scripts/configure-sanitized.sh says how they are built).
#   scripts/sanitize.sh address,undefined|thread [build-dir] [ctest -R regex] [build targets]
# With targets, only those are built (and so only their tests exist). The
# long tests (labels `stress` and `long`) and the networks too large for a
# sanitizer build (label `heavy`) are neither built nor run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitizers=$1
build=${2:-$root/build-${sanitizers//,/-}}
filter=${3:-}
targets=${4:-}
jobs=$(nproc)

"$root/scripts/configure-sanitized.sh" "$sanitizers" "$build"
cmake --build "$build" -j "$jobs" ${targets:+--target $targets}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure -LE 'stress|long|heavy' ${filter:+-R "$filter"}
