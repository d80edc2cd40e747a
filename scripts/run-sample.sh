#!/usr/bin/env bash
# The main job: builds the kit, generates the bundled sample network and
# picture, and compiles the network for the QB5590 family.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

sample=$build/examples/sample
console=$build/tools/kova_compiler_console
echo "Sample network: $sample/sample_network.onnx"
if "$console" QB5590 ONNX "$sample/sample_network.onnx" "$sample/sample_network.kova" 0; then
  echo "Compiled model: $sample/sample_network.kova ($(stat -c %s "$sample/sample_network.kova") bytes)"
else
  echo "The compiler refused the sample network (its message is above)."
  exit 1
fi
