# A Wayland session without an X server (weston nested on Xvfb, no
# XWayland): the program says that it needs one and ends at once with
# status 3, instead of running with a window nobody sees.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

WESTON_PID=
trap 'stop_pid "$WESTON_PID"; cleanup' EXIT

start_desktop 1024x768 bare   # only for weston to draw on
SOCKET=zudodi-wayland-$$
weston --backend=x11-backend.so --use-pixman --socket="$SOCKET" --width=640 --height=480 \
    >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
wait_until 20 test -S "$XDG_RUNTIME_DIR/$SOCKET" || fail "weston did not start: $(tail -5 "$WORK/weston.log")"

FOLDER=$(make_program_folder program)
started=$(date +%s%N)
status=0
err=$(env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" timeout 20 "$FOLDER/zudodi-cad-demo" 2>&1 >/dev/null) || status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
note "exit status $status after $elapsed_ms ms: $err"
[ "$status" -ne 124 ] || fail "the program kept running on a Wayland-only session"
[ "$status" -eq 3 ] || fail "the program ended with $status, expected 3"
grep -q "needs an X server (XWayland" <<<"$err" || fail "stderr does not say that an X server is needed: $err"
[ "$elapsed_ms" -lt 5000 ] || fail "the program took $elapsed_ms ms to give up"
kill -0 "$WESTON_PID" 2>/dev/null || fail "weston is gone: the session was not there to refuse"
passed "on a Wayland-only session the program says it needs an X server and ends with 3"
