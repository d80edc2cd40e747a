#!/usr/bin/env bash
# Everything CI checks: the plain build with all tests, then the tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/test.sh" "$root/build"
"$root/scripts/sanitize.sh" address,undefined "$root/build-asan"
