#!/usr/bin/env bash
# Runs each fuzz target for a bounded time from seeds: the picture decoder
# from the test pictures, the ONNX compile call from the tests' own models,
# the DarkNet compile call from the configurations of Debian's darknet
# package, model loading of both families from compiled images of a few test
# networks. Any crash or sanitizer report fails the script. The targets are
# those of the AddressSanitizer and UndefinedBehaviorSanitizer build (clang,
# unoptimised; scripts/configure-sanitized.sh), built here unless they are
# already (scripts/sanitize.sh builds them with the tests).
# The targets run side by side, as many at once as the script may use
# processors, each on one processor for its whole time; each one's output is
# printed when it ends.
#   scripts/fuzz.sh [build-dir] [seconds per target, 45 by default]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-address-undefined}
seconds=${2:-45}

"$root/scripts/configure-sanitized.sh" address,undefined "$build"
cmake --build "$build" -j "$(nproc)" --target kova_decode_fuzzer kova_compile_onnx_fuzzer kova_compile_darknet_fuzzer \
  kova_model_image_fuzzer kova_model_image_seeds

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Seeds and corpora. Pictures: expected results are no pictures; the
# pictures themselves are the seeds, but for the flat ones, whose millions of
# pixels would slow every run.
seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
rm -rf "$seeds"
mkdir -p "$corpus"
/usr/bin/python3 "$root/image_converter/tests/make_picture_fixtures.py" "$seeds"
rm -f "$seeds"/*.rgb "$seeds"/flat_*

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

# DarkNet configurations: the package's (its .data files too), each with one
# fixed weights buffer.
darknet_corpus=$build/darknet-corpus
mkdir -p "$darknet_corpus"

# Model images of both families: one network per kind of function, for
# QB5590 single- and multi-unit and for QB3340 where it runs them, and the
# engine emulator's own networks for QB3340.
networks=$build/model-networks
qb3340_networks=$build/qb3340-networks
model_seeds=$build/model-image-seeds
model_corpus=$build/model-image-corpus
rm -rf "$networks" "$qb3340_networks" "$model_seeds"
mkdir -p "$qb3340_networks" "$model_seeds" "$model_corpus"
/usr/bin/python3 "$root/runtime/simulator/tests/fixtures/make_end_to_end_fixtures.py" "$networks" > /dev/null
/usr/bin/python3 "$root/runtime/emulator/tests/make_emulator_models.py" "$qb3340_networks"
"$build/runtime/simulator/kova_model_image_seeds" "$model_seeds" "$networks"/{abs,add_two_tensors,concat_axis1}.onnx \
  "$networks"/{average_pool_3x3_stride1_pads,conv_pads_strides_bias,depthwise_stride2,flatten_one_row}.onnx \
  "$networks"/{gemm_abs,global_average_pool_scale,max_pool_3x3_stride1_pads,resize_nearest_x2}.onnx \
  "$networks"/{slice_rows_columns,conv_reshape_transpose,conv_reshape_flatten_gemm,squeeze_excitation}.onnx \
  "$qb3340_networks"/{add_3x3x5,mul_3x3x5,scale_batch_norm,concat_channels_conv,five_results}.onnx \
  "$qb3340_networks"/{global_average_3x3x3,upsample_x2_3x4x5,maxpool_k3x3_s2_p1111_c0_2x4x4}.onnx \
  "$qb3340_networks"/{avgpool_k3x3_s1_p1111_c0_2x6x7,conv_3x3,conv_3x3_s2,conv_1x3,dense_small,sigmoid}.onnx \
  "$qb3340_networks"/{lstm_forward,lstm_bidirectional_plain}.onnx

# fuzz NAME COMMAND...: starts one target in the background, its output kept
# in the build folder; at most as many run at once as there are processors.
logs=()
pids=()
fuzz() {
  local name=$1
  shift
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  "$@" > "$build/$name.log" 2>&1 &
  pids+=($!)
  logs+=("$build/$name.log")
}

# A header may declare only as many pixels as its file's bytes could hold, up
# to 2^28 (1 GiB as a bitmap): a fax TIFF of a few hundred bytes may be a
# blank 16384 x 16384 page, and 32 KiB of LZW data may fill 89 million GIF
# pixels (9 bytes each in the decoder). The limits leave room for that.
fuzz decode "$build/image_converter/kova_decode_fuzzer" "$corpus" "$seeds" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=1280 \
  -max_len=32768 -print_final_stats=1 -artifact_prefix="$build/"

# A multi-unit compile reserves four lazily touched unit windows.
fuzz compile-onnx "$build/compiler/backends/kova_compile_onnx_fuzzer" "$onnx_corpus" "$onnx_seeds" "$onnx_seeds/node" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/onnx-"

fuzz compile-darknet "$build/compiler/backends/kova_compile_darknet_fuzzer" "$darknet_corpus" /usr/share/darknet/cfg \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
  -max_len=32768 -print_final_stats=1 -artifact_prefix="$build/darknet-"

# Each image runs on a simulated board whose windows are reserved, not
# touched, or on an engine emulator whose memory is too: resident memory
# stays small, and no tensor the target sizes from the model information
# needs more than 128 MiB.
fuzz model-image "$build/runtime/simulator/kova_model_image_fuzzer" "$model_corpus" "$model_seeds" \
  -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/model-image-"

failed=0
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  echo "== ${logs[$i]} (exit status $status)"
  cat "${logs[$i]}"
  [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
