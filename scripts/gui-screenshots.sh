#!/usr/bin/env bash
# Runs the GUI window tests without a display and keeps a picture of the
# window after Run on each demonstration description, in
# <build-dir>/gui/screenshots.
#   scripts/gui-screenshots.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake --build "$build" --target kova_gui_window_tests kova_gui_darknet_demo_tests
folder=$build/gui/screenshots
mkdir -p "$folder"
export KOVA_GUI_SCREENSHOTS=$folder QT_QPA_PLATFORM=offscreen
"$build/gui/tests/kova_gui_window_tests" \
  --gtest_filter='MainWindow/ClassifierDemo.*:MainWindow.Segmenters*:MainWindow/DetectorDemo.*'
# The darknet package's networks, with random weights.
"$build/gui/tests/kova_gui_darknet_demo_tests"
ls "$folder"
