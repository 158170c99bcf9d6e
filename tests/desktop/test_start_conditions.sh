#!/bin/bash
# The program started the ways a user's desktop may start it, off the
# reference machine: stderr closed, no /proc, a C locale, a folder named in
# Latin-1 bytes; and a modal showing ended with the pointer elsewhere.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200
PLOTTING_X=700 PLOTTING_Y=450

# Starts "$@" from $WORK as start_program does, but leaves the standard
# streams to the caller's redirections.
start_command() {
    APP_STDERR=
    (cd "$WORK" && exec "$@") &
    APP_PID=$!
}

show_plotting() {
    click_at "$MAIN" $PLOTTING_X $PLOTTING_Y
    wait_pixel "$MAIN" 100 60 "$FACE" 2
}

# Clicks "Plotando" and expects the handler to get $1 in folder $2.
expect_plotando_opens() {
    : >"$RECORD_FILE"
    click_at "$MAIN" 100 "$(video_row_y 0)"
    expect_recorded "$@"
}

stop_program() {
    kill -TERM "$APP_PID"
    wait_program_exit 10
}

start_desktop 1024x768
FOLDER=$(make_program_folder program)
write_avi "$FOLDER/Plotando.avi"

# ---- stderr closed, and fontconfig with a warning to print
cat >"$WORK/noisy-fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <unknown-element-for-a-warning/>
</fontconfig>
EOF
FONTCONFIG_FILE=$WORK/noisy-fonts.conf start_command "$FOLDER/zudodi-cad-demo" 2>&-
wait_painted
for fd in 0 1 2; do
    target=$(readlink "/proc/$APP_PID/fd/$fd" 2>/dev/null || echo closed)
    note "descriptor $fd: $target"
done
[ "$(readlink "/proc/$APP_PID/fd/2")" = /dev/null ] || fail "descriptor 2 is not /dev/null"
show_plotting
expect_plotando_opens "$FOLDER/Plotando.avi" "$FOLDER" "stderr closed"
stop_program
passed "started with stderr closed: the window paints, stderr is /dev/null, a video opens"

# ---- a C locale and a UTF-8 folder; a Latin-1 folder in a UTF-8 locale
UTF8=$(make_program_folder "Instalação")
LATIN1=$(make_program_folder "$(printf 'Instala\xe7\xe3o')")
for folder in "$UTF8" "$LATIN1"; do write_avi "$folder/Plotando.avi"; done
# xdg-open's own type lookup makes every path absolute, and so fails on a
# folder that is not UTF-8 whatever the program hands it; its fallback,
# mimeopen, takes the name relative to the folder it runs in. It hands a
# handler taking paths (%f) that name, but builds the URI for one taking
# URIs (%u) by encoding the Latin-1 bytes as UTF-8: a file that is not
# there. The recording handler takes paths here.
HANDLER=$XDG_DATA_HOME/applications/record.desktop
for case in "C|$UTF8|$UTF8/Plotando.avi" "C.UTF-8|$LATIN1|./Plotando.avi" "C|$LATIN1|./Plotando.avi"; do
    IFS='|' read -r locale folder expected <<<"$case"
    if [ "$folder" = "$LATIN1" ]; then sed -i 's/ %u$/ %f/' "$HANDLER"; else sed -i 's/ %f$/ %u/' "$HANDLER"; fi
    LC_ALL= LANG=$locale start_command "$folder/zudodi-cad-demo" 2>/dev/null
    wait_painted
    show_plotting
    expect_plotando_opens "$expected" "$folder" "LANG=$locale, folder $(printf '%q' "${folder##*/}")"
    stop_program
done
sed -i 's/ %f$/ %u/' "$HANDLER"
passed "a video reaches its handler with LANG=C and from a folder named in Latin-1"

# ---- no /proc: the program folder from argv[0]
if ! unshare -m true 2>/dev/null; then
    note "SKIPPED: starting without /proc needs unshare -m (root or a user namespace)"
else
    # `exec -a` sets argv[0]: the path as started, a bare name found on
    # PATH, and a bare name found nowhere.
    without_proc() {
        local argv0=$1 path=$2
        start_command unshare -m bash -c \
            'mount -t tmpfs none /proc && PATH=$1 exec -a "$2" "$3"' \
            - "$path" "$argv0" "$FOLDER/zudodi-cad-demo" 2>/dev/null
    }
    without_proc "$FOLDER/zudodi-cad-demo" "$PATH"
    wait_painted
    show_plotting
    expect_plotando_opens "$FOLDER/Plotando.avi" "$FOLDER" "no /proc, started by its path"
    stop_program
    without_proc zudodi-cad-demo "$FOLDER:$PATH"
    wait_painted
    show_plotting
    expect_plotando_opens "$FOLDER/Plotando.avi" "$FOLDER" "no /proc, started from PATH"
    stop_program
    without_proc zudodi-cad-demo "$PATH"
    wait_painted
    show_plotting
    : >"$RECORD_FILE"
    click_at "$MAIN" 100 "$(video_row_y 0)"
    wait_window "$MAIN_TITLE" "$MAIN"
    BOX=$WINDOW
    save_frame_shot "$BOX" no-program-folder-box
    xdotool key Return
    wait_window_gone "$BOX"
    sleep 1
    [ ! -s "$RECORD_FILE" ] || fail "a video was opened without a program folder: $(cat "$RECORD_FILE")"
    stop_program
    passed "without /proc the folder comes from argv[0]; with none found, a box and nothing opened"
fi

# ---- the summary closed with Alt+F4 while the pointer is elsewhere
BACKGROUND=$SOURCE_DIR/resources/background.jpg
EDGE_POINTS=("513 360" "632 281")  # SpeedButton6's bottom and right edges
start_painted "$FOLDER"
click_at "$MAIN" 570 320
wait_window "$SUMMARY_TITLE"
SUMMARY=$WINDOW
xdotool mousemove 1010 750  # outside both windows
wait_until 10 test "$(xdotool getactivewindow)" = "$SUMMARY" || fail "the summary is not active"
xdotool key alt+F4
wait_window_gone "$SUMMARY"
sleep 0.5
for point in "${EDGE_POINTS[@]}"; do
    read -r x y <<<"$point"
    picture=$(image_pixel "$BACKGROUND" "$x" "$y")
    seen=$(client_pixel "$MAIN" "$x" "$y")
    note "after Alt+F4 client $x,$y: $seen (picture $picture, hover frame 128,128,128)"
    colour_near "$seen" "$picture" 12 || fail "SpeedButton6 still shows its hover frame at $x,$y"
done
save_shot "$MAIN" after-summary-closed
move_to "$MAIN" 570 320
wait_until 10 pixel_is "$MAIN" 513 360 128,128,128 || fail "no hover frame when the pointer comes back"
stop_program
passed "after Alt+F4 on the summary the centre tile's hover follows the pointer"
