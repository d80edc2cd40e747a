#!/usr/bin/env bash
# Builds the picture decoding fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a bounded time from the test
# pictures as seeds. Any crash or sanitizer report fails the script.
#   scripts/fuzz.sh [build-dir] [seconds, 45 by default: build and run stay under 2 minutes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${2:-45}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVA_SANITIZE=address,undefined -DKOVA_FUZZ=ON \
  -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCHMARKS=OFF -DKOVA_BUILD_PROGRAMS=OFF
cmake --build "$build" -j "$(nproc)" --target kova_decode_fuzzer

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
