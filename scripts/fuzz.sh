#!/usr/bin/env bash
# scripts/fuzz.sh NAME SECONDS: runs the libFuzzer target fuzz_NAME (bmp, jpeg, png, gif or read)
# for SECONDS seconds, from a seed corpus made from samples/. Builds with clang in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "Usage: scripts/fuzz.sh bmp|jpeg|png|gif|read SECONDS" >&2
  exit 2
fi
NAME=$1
SECONDS_TO_RUN=$2
source ./scripts/packages.sh
# libclang-rt-dev holds libFuzzer and the sanitizer run-times: clang only recommends it.
ensure_packages clang libclang-rt-dev
BUILD=${BUILD_DIR:-build-fuzz}
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVE13B_FUZZ=ON -DHALVE13B_TESTS=OFF -DHALVE13B_BENCH=OFF
fi
cmake --build "$BUILD" --target "fuzz_$NAME" fuzz-seeds
SEEDS="$BUILD/seeds"
[ -d "$SEEDS/$NAME" ] || "$BUILD/fuzz/fuzz-seeds" samples "$SEEDS"
CORPUS="$BUILD/corpus/$NAME"
mkdir -p "$CORPUS" "$BUILD/findings/$NAME"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A small real image peaks near 400 MB and a few seconds here; an input past either limit is a
# decompression bomb or a walk without end, and fails the run (an allocation past the memory
# limit does so at once).
exec "$BUILD/fuzz/fuzz_$NAME" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=1024 -timeout=10 \
  -artifact_prefix="$BUILD/findings/$NAME/" -print_final_stats=1 "$CORPUS" "$SEEDS/$NAME"
