#!/usr/bin/env bash
# Fails unless the shared library defines exactly the given functions.
#   check_exports.sh LIBRARY NAME...
set -euo pipefail
library=$1
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only --format=posix "$library" | awk '$2 == "T" || $2 == "W" || $2 == "i" { print $1 }' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported functions of $library differ from the interface:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$library exports exactly: $*"
