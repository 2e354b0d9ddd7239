#!/usr/bin/env bash
# Installs what the build needs, builds the library and the command-line host, and reads the
# sample cheques.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/packages.sh
ensure_packages

BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVE13B_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"
if [ -x "$BUILD/e13b-read" ] && [ -f samples/truth.tsv ]; then
  exec ./scripts/read-samples.sh "$BUILD/e13b-read"
fi
echo "Built the library in $BUILD; the command-line host and the sample cheques are not there yet."
