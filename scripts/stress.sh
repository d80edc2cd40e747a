#!/usr/bin/env bash
# Builds and runs the long tests alone: the stress tests (ctest label
# `stress`: many short frames on several simulated boards at once, on two
# processors), then the full-size DarkNet networks against libdarknet
# (label `long`).
#   scripts/stress.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
cmake --build "$build" -j "$(nproc)" --target kova_simulator_stress_tests kova_simulator_darknet_long_tests
ctest --test-dir "$build" --output-on-failure -L stress
ctest --test-dir "$build" --output-on-failure -L long
