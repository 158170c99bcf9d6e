#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default
# 20 s; FUZZ_SECONDS=600 for a long local run), seeded with the program's
# real resources and the kept regression inputs. A crash fails the run and
# leaves its input in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUDODI_FUZZ=ON -DBUILD_TESTING=ON -DZUDODI_WERROR=ON >/dev/null
cmake --build "$dir"

seed() {  # seed <target> <files...>
    local corpus=$dir/corpus/$1
    mkdir -p "$corpus"
    shift
    for f in "$@"; do [ -f "$f" ] && cp "$f" "$corpus/"; done
    for f in tests/fuzz/regressions/"${corpus##*/}"/*; do [ -f "$f" ] && cp "$f" "$corpus/"; done
    return 0
}
seed fuzz_form_reader "$dir"/resources/*.bin
seed fuzz_jpeg resources/*.jpg
seed fuzz_bitmap resources/exit.bmp

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
for target in fuzz_form_reader fuzz_jpeg fuzz_bitmap; do
    [ -x "$dir/tests/$target" ] || { echo "missing fuzz target $target" >&2; exit 1; }
    mkdir -p "$dir/findings/$target"
    echo "== $target: ${seconds}s"
    "$dir/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/findings/$target/" -print_final_stats=1 \
        "$dir/corpus/$target" 2>&1 | grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss|==[0-9]+==ERROR|SUMMARY)" || true
    if ls "$dir/findings/$target"/crash-* "$dir/findings/$target"/leak-* "$dir/findings/$target"/timeout-* "$dir/findings/$target"/oom-* >/dev/null 2>&1; then
        echo "$target found a failure: see $dir/findings/$target" >&2
        exit 1
    fi
done
