#!/usr/bin/env bash
# The main job: builds the kit, generates the bundled sample network and
# picture, turns the picture into an input tensor, compiles the network for
# the QB5590 family and runs it on the host simulator with the sample program,
# which prints the top results.
#   scripts/run-sample.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"

sample=$build/examples/sample
tools=$build/tools

echo "== Picture to input tensor: $sample/sample_picture.png"
"$tools/kova_image_converter_console" "$sample/sample_picture.png" "$sample/sample_picture.bin" \
  32 32 rgb 255 255 255 0 0 0 QB5590

echo "== Compile: $sample/sample_network.onnx"
if ! "$tools/kova_compiler_console" QB5590 ONNX "$sample/sample_network.onnx" \
  "$sample/sample_network.kova" 0; then
  echo "The compiler refused the sample network (its message is above)."
  exit 1
fi
echo "Compiled model: $sample/sample_network.kova ($(stat -c %s "$sample/sample_network.kova") bytes)"

echo "== Run on the simulator: kova_run_model"
"$build/examples/kova_run_model" "$sample/sample_network.kova" "$sample/sample_picture.bin" 5
