#!/usr/bin/env bash
# Everything CI checks: the threaded tests under ThreadSanitizer, all tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, short fuzzing runs of
# the picture decoder, of the ONNX and DarkNet compile calls and of model
# loading on the simulator (their targets built in the same build as those
# tests), the plain build with all tests, and last the stress tests in that
# build. Each job's time is printed as it ends, and all of them again at the
# end (docs/ci.md holds measured figures).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

times=()
report_times() {
  echo "== job times (wall, processor time of the job's processes)"
  printf '%s\n' "${times[@]}"
}
trap report_times EXIT

# Sets processor_seconds to the user and system seconds of every child
# process finished so far (bash's `times` must run in this shell, not in a
# subshell, to see them).
times_file=$(mktemp)
processor_seconds_so_far() {
  times > "$times_file"
  processor_seconds=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, part, /[ms]/); total += part[1] * 60 + part[2] }
    printf "%.1f", total }' "$times_file")
}

# job NAME COMMAND...: runs one job and keeps its times.
job() {
  local name=$1 started=$SECONDS before
  shift
  processor_seconds_so_far
  before=$processor_seconds
  "$@"
  processor_seconds_so_far
  times+=("$(awk -v name="$name" -v wall=$((SECONDS - started)) -v before="$before" -v after="$processor_seconds" \
    'BEGIN { printf "%-8s %5d s wall, %6.0f s user+system", name, wall, after - before }')")
  echo "== $name done: ${times[-1]}"
}

# The test fixtures are made once for the run and copied into each build
# that needs them (cmake/make_fixtures.sh); a new run makes them again.
export KOVA_FIXTURE_CACHE=$root/build-fixtures
rm -rf "$KOVA_FIXTURE_CACHE"

overall=$SECONDS
echo "== processors: $(nproc)"
# The GUI's worker-thread tests run there without suppressions: Qt is not
# instrumented, but nothing inside it reports, and suppressing Qt's libraries
# would hide our own races too (their GUI-thread side runs under Qt's event
# dispatch).
job tsan "$root/scripts/sanitize.sh" thread "$root/build-tsan" 'GroupSync|WordWait|WakeUpRace|ComputeSlots|WindowProducts|KernelTable|Convolution|Simulator|Dispatcher|Seam|RuntimeMisuse|ExitWithLiveHandles|StopDuringFrame|VirtualBoard|BoardLibraryLoading|TaskRunner|MainWindow|BoardDialog|kova_gui_keyboard_tests' \
  'kova_cluster_sync_tests kova_board_threads_tests kova_vxu_tests kova_simulator_tests kova_simulator_exports_tests kova_simulator_compiled_models_tests
  kova_cluster_tests kova_kernel_dispatcher_tests kova_simulator_kernel_models_tests kova_simulator_tensor_kinds_tests
  kova_runtime_misuse_tests kova_exit_with_live_handles kova_virtual_boards kova_virtual_board_tests kova_board_library_loading_tests
  kova_qb5590_virtual_board_run_tests kova_qb5590_stop_during_frame_tests kova_gui_task_tests kova_gui_window_tests kova_gui_virtual_board_tests kova_gui_keyboard_tests'
job asan "$root/scripts/sanitize.sh" address,undefined "$root/build-asan"
job fuzz "$root/scripts/fuzz.sh" "$root/build-asan"
job plain "$root/scripts/test.sh" "$root/build"
job stress "$root/scripts/stress.sh" "$root/build"
times+=("$(printf '%-8s %5d s wall' all $((SECONDS - overall)))")
