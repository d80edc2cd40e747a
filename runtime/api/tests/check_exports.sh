#!/usr/bin/env bash
# The runtime library must export its thirteen functions and no other
# function of its own.
#   check_exports.sh path/to/libkova.so
set -euo pipefail
expected="KOVA_Blink
KOVA_Create
KOVA_Destroy
KOVA_GetBoardCount
KOVA_GetLibVersion
KOVA_GetModelInfo
KOVA_GetOutput
KOVA_GetStatus
KOVA_Initialize
KOVA_Process
KOVA_ProcessStream
KOVA_ReadDebugBuffer
KOVA_Release"
actual=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the runtime interface:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
