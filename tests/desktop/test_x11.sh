# The platform tests that need a real X server, on one of our own.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_desktop 1024x768
"$BUILD_DIR/tests/x11_tests" || fail "the X server tests failed"
passed "the X server tests"
