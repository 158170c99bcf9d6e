#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address, undefined-
# behaviour and leak sanitizers, and runs each from small generated seeds
# (tests/fuzz/make_seeds.cpp), the kept regression inputs and its format's
# dictionary.
#
#   bash tests/fuzz.sh                       each target for FUZZ_SECONDS (default 20)
#   FUZZ_RUNS=10000000 bash tests/fuzz.sh    each target for that many inputs in all,
#                                            shared by FUZZ_WORKERS (default 5) parallel
#                                            workers at nice 10
#   FUZZ_TARGETS="fuzz_jpeg" ...             only these targets
#
# Every run starts from a fresh corpus. A crash, sanitizer report, leak,
# timeout or out-of-memory fails the run and leaves its input in
# <build>/findings/<target>/; the workers' logs are in <build>/logs/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
runs=${FUZZ_RUNS:-}
workers=${FUZZ_WORKERS:-5}
targets=${FUZZ_TARGETS:-fuzz_form_reader fuzz_jpeg fuzz_bitmap}
[[ -z $runs || $runs =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_RUNS must be a count" >&2; exit 2; }
[[ $workers =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_WORKERS must be a count" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUDODI_FUZZ=ON -DBUILD_TESTING=ON -DZUDODI_WERROR=ON >/dev/null
cmake --build "$dir" -j"${FUZZ_BUILD_JOBS:-8}"

rm -rf "$dir/seeds"
"$dir/tests/make_seeds" "$dir/seeds"

declare -A dictionary=([fuzz_form_reader]=form [fuzz_jpeg]=jpeg [fuzz_bitmap]=bmp)
declare -A extra_seeds=([fuzz_bitmap]=resources/exit.bmp)
# Value profiles reward an input for coming closer to a compared value: the
# reader's type bytes and markers are found much sooner (an Int64 collection
# order that 10 million plain inputs missed took one worker 305,000). Not for
# JPEG: there the closest comparison is the picture size against the decode
# limit, and the corpus drifts to the largest pictures, about eight times
# slower.
declare -A value_profile=([fuzz_form_reader]=1 [fuzz_bitmap]=1 [fuzz_jpeg]=0)

# UBSan reports and goes on unless told to stop; stopping makes libFuzzer
# keep the input like any crash.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp

fresh_corpus() {  # fresh_corpus <target>
    local corpus=$dir/corpus/$1 f
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$dir/seeds/$1"/* "$corpus/"
    for f in ${extra_seeds[$1]:-} tests/fuzz/regressions/"$1"/*; do
        if [ -f "$f" ]; then cp "$f" "$corpus/"; fi
    done
}

# Inputs run, speed, and the coverage of the corpus the run leaves, measured
# by replaying it once.
summary() {  # summary <target> <seconds taken>
    local target=$1 took=$2 inputs corpus_line
    inputs=$(cat "$dir/logs/$target"/*.log | awk '/^stat::number_of_executed_units/ {n += $NF} END {print n + 0}')
    corpus_line=$("$dir/tests/$target" -runs=0 -artifact_prefix="$dir/findings/$target/" \
        "$dir/corpus/$target" 2>&1 | grep -m1 -E "INITED|DONE" || true)
    echo "== $target: $inputs inputs in ${took}s ($(( inputs / (took > 0 ? took : 1) )) execs/s);" \
         "corpus replayed: ${corpus_line#*INITED }"
}

failed=0
for target in $targets; do
    binary=$dir/tests/$target
    [ -x "$binary" ] || { echo "missing fuzz target $target" >&2; exit 1; }
    fresh_corpus "$target"
    findings=$dir/findings/$target
    logs=$dir/logs/$target
    rm -rf "$findings" "$logs"
    mkdir -p "$findings" "$logs"
    options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -use_value_profile="${value_profile[$target]}"
             -dict="$root/tests/fuzz/${dictionary[$target]}.dict" -artifact_prefix="$findings/")
    start=$(date +%s)
    if [ -n "$runs" ]; then
        # -runs counts for each worker.
        echo "== $target: $runs inputs over $workers workers"
        (cd "$logs" && nice -n 10 "$binary" "${options[@]}" -runs=$(( (runs + workers - 1) / workers )) \
            -jobs="$workers" -workers="$workers" "$dir/corpus/$target" >"$logs/jobs.txt" 2>&1) || true
    else
        echo "== $target: ${seconds}s"
        "$binary" "${options[@]}" -max_total_time="$seconds" "$dir/corpus/$target" \
            >"$logs/fuzz-0.log" 2>&1 || true
    fi
    summary "$target" $(( $(date +%s) - start ))
    if compgen -G "$findings/*" >/dev/null || grep -qE "^==[0-9]+==ERROR|runtime error:|^SUMMARY:" "$logs"/*.log; then
        grep -hE "^==[0-9]+==ERROR|runtime error:|^SUMMARY:|Test unit written" "$logs"/*.log >&2 || true
        echo "$target found a failure: see $findings and $logs" >&2
        failed=1
    fi
done
exit "$failed"
