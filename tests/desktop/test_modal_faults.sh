# Modal windows and the keyboard and windows that others take away: without
# a window manager the presentation window gets the keyboard back when a
# message box or the summary closes, and a summary (or the presentation
# window) destroyed by another client ends as a close request would.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200
MISSING_ROW_Y=$((48 + 38 * 1 + 16))   # "Criando uma Calça.avi", not in the folder
FOLDER=$(make_program_folder program)

show_pattern_making() {
    click_at "$MAIN" 360 300
    wait_pixel "$MAIN" 100 440 "$FACE" 2
}

open_summary() {
    click_at "$MAIN" 570 320
    wait_window "$SUMMARY_TITLE"
    SUMMARY=$WINDOW
}

# Alt+F4 with the pointer on the bare screen, so that only the keyboard's
# focus decides where it goes; the program must end with status 0.
expect_alt_f4_ends_the_program() {
    xdotool mousemove 5 5 sleep 0.2 key alt+F4
    wait_program_exit 10
    [ "$EXIT_STATUS" = 0 ] || fail "$1: the program ended with $EXIT_STATUS"
}

# ------------------------------------------------ no window manager

start_desktop 1024x768 bare
start_painted "$FOLDER"
show_pattern_making
click_at "$MAIN" 100 "$MISSING_ROW_Y"
wait_window "$MAIN_TITLE" "$MAIN"
BOX=$WINDOW
read -r bx by bw bh < <(client_geometry "$BOX")
click_at "$BOX" $((bw / 2)) $((bh - 20))
wait_window_gone "$BOX"
expect_alt_f4_ends_the_program "after the message box"
passed "without a window manager Alt+F4 ends the program after a message box"

start_painted "$FOLDER"
open_summary
move_to "$SUMMARY" 400 300
xdotool sleep 0.2 key alt+F4
wait_window_gone "$SUMMARY"
program_running || fail "Alt+F4 on the summary ended the program"
expect_alt_f4_ends_the_program "after the summary"
passed "without a window manager Alt+F4 ends the program after the summary"
stop_desktop

# ------------------------------------------------ destroyed by another client

start_desktop 1024x768
start_painted "$FOLDER"
open_summary
xdotool windowclose "$SUMMARY"
wait_window_gone "$SUMMARY"
# The showing has ended: the presentation window takes clicks again.
show_pattern_making
open_summary
move_to "$SUMMARY" 400 300
xdotool sleep 0.2 key alt+F4
wait_window_gone "$SUMMARY"
click_at "$MAIN" 729 543
wait_program_exit 10
[ "$EXIT_STATUS" = 0 ] || fail "the exit button ended the program with $EXIT_STATUS"
grep -q "X Error" "$APP_STDERR" && fail "an X error was reported: $(cat "$APP_STDERR")"
passed "a summary destroyed by another client ends its showing; the program goes on"

start_painted "$FOLDER"
xdotool windowclose "$MAIN"
wait_program_exit 10
[ "$EXIT_STATUS" = 0 ] || fail "a destroyed presentation window ended the program with $EXIT_STATUS"
passed "a presentation window destroyed by another client ends the program with 0"
