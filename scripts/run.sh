#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. It keeps its settings beside itself,
# in build/release/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_TESTS=OFF -DKW_BENCH=OFF >/dev/null
cmake --build build/release --target kestrune-wadbrook
exec build/release/bin/kestrune-wadbrook
