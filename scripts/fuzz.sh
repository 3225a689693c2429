#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 20)
# from the committed seed corpus. A crash, a hang or a failed read-back fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build/fuzz
# KW_WERROR=ON (as scripts/test.sh sets it) makes a warning in our code an error.
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_GUI=OFF -DKW_TESTS=OFF \
  -DKW_BENCH=OFF -DKW_FUZZ=ON -DKW_WERROR="${KW_WERROR:-OFF}" -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p fuzz/findings
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  cp "$corpus"/* "$work"/
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=5 -max_len=4096 -artifact_prefix=fuzz/findings/ "$work" 2>&1 | tail -n 2
  rm -rf "$work"
done
echo "fuzzing: no crash, no hang"
