#!/usr/bin/env bash
# Builds the demonstration GUI and starts it in the folder of the
# demonstration networks, so its file choosers open there.
#   scripts/run-gui.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target kova_gui kova_gui_demos

cd "$build/gui/kova_gui_demo"
exec "$build/gui/kova_gui"
