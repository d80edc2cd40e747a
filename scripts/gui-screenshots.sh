#!/usr/bin/env bash
# Runs the GUI window tests on a private X server with a window manager (no
# display of the session needed) and keeps a picture of the window after Run
# on each demonstration description, with the classification results beside
# it, in <build-dir>/gui/screenshots. The server's screen is 1280 x 1024, so
# the window has the size it has on a common desktop.
#   scripts/gui-screenshots.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

# The pictures come from the tests, so the build folder is configured with
# them: a new one as scripts/test.sh makes it, an existing one (such as
# scripts/run-sample.sh's, which leaves the tests out) keeping its type.
if [ -e "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DKOVA_BUILD_TESTS=ON -DKOVA_BUILD_LONG_TESTS=ON
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$(nproc)" --target kova_gui_window_tests kova_gui_darknet_demo_tests
folder=$build/gui/screenshots
mkdir -p "$folder"
export KOVA_GUI_SCREENSHOTS=$folder QT_QPA_PLATFORM=xcb
desktop=$root/gui/tests/run_with_window_manager.sh
"$desktop" "$build/gui/tests/kova_gui_window_tests" \
  --gtest_filter='MainWindow/ClassifierDemo.*:MainWindow.Segmenters*:MainWindow/DetectorDemo.*'
# The darknet package's networks, with random weights.
"$desktop" "$build/gui/tests/kova_gui_darknet_demo_tests"
ls "$folder"
