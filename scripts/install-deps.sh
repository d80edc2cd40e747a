#!/usr/bin/env bash
# Installs everything the kit needs to build and test, from Debian's archive.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential
  cmake
  ninja-build
  ccache
  # model import
  libonnx-dev
  libprotobuf-dev
  protobuf-compiler
  # image converter: picture decoding and scaling, and its fuzz build
  libstb-dev
  libtiff-dev
  clang
  libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  # tests: SHA-256 of compiled images and outputs
  nettle-dev
  # test fixtures and outside references
  python3-onnx
  python3-numpy
  python3-pil
  python3-crcmod
  libonnx-testdata
  # DarkNet reference: configurations and libdarknet (layer table, forward pass)
  darknet
  # model import and GUI: a decimal-comma locale built by the tests (localedef)
  locales
  # demonstration GUI: Qt 5 widgets (offscreen platform for the tests) and
  # the network description reader
  qtbase5-dev
  libtinyxml2-dev
  # GUI keyboard and focus tests: a private X server with a window manager,
  # and keys and clicks made on the server (xauth is only recommended by
  # xvfb, so it is named)
  xvfb
  xauth
  openbox
  libxtst-dev
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
