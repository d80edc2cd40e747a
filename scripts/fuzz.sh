#!/usr/bin/env bash
# Builds the fuzz targets (picture decoding, ONNX compiling) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a
# bounded time from the tests' own files as seeds. Any crash or sanitizer
# report fails the script.
#   scripts/fuzz.sh [build-dir] [seconds per target, 45 by default]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${2:-45}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVA_SANITIZE=address,undefined -DKOVA_FUZZ=ON \
  -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCHMARKS=OFF -DKOVA_BUILD_PROGRAMS=OFF
cmake --build "$build" -j "$(nproc)" --target kova_decode_fuzzer kova_compile_onnx_fuzzer

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
rm -rf "$seeds"
mkdir -p "$corpus"
/usr/bin/python3 "$root/image_converter/tests/make_picture_fixtures.py" "$seeds"
# Expected results are no pictures; the pictures themselves are the seeds,
# but for the flat ones, whose millions of pixels would slow every run.
rm -f "$seeds"/*.rgb "$seeds"/flat_*

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A header may declare only as many pixels as its file's bytes could hold, up
# to 2^28 (1 GiB as a bitmap): a fax TIFF of a few hundred bytes may be a
# blank 16384 x 16384 page, and 32 KiB of LZW data may fill 89 million GIF
# pixels (9 bytes each in the decoder). The limits leave room for that.
"$build/image_converter/kova_decode_fuzzer" "$corpus" "$seeds" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=1280 \
  -max_len=32768 -print_final_stats=1 -artifact_prefix="$build/"

# ONNX models: the reader's and the compile tests' own, which include a
# selection of onnx's node tests, and the hostile ones.
onnx_seeds=$build/onnx-seeds
onnx_corpus=$build/onnx-corpus
rm -rf "$onnx_seeds"
mkdir -p "$onnx_seeds" "$onnx_corpus"
for script in compiler/import/tests/make_import_models.py compiler/import/tests/make_hostile_models.py \
    compiler/backends/tests/qb5590/make_compile_models.py; do
  /usr/bin/python3 "$root/$script" "$onnx_seeds"
done
find "$onnx_seeds" -type f ! -name '*.onnx' -delete
# A multi-unit compile reserves four lazily touched unit windows.
"$build/compiler/backends/kova_compile_onnx_fuzzer" "$onnx_corpus" "$onnx_seeds" "$onnx_seeds/node" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/onnx-"
