#!/usr/bin/env bash
# Builds and runs the long stress tests (ctest label `stress`) alone: many
# short frames on several simulated boards at once, on two processors.
#   scripts/stress.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target kova_simulator_stress_tests
ctest --test-dir "$build" --output-on-failure -L stress
