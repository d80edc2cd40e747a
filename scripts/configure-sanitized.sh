#!/usr/bin/env bash
# Configures a sanitizer build of the libraries and tests; scripts/sanitize.sh
# builds and tests it, and scripts/fuzz.sh runs the fuzz targets of the
# AddressSanitizer one.
#   scripts/configure-sanitized.sh address,undefined|thread build-dir
# The long tests (labels `stress` and `long`) and the networks too large for
# a sanitizer build (label `heavy`) are left out.
# Built with assertions on and line tables only (a report needs file and
# line, not the full debugging information). Under AddressSanitizer
# unoptimised: optimising its instrumented code takes half as long again to
# compile, while its tests, dominated by starting their processes, run
# hardly faster. Under ThreadSanitizer at -O1: its tests compute whole
# frames on many threads, which run twice as long unoptimised, and its few
# targets compile hardly faster.
# The AddressSanitizer build is made with clang and carries the libFuzzer
# targets too (g++ has no libFuzzer), so CI compiles the kit once for both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitizers=$1
build=$2
case $sanitizers in
  *thread*) optimisation="-O1 -g1" compilers=() ;;
  *) optimisation="-g1" compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOVA_FUZZ=ON) ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compilers[@]}" \
  -DCMAKE_C_FLAGS_DEBUG="$optimisation" -DCMAKE_CXX_FLAGS_DEBUG="$optimisation" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 \
  -DKOVA_SANITIZE="$sanitizers" -DKOVA_BUILD_BENCHMARKS=OFF -DKOVA_BUILD_PROGRAMS=OFF -DKOVA_BUILD_LONG_TESTS=OFF
