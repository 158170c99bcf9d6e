# The summary window: opened from the centre tile and from its overlaps,
# placed, modal, its pages switched by the tabs and the keyboard, its
# picture kept centred, closed by the close box and Alt+F4, and opened
# afresh each time.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200
FOLDER=$(make_program_folder program)
PAGE_AREA="600x400+100+100"   # client rectangle inside the page's picture

# Opens the summary with a click at client $1,$2 of the main window.
open_summary() {
    click_at "$MAIN" "$1" "$2"
    wait_window "$SUMMARY_TITLE"
    SUMMARY=$WINDOW
    wait_until 10 active_is "$SUMMARY" || fail "the summary window is not active"
    wait_until 10 page_painted || fail "the summary's page is not painted"
}

active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
page_painted() { [ "$(page_hash)" != "$(blank_hash)" ]; }

# A digest of the page area as it is on screen now.
page_hash() {
    local x y w h
    read -r x y w h < <(client_geometry "$SUMMARY") || return 1
    local size=${PAGE_AREA%%+*} offset=${PAGE_AREA#*+}
    import -window root -crop "${size}+$((x + ${offset%%+*}))+$((y + ${offset#*+}))" +repage rgb:- | md5sum
}
blank_hash() { head -c $((600 * 400 * 3)) /dev/zero | md5sum; }

wait_page() { wait_until 10 page_is "$1" || fail "$2: the page area did not become the expected page"; }
page_changed() { [ "$(page_hash)" != "$1" ]; }
page_is() { [ "$(page_hash)" = "$1" ]; }

# Frame origin must be "$1" (x y).
expect_frame_at() {
    local origin
    origin=$(frame_origin "$SUMMARY")
    note "summary frame at $origin on $SCREEN_SIZE (client $(client_geometry "$SUMMARY"), extents $(frame_extents "$SUMMARY"))"
    [ "$origin" = "$1" ] || fail "the summary frame is at $origin, expected $1"
}

# The white page's first and last column in client row $1: the margins
# left and right of the picture.
picture_margins() {
    local x y w h
    read -r x y w h < <(client_geometry "$SUMMARY")
    import -window root -crop "${w}x1+$x+$((y + $1))" +repage -depth 8 txt:- |
        awk -v w="$w" -F'[,: ()]+' 'NR > 1 && $3 >= 250 && $4 >= 250 && $5 >= 250 {
            if (first == "") first = $1; last = $1 } END { print first, w - 1 - last }'
}

expect_centred() {
    local left right
    read -r left right < <(picture_margins 300)
    note "$1: picture margins left $left, right $right"
    [ -n "$left" ] || fail "$1: no white page in row 300"
    local d=$((left - right))
    [ ${d#-} -le 1 ] || fail "$1: the picture is not centred"
}

client_width_is() { [ "$(client_geometry "$SUMMARY" | cut -d' ' -f3)" = "$1" ]; }
not_face_at() { ! pixel_is "$MAIN" "$1" "$2" "$FACE" 2; }

close_with_alt_f4() {
    xdotool key alt+F4
    wait_window_gone "$SUMMARY"
}

# The frame's close box: the right end of its title bar.
close_with_close_box() {
    local x y w h left right top bottom
    read -r x y w h < <(client_geometry "$SUMMARY")
    read -r left right top bottom < <(frame_extents "$SUMMARY")
    xdotool mousemove $((x + w + right - 10)) $((y - top / 2)) sleep 0.1 click 1 sleep 0.6
    wait_window_gone "$SUMMARY"
}

start_desktop 1024x768
start_painted "$FOLDER"

# ------------------------------------------------ the centre tile
open_summary 570 320
expect_frame_centred "$SUMMARY"
state=$(xprop -id "$SUMMARY" _NET_WM_STATE)
transient=$(xprop -id "$SUMMARY" WM_TRANSIENT_FOR)
note "$state; $transient"
[[ $state == *_NET_WM_STATE_MODAL* ]] || fail "_NET_WM_STATE lacks _NET_WM_STATE_MODAL"
[[ $transient == *"window id"* ]] || fail "WM_TRANSIENT_FOR is not set"
PAGE1=$(page_hash)
save_frame_shot "$SUMMARY" summary-intro
expect_centred "definition size"
passed "the summary opens centred by its real frame, modal and transient"

# The presentation window takes no input meanwhile.
click_at "$MAIN" 729 553
sleep 0.5
program_running || fail "the exit button worked under the summary"
window_shown "$SUMMARY_TITLE" || fail "the summary went away"
passed "the exit button does nothing while the summary is shown"

# Tabs and keys. Tab buttons lie on the strip at the client's top.
click_at "$SUMMARY" 180 18
wait_until 10 page_changed "$PAGE1" || fail "the second tab did not change the page"
PAGE2=$(page_hash)
save_frame_shot "$SUMMARY" summary-purpose
click_at "$SUMMARY" 60 18
wait_page "$PAGE1" "first tab"
xdotool key ctrl+Tab
wait_page "$PAGE2" "ctrl+Tab"
xdotool key ctrl+Tab
wait_page "$PAGE1" "ctrl+Tab wrapping"
xdotool key ctrl+shift+Tab
wait_page "$PAGE2" "ctrl+shift+Tab"
passed "tabs, ctrl+Tab and ctrl+shift+Tab switch the pages"

# Keys typed while the program is busy reach it in one batch, the Ctrl
# release behind the Tab: the Tab must still count as Ctrl+Tab.
for case in "ctrl+Tab $PAGE1" "ctrl+shift+Tab $PAGE2"; do
    read -r keys page <<<"$case"
    kill -STOP "$APP_PID"
    xdotool key "$keys"
    kill -CONT "$APP_PID"
    wait_page "$page" "$keys typed while the program was busy"
done
passed "Ctrl+Tab and Ctrl+Shift+Tab that arrive in one batch with their releases still switch the page"

xdotool key Escape
sleep 0.5
window_shown "$SUMMARY_TITLE" || fail "Escape closed the summary"
passed "Escape leaves it open"

xdotool key ctrl+Tab
wait_page "$PAGE1" "back to the first page"
for size in "700 612" "760 500"; do
    read -r w h <<<"$size"
    xdotool windowsize "$SUMMARY" "$w" "$h"
    wait_until 10 client_width_is "$w" || fail "the summary did not take width $w"
    sleep 0.3
    expect_centred "client width $w"
done
passed "resizing keeps the picture centred"

close_with_close_box
click_at "$MAIN" 360 300
wait_pixel "$MAIN" 100 440 "$FACE" 2
passed "the close box ends the showing; the next click lists pattern making"

# ------------------------------------------------ the overlaps, Alt+F4
open_summary 620 300
close_with_alt_f4
click_at "$MAIN" 620 420     # plotting: one row, the lower rows go
wait_until 10 not_face_at 100 440 || fail "the click after Alt+F4 did nothing"
passed "620,300 opens the summary; Alt+F4 ends it; the next click is taken"

# ------------------------------------------------ moved and switched, then again
open_summary 620 355
to_screen "$SUMMARY" 400 300
xdotool mousemove "$CX" "$CY" keydown alt mousedown 1 sleep 0.1 mousemove_relative 50 40 sleep 0.1 \
    mousemove_relative 50 40 sleep 0.2 mouseup 1 keyup alt
sleep 0.3
moved=$(frame_origin "$SUMMARY")
note "after Alt+drag the summary frame is at $moved"
[ "$moved" != "$FRAME_ORIGIN" ] || fail "Alt+drag did not move the summary (the start-up test's Alt+drag check relies on it)"
click_at "$SUMMARY" 180 18
wait_page "$PAGE2" "second tab"
close_with_alt_f4
open_summary 570 320
expect_frame_centred "$SUMMARY"
wait_page "$PAGE1" "second showing"
passed "620,355 opens it; a second showing starts on Introdução, centred again"
close_with_alt_f4
kill -TERM "$APP_PID"
wait_program_exit 10
[ "$EXIT_STATUS" = 0 ] || fail "the program ended with $EXIT_STATUS"
stop_desktop

# ------------------------------------------------ a smaller screen
start_desktop 800x600
start_painted "$FOLDER"
open_summary 570 320
expect_frame_at "0 0"
passed "on 800x600 the summary frame is at 0,0"
