#!/usr/bin/env bash
# Everything CI checks: short fuzzing runs of the picture decoder, of the ONNX
# compile call and of model loading on the simulator, the threaded tests
# under ThreadSanitizer, all tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the plain build with all tests, and last the
# stress tests in that build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/fuzz.sh" "$root/build-fuzz"
# The GUI's worker-thread tests run there without suppressions: Qt is not
# instrumented, but nothing inside it reports, and suppressing Qt's libraries
# would hide our own races too (their GUI-thread side runs under Qt's event
# dispatch).
"$root/scripts/sanitize.sh" thread "$root/build-tsan" 'GroupSync|WordWait|WakeUpRace|ComputeSlots|WindowProducts|KernelTable|Convolution|Simulator|Dispatcher|Seam|RuntimeMisuse|ExitWithLiveHandles|VirtualBoard|TaskRunner|MainWindow|BoardDialog' \
  'kova_cluster_sync_tests kova_vxu_tests kova_simulator_tests kova_simulator_exports_tests kova_simulator_compiled_models_tests
  kova_cluster_tests kova_kernel_dispatcher_tests kova_simulator_kernel_models_tests kova_simulator_tensor_kinds_tests
  kova_runtime_misuse_tests kova_exit_with_live_handles kova_virtual_boards kova_virtual_board_tests
  kova_qb5590_virtual_board_run_tests kova_gui_task_tests kova_gui_window_tests kova_gui_virtual_board_tests'
"$root/scripts/sanitize.sh" address,undefined "$root/build-asan"
"$root/scripts/test.sh" "$root/build"
"$root/scripts/stress.sh" "$root/build"
