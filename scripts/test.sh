#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, window and end-to-end
# tests through ctest, then a short fuzzing run of each reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)
# A warning in our own code fails this build (and the fuzz build below); the user's build only warns.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
KW_WERROR=ON scripts/fuzz.sh "${KW_FUZZ_SECONDS:-20}"
