#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer, UndefinedBehavior-
# Sanitizer and leak checking, and runs the unit and headless program tests
# on that build. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUDODI_SANITIZE=ON \
    -DZUDODI_WERROR=ON >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
(cd "$dir" && ctest --output-on-failure -j"$(nproc)" -L 'unit|program|storm')
# The real executable under the desktop tests too, so a leak or a fault at
# its exit fails them (their exit-status checks see the sanitizer's status).
# The strace session is left out: the leak checker cannot run under ptrace.
(cd "$dir" && ctest --output-on-failure -L desktop -E 'desktop\.test_security')
