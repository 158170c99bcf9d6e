# Started where there is no display at all, the program says so and ends
# instead of running where nobody can see it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FOLDER=$(make_program_folder program)
status=0
err=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR= \
      timeout 20 "$FOLDER/zudodi-cad-demo" 2>&1 >/dev/null) || status=$?
note "exit status $status"
[ "$status" -ne 0 ] || fail "the program ended with 0 without a display"
[ "$status" -ne 124 ] || fail "the program kept running without a display"
[ "$status" -lt 128 ] || fail "the program died of a signal ($status)"
grep -q "EOSError: Cannot open the display" <<<"$err" || fail "no report on stderr: $err"
passed "without a display the program reports it and ends with $status"
