#!/bin/sh
# Installs what is missing, builds the program and starts it. Only the
# program and what it links are built here, not the tests and benchmarks
# (./scripts/test.sh builds those, in the same build folder).
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$JOBS" --target ZEMui
exec build/release/app/ZEMui "$@"
