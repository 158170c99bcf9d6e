# The ways the program ends: its exit button, Alt+F4, SIGTERM, and a
# start-up without the presentation window's definition.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FOLDER=$(make_program_folder program)
start_desktop 1024x768

expect_status() {
    wait_program_exit 10
    note "$1: exit status $EXIT_STATUS"
    [ "$EXIT_STATUS" = "$2" ] || fail "$1: expected exit status $2"
}

active_window_is() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

start_painted "$FOLDER"
click_at "$MAIN" 729 553
expect_status "exit button" 0
passed "the exit button ends the program with 0"

start_painted "$FOLDER"
click_at "$MAIN" 250 500     # the background: activates, runs nothing
wait_until 5 active_window_is "$MAIN" || fail "the window did not become active"
xdotool key alt+F4
expect_status "Alt+F4" 0
passed "Alt+F4 ends the program with 0"

start_painted "$FOLDER"
kill -TERM "$APP_PID"
expect_status "SIGTERM" 0
passed "SIGTERM ends the program with 0"

# Without TFMAIN: a report on stderr, a box showing it, no presentation
# window, and a failure status once the box is closed.
NOFORM_FOLDER=$(make_program_folder noform "$NOFORM_PROGRAM")
start_program "$NOFORM_FOLDER"
wait_until 30 grep -q . "$APP_STDERR" || fail "nothing on stderr"
report=$(cat "$APP_STDERR")
note "stderr: $report"
[ "$report" = "EResNotFound: Resource TfMain not found" ] || fail "unexpected report"
wait_window "$MAIN_TITLE"
BOX=$WINDOW
read -r x y w h < <(client_geometry "$BOX")
note "report box: ${w}x$h at $x,$y; windows of the program: $(program_windows "$MAIN_TITLE" | wc -l)"
[ "$w" -lt 797 ] && [ "$(program_windows "$MAIN_TITLE" | wc -l)" = 1 ] ||
    fail "a window other than the report box is shown"
save_frame_shot "$BOX" report-box
wait_until 5 active_window_is "$BOX" || click_at "$BOX" 5 5
xdotool key Return
wait_program_exit 10
note "start-up without TFMAIN: exit status $EXIT_STATUS"
[ "$EXIT_STATUS" != 0 ] || fail "a failed start-up ended with status 0"
passed "without TFMAIN: report on stderr, a box, status $EXIT_STATUS"
