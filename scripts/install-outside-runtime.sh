#!/usr/bin/env bash
# Installs the outside runtime the network benchmark can time beside the
# simulator: onnxruntime-node from the npm registry (its CPU library ships
# inside the package; about 300 MB). A yardstick only, opt-in, never part of
# a build or of CI. Its install script is skipped: it would download more.
#
# Usage: scripts/install-outside-runtime.sh [FOLDER]
# FOLDER defaults to build/outside-runtime (build folders are not committed).
# Then run the benchmark with KOVA_OUTSIDE_RUNTIME=FOLDER.
set -euo pipefail

folder=${1:-build/outside-runtime}
command -v npm >/dev/null || { echo "npm is needed (Debian: apt-get install npm)" >&2; exit 1; }
mkdir -p "$folder"
cd "$folder"
[ -f package.json ] || echo '{"private": true}' > package.json
npm install --ignore-scripts --no-audit --no-fund onnxruntime-node
echo "installed: run the benchmark with KOVA_OUTSIDE_RUNTIME=$(pwd)"
