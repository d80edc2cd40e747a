#!/usr/bin/env bash
# Everything CI checks: a short fuzzing run of the picture decoder, the
# threaded tests under ThreadSanitizer, all tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the plain build with all tests, and last the
# stress tests in that build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/fuzz.sh" "$root/build-fuzz"
"$root/scripts/sanitize.sh" thread "$root/build-tsan" 'GroupSync|WordWait|WakeUpRace|WindowProducts|KernelTable|Convolution|Simulator|Dispatcher|Seam' \
  'kova_cluster_sync_tests kova_vxu_tests kova_simulator_tests kova_simulator_exports_tests kova_simulator_compiled_models_tests
  kova_cluster_tests kova_kernel_dispatcher_tests kova_simulator_kernel_models_tests kova_simulator_tensor_kinds_tests'
"$root/scripts/sanitize.sh" address,undefined "$root/build-asan"
"$root/scripts/test.sh" "$root/build"
"$root/scripts/stress.sh" "$root/build"
