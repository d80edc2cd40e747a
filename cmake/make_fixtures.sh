#!/usr/bin/env bash
# Writes a folder of test fixtures with its generator script, from an empty
# folder: a case the script no longer writes must not linger as a fixture
# that tests then find. Where KOVA_FIXTURE_CACHE names a folder (scripts/check.sh
# makes one for each run), fixtures that the same script and inputs made for
# another build are copied from there instead of being made again.
#   make_fixtures.sh PYTHON SCRIPT OUTDIR [INPUTS...]
set -euo pipefail
python=$1 script=$2 outdir=$3
shift 3
shared=${KOVA_FIXTURE_CACHE:-}

rm -rf "$outdir"
if [ -n "$shared" ]; then
  made=$shared/$(basename "$outdir")-$(cat "$script" "$@" | sha256sum | cut -c1-16)
  if [ -d "$made" ]; then
    mkdir -p "$(dirname "$outdir")"
    cp -a "$made" "$outdir"
    touch "$outdir/.stamp"
    exit 0
  fi
fi
mkdir -p "$outdir"
"$python" "$script" "$outdir"
if [ -n "$shared" ]; then
  # Whole or not at all, should another build look at the same moment.
  mkdir -p "$shared"
  partial=$(mktemp -d "$shared/.partial.XXXXXX")
  cp -a "$outdir/." "$partial/"
  mv -T "$partial" "$made" 2> /dev/null || rm -rf "$partial"
fi
touch "$outdir/.stamp"
