#!/bin/sh
# Installs what is missing, builds everything and runs every test, once in an
# optimised build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (the window tests headless in both), then the
# tests of the worker threads and a conversion through every wavefront under
# ThreadSanitizer, then each fuzz target for a short time (tests/fuzz/run.sh,
# which builds them with Clang).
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

# Races are found by the tool, not by the luck of timing: the pool, the
# wavefront scheduler, and the conversions that take each kind of wavefront
# (rows that keep their worker, rows that change hands, with and without a
# carry, with a palette).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEM_TSAN=ON -DZEM_BUILD_APP=OFF \
    -DZEM_BUILD_BENCH=OFF
cmake --build build/tsan -j "$JOBS" --target engine_tests
WAVEFRONTS='Screen2_RGB|Screen2_CIEDE2000|Screen5_CIEDE2000|Screen8_LAB|Screen8_CIEDE2000|Screen12_Areasearch_RGB'
WAVEFRONTS="$WAVEFRONTS|Screen12_Areasearch_CIEDE2000|Screen10Palette_Standard_RGB|Screen10Palette_Areasearch_CIEDE2000"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build/tsan --output-on-failure -j "$JOBS" \
    -R "^(ThreadCount\.|RowProgress\.|Wavefronts\.|CpuCount\.|EveryScreenAndMethod/ThreadCounts\..*/($WAVEFRONTS)( |$))"
./tests/fuzz/run.sh 15
