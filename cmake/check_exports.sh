#!/usr/bin/env bash
# Fails unless the shared library defines exactly the given dynamic symbols
# (its exported functions, and nothing else of ours).
#   check_exports.sh LIBRARY NAME...
set -euo pipefail
library=$1
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported symbols of $library differ from the interface:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "$library exports exactly: $*"
