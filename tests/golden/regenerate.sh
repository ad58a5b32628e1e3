#!/bin/sh
# Rewrites the golden table (tests/golden/outputs.txt) from what the program
# writes now and says which outputs changed, were added or are gone, and
# where each changed one first differs. Only this script writes the table.
#
# Run it when a change is meant to alter the output bytes, then look at what
# it says and at the diff of the table before committing both together.
# The outputs are kept in <build>/golden-outputs: run it once before such a
# change too (it changes nothing then), and a later failing check or rewrite
# in the same build folder names the very byte that differs, not only the
# stretch of bytes that the table's chunk hashes can tell.
#
#   tests/golden/regenerate.sh [build folder, build/release by default]
set -e
cd "$(dirname "$0")/../.."
BUILD=${1:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j 6 --target golden_tests
exec "$BUILD/tests/golden/golden_tests" --golden-write
