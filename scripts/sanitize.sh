#!/usr/bin/env bash
# Builds the libraries and tests under a sanitizer and runs the tests.
#   scripts/sanitize.sh address,undefined|thread [build-dir] [ctest -R regex] [build targets]
# With targets, only those are built (and so only their tests exist). The
# long tests (labels `stress` and `long`) and the networks too large for a
# sanitizer build (label `heavy`) are neither built nor run.
# Built with assertions on and line tables only (a report needs file and
# line, not the full debugging information). Under AddressSanitizer
# unoptimised: optimising its instrumented code takes half as long again to
# compile, while its tests, dominated by starting their processes, run
# hardly faster. Under ThreadSanitizer at -O1: its tests compute whole
# frames on many threads, which run twice as long unoptimised, and its few
# targets compile hardly faster.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitizers=$1
build=${2:-$root/build-${sanitizers//,/-}}
filter=${3:-}
targets=${4:-}
jobs=$(nproc)
case $sanitizers in
  *thread*) optimisation="-O1 -g1" ;;
  *) optimisation="-g1" ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="$optimisation" -DCMAKE_CXX_FLAGS_DEBUG="$optimisation" \
  -DKOVA_SANITIZE="$sanitizers" -DKOVA_BUILD_BENCHMARKS=OFF -DKOVA_BUILD_PROGRAMS=OFF -DKOVA_BUILD_LONG_TESTS=OFF
cmake --build "$build" -j "$jobs" ${targets:+--target $targets}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure -LE 'stress|long|heavy' ${filter:+-R "$filter"}
