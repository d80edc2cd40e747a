#!/usr/bin/env bash
# Everything CI checks: the plain build with all tests, the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzzing run of
# the picture decoder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/test.sh" "$root/build"
"$root/scripts/sanitize.sh" address,undefined "$root/build-asan"
"$root/scripts/fuzz.sh" "$root/build-fuzz"
