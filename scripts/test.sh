#!/bin/sh
# Installs what is missing, builds everything and runs every test, once in an
# optimised build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (the window tests headless in both), then each
# fuzz target for a short time (tests/fuzz/run.sh, which builds them with Clang).
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export JOBS

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$JOBS"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEM_SANITIZE=ON -DZEM_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/release --output-on-failure -j "$JOBS"
ctest --test-dir build/sanitize --output-on-failure -j "$JOBS"
./tests/fuzz/run.sh 15
