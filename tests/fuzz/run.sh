#!/bin/sh
# Builds the fuzz targets with Clang in build/fuzz, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a fixed time on its seeds
# (tests/fuzz/seeds/<target>) and what earlier runs found (build/fuzz/corpus).
# Fails when any target reports a crash, a leak, a time-out or running out of
# memory; the input that did it is kept in build/fuzz/findings.
#
#   tests/fuzz/run.sh [SECONDS [TARGET...]]   each target SECONDS (default 15)
#   tests/fuzz/run.sh --make-seeds            rewrites the seeds of the writers
#
# FUZZ_PARALLEL targets run at once (default: half the cores, at most 3).
set -e
SCRIPT="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/../.."

# One target, started by the loop at the end: --one TARGET SECONDS.
if [ "$1" = "--one" ]; then
    target=$2
    case "$target" in
    readfile) max_len=70000 ;; # a two-page file with its companion
    sc | sr) max_len=140000 ;; # a two-page screen 12 file
    zem) max_len=65536 ;;
    png | jpg) max_len=16384 ;;
    *) max_len=4096 ;;
    esac
    log=build/fuzz/logs/$target.log
    mkdir -p "build/fuzz/corpus/$target"
    if build/fuzz/tests/fuzz/fuzz_"$target" "build/fuzz/corpus/$target" "tests/fuzz/seeds/$target" \
        -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -close_fd_mask=3 \
        -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$target-" >"$log" 2>&1; then
        echo "fuzz $target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs in $3 s, nothing found"
    else
        # One write, so that the reports of targets running at once do not mix.
        report=$(grep -v '^#[0-9]' "$log" | tail -40)
        printf 'fuzz %s: FAILED (%s):\n%s\n' "$target" "$log" "$report"
    fi
    exit 0
fi

TARGETS="readfile png jpg zem sc sr palettefile settingsstore"
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEM_FUZZ=ON \
    -DZEM_BUILD_APP=OFF -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$JOBS"

if [ "$1" = "--make-seeds" ]; then
    # What a fuzz run found (found-*) stays; everything else is made anew.
    find tests/fuzz/seeds -type f ! -name 'found-*' -delete 2>/dev/null || true
    build/fuzz/tests/fuzz/fuzz_make_seeds tests/fuzz/seeds
    git status --short tests/fuzz/seeds
    exit 0
fi

SECONDS_EACH=${1:-15}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && TARGETS="$*"
if [ -z "$FUZZ_PARALLEL" ]; then
    FUZZ_PARALLEL=$((JOBS / 2))
    [ "$FUZZ_PARALLEL" -gt 3 ] && FUZZ_PARALLEL=3
    [ "$FUZZ_PARALLEL" -lt 1 ] && FUZZ_PARALLEL=1
fi

mkdir -p build/fuzz/findings build/fuzz/logs
[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

summary=build/fuzz/logs/summary.txt
printf '%s\n' $TARGETS | xargs -P "$FUZZ_PARALLEL" -I{} "$SCRIPT" --one {} "$SECONDS_EACH" >"$summary"
cat "$summary"
passed=$(grep -c 'nothing found$' "$summary" || true)
failed=$(grep -c '^fuzz [a-z]*: FAILED' "$summary" || true)
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -eq "$(echo $TARGETS | wc -w)" ]
