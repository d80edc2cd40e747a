#!/usr/bin/env bash
# Everything CI checks: a short fuzzing run of the picture decoder, the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and last the plain
# build with all tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/fuzz.sh" "$root/build-fuzz"
"$root/scripts/sanitize.sh" address,undefined "$root/build-asan"
"$root/scripts/test.sh" "$root/build"
