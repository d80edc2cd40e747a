#!/usr/bin/env bash
# Fails unless the shared library defines exactly the given dynamic symbols
# (its exported functions, and nothing else of ours).
#   check_exports.sh LIBRARY NAME...
set -euo pipefail
library=$1
shift
expected=$(printf '%s\n' "$@" | sort)
# Left out: what clang's instrumentation of the fuzzing build adds (the
# bounds of the coverage sections, the type records of the exported
# functions' types), which is not ours.
actual=$(nm -D --defined-only "$library" | awk '{ print $NF }' |
  grep -Ev '^(__(start|stop)___sancov_[a-z]+|_ZT[IS]F.*)$' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported symbols of $library differ from the interface:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "$library exports exactly: $*"
