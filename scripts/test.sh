#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit, window and end-to-end
# tests through ctest, the unit and window tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short fuzzing run of each reader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)
# A warning in our own code fails this build (and the fuzz build below); the user's build only warns.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"

# The program as scripts/install.sh and scripts/run.sh build it (Release, in build/release), with
# warnings as errors: a warning their users would see fails here. A change of flags rebuilds every
# object, so what is built there was built with these; the install test then finds it built.
if ! release=$({ cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_TESTS=OFF -DKW_BENCH=OFF \
  -DKW_WERROR=ON >/dev/null && cmake --build build/release --target kestrune-wadbrook -j "$jobs"; } 2>&1) ||
  grep -qi warning <<<"$release"; then
  printf '%s\n' "$release"
  echo "The Release build printed a warning." >&2
  exit 1
fi

ctest --test-dir build/test --output-on-failure -j "$jobs"

# The unit and window tests once more, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer: the tests share state between threads, and the ports are started from
# a threaded program. What libdbus and glib keep for the process's life, for Qt and GTK, is not ours
# (tests/lsan-suppressions.txt).
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt:print_suppressions=0"
CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_BENCH=OFF -DKW_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build/sanitize -j "$jobs" --target kw_core_tests kw_raised_version_tests kw_gui_tests
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L 'core|gui'

KW_WERROR=ON scripts/fuzz.sh "${KW_FUZZ_SECONDS:-20}"
