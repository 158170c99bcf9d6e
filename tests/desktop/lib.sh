# Shared pieces of the desktop tests: a private X server with a window
# manager, a private desktop whose opener records what it is given, a
# program folder the test controls, and waits that poll against a deadline.
#
# A test script sources this file with its three arguments:
#   <zudodi-cad-demo> <build dir> <zudodi-cad-demo-noform>

set -u

PROGRAM=$(realpath "$1")
BUILD_DIR=$(realpath "$2")
NOFORM_PROGRAM=$(realpath "$3")
DESKTOP_TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_DIR=$(cd "$DESKTOP_TESTS_DIR/../.." && pwd)
SHOTS_DIR=$BUILD_DIR/tests/desktop/shots
mkdir -p "$SHOTS_DIR"

WORK=$(mktemp -d /tmp/zudodi-desktop.XXXXXX)
XVFB_PID=
OPENBOX_PID=
APP_PID=
MAIN_TITLE="Zudodi CAD Textil Demo"
SUMMARY_TITLE="Resumo do Zudodi CAD Têxtil"

# ------------------------------------------------------------ reporting

# A failure also leaves the screen as it was, and says which window had
# the focus, in the shots folder.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$XVFB_PID" ]; then
        local shot=$SHOTS_DIR/failed-$(basename "$0" .sh)-$$.png
        import -window root "$shot" 2>/dev/null && echo "  screen at the failure: $shot" >&2
        echo "  active window: $(xdotool getactivewindow 2>/dev/null)" >&2
    fi
    program_report >&2
    exit 1
}

note() { echo "  $*"; }
passed() { echo "ok: $*"; }

# ------------------------------------------------------------ clean-up

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null
    local deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

cleanup() {
    stop_pid "$APP_PID"
    stop_desktop
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

# ------------------------------------------------------------ X server

# Starts Xvfb on a free display and openbox on it, and waits until the
# window manager has announced itself. Xvfb picks the number itself and
# writes it to -displayfd: other test runs on the machine start servers
# too, and a number chosen by looking at lock files can be taken between
# the look and the start.
# With "bare" as $2 no window manager runs; $3 holds more Xvfb options.
start_desktop() {
    local size=${1:-1024x768} manager=${2:-openbox} options=${3:-}
    local number_file=$WORK/display.$RANDOM
    # -noreset: without a window manager the program can be the server's
    # only client, and a server that resets when its last client leaves
    # refuses the next program that connects while it does.
    # shellcheck disable=SC2086
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset $options 3>"$number_file" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until 10 test -s "$number_file" || fail "no X server could be started: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
    wait_until 10 xdpyinfo_ok || fail "the X server on $DISPLAY does not answer"
    SCREEN_SIZE=$size
    [ "$manager" = bare ] && return 0
    # openbox announces itself on the root window before it listens for
    # map requests, and a window mapped in between is never shown; its
    # start-up command runs only once it is fully running.
    local ready=$WORK/openbox.ready.$RANDOM
    openbox --sm-disable --startup "touch $ready" >"$WORK/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    wait_until 10 test -e "$ready" || fail "openbox did not take the display: $(cat "$WORK/openbox.log")"
    SCREEN_SIZE=$size
}

xdpyinfo_ok() { xdpyinfo >/dev/null 2>&1; }

stop_desktop() {
    stop_pid "$OPENBOX_PID"
    OPENBOX_PID=
    stop_pid "$XVFB_PID"
    XVFB_PID=
}

# ------------------------------------------------------------ private desktop

# A HOME and XDG folders of our own, with record.sh as the handler of
# videos, web and mail links. RECORD_FILE collects what it is given.
setup_private_desktop() {
    export HOME=$WORK/home
    export XDG_DATA_HOME=$HOME/.local/share
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_RUNTIME_DIR=$WORK/runtime
    export XDG_CURRENT_DESKTOP=X-Generic
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    export RECORD_FILE=$WORK/record.txt
    unset DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER
    mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    : >"$RECORD_FILE"
    # xdg-open takes the Exec line's first word as it stands, quotes and
    # all: the handler goes where the path holds no blank.
    mkdir -p "$WORK/bin"
    cp "$DESKTOP_TESTS_DIR/record.sh" "$WORK/bin/record.sh"
    chmod +x "$WORK/bin/record.sh"
    local types="video/x-msvideo;video/vnd.avi;video/avi;x-scheme-handler/mailto;x-scheme-handler/http;x-scheme-handler/https;"
    cat >"$XDG_DATA_HOME/applications/record.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Recorder
Exec=$WORK/bin/record.sh %u
MimeType=$types
NoDisplay=true
EOF
    {
        echo "[Default Applications]"
        local type
        for type in ${types//;/ }; do echo "$type=record.desktop"; done
    } >"$XDG_CONFIG_HOME/mimeapps.list"
}

# ------------------------------------------------------------ program folder

# The smallest AVI that content sniffing takes for a video: a RIFF "AVI "
# file whose first chunk is a LIST.
write_avi() {
    printf 'RIFF\x2c\x00\x00\x00AVI LIST\x20\x00\x00\x00hdrlavih\x14\x00\x00\x00' >"$1"
    head -c 20 /dev/zero >>"$1"
}

# Copies the executable into a new folder named $1 under $WORK and prints
# the folder. The program finds its videos beside the executable.
make_program_folder() {
    local folder=$WORK/$1
    mkdir -p "$folder"
    cp "${2:-$PROGRAM}" "$folder/zudodi-cad-demo"
    printf '%s\n' "$folder"
}

# Starts the program from $1 (a folder made by make_program_folder) with
# the working folder $WORK, so the handler's folder shows where the program
# sent it. Extra arguments go to the program; PROGRAM_PATH, when set, is the
# PATH the program gets. Sets APP_PID and APP_STDERR.
start_program() {
    local folder=$1
    shift
    APP_STDERR=$WORK/stderr.$RANDOM
    (cd "$WORK" && PATH=${PROGRAM_PATH:-$PATH} exec "$folder/zudodi-cad-demo" "$@" 2>"$APP_STDERR") &
    APP_PID=$!
}

# Starts the program from folder $1 and waits until its window is painted
# (the exit glyph's red: mapped is not painted), with the pointer parked
# outside every hotspot. Sets MAIN.
start_painted() {
    start_program "$1"
    wait_painted
}

# Waits until the program's window is painted, with the pointer parked
# outside every hotspot. Sets MAIN.
wait_painted() {
    wait_window "$MAIN_TITLE"
    MAIN=$WINDOW
    xdotool mousemove 5 5
    wait_until 10 pixel_is "$MAIN" 729 543 "206,22,30" 12 || fail "the window is not painted"
}

# Waits up to $1 seconds for APP_PID to end and sets EXIT_STATUS; fails the
# test when it keeps running. (Not in a command substitution: only this
# shell can collect its child's status.)
wait_program_exit() {
    local timeout=$1
    wait_until "$timeout" process_ended "$APP_PID" || fail "the program is still running after ${timeout}s"
    EXIT_STATUS=0
    wait "$APP_PID" || EXIT_STATUS=$?
    APP_PID=
}

process_ended() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
    [[ $state == Z* ]]
}

program_running() { ! process_ended "$APP_PID"; }

# ------------------------------------------------------------ waiting

# Runs the command every 50 ms until it succeeds or $1 seconds pass.
wait_until() {
    local timeout=$1
    shift
    local deadline=$((SECONDS + timeout))
    while :; do
        "$@" && return 0
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Visible windows of APP_PID whose name is exactly $1. The names are
# compared as text: xdotool's --name is a regular expression, which does
# not take the accented title in every locale.
program_windows() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
    done
    return 0
}

window_shown() { [ -n "$(program_windows "$1")" ]; }

# Waits for a visible window of the program named $1 and sets WINDOW to its
# id. With $2 the id must differ from it (a second window of the same name).
# The first window of a fresh X server may take a while on a busy machine.
wait_window() {
    local name=$1 other=${2:-}
    local deadline=$((SECONDS + 30)) id
    while [ $SECONDS -lt $deadline ]; do
        for id in $(program_windows "$name"); do
            [ "$id" != "$other" ] && { WINDOW=$id; return 0; }
        done
        sleep 0.05
    done
    fail "no window named '$name' appeared"
}

# What the program did, for a failure that waited on it in vain.
program_report() {
    if [ -n "$APP_PID" ] && process_ended "$APP_PID"; then
        local status=0
        wait "$APP_PID" || status=$?
        note "the program had ended with status $status"
    elif [ -n "$APP_PID" ]; then
        note "the program is running; its windows:"
        xdotool search --pid "$APP_PID" 2>/dev/null | while read -r id; do
            note "  $id '$(xdotool getwindowname "$id" 2>/dev/null)' $(xwininfo -id "$id" 2>/dev/null | grep -o 'Map State: .*')"
        done
        note "its children: $(ps --ppid "$APP_PID" -o pid=,stat=,etime=,args= 2>/dev/null | tr '\n' ';')"
    fi
    [ -s "${APP_STDERR:-/dev/null}" ] && { note "its standard error:"; sed 's/^/    /' "$APP_STDERR"; }
    return 0
}

wait_window_gone() {
    wait_until 10 window_not_present "$1" || fail "window $1 is still shown"
}

window_not_present() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }

# Every start goes through xdg-open, a shell script of many processes: on a
# busy machine a start can take seconds, so the deadlines are generous.
wait_record_lines() {
    wait_until "${2:-30}" record_has_lines "$1" || {
        note "record file:"; sed 's/^/    /' "$RECORD_FILE"
        fail "the handler did not write $1 lines"
    }
}

record_has_lines() { [ "$(wc -l <"$RECORD_FILE")" -ge "$1" ]; }

# Waits for one start of the handler and checks that it got the single
# argument $1 and ran in folder $2; $3 names the case.
expect_recorded() {
    wait_record_lines 2
    local got cwd
    got=$(sed -n 1p "$RECORD_FILE") cwd=$(sed -n 2p "$RECORD_FILE")
    note "$3 -> '${got:0:100}', cwd of ${#cwd} bytes"
    [ "$got" = "$1" ] || fail "$3: the handler got '$got', expected '$1'"
    [ "$cwd" = "cwd=$2" ] || fail "$3: the handler ran in '${cwd#cwd=}', expected '$2'"
}

# ------------------------------------------------------------ geometry

# Client area origin and size of window $1: "x y w h".
client_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# _NET_FRAME_EXTENTS of window $1: "left right top bottom".
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','
}

# The outer frame's top-left corner: "x y".
frame_origin() {
    local x y w h left right top bottom
    read -r x y w h < <(client_geometry "$1")
    read -r left right top bottom < <(frame_extents "$1")
    echo "$((x - ${left:-0})) $((y - ${top:-0}))"
}

# Window $1's outer frame (client area and the window manager's extents)
# must be centred on the screen within 1 px: the halves of the spare room,
# truncated, never left of or above the screen's corner. Sets FRAME_ORIGIN.
expect_frame_centred() {
    local x y w h left right top bottom
    read -r x y w h < <(client_geometry "$1")
    read -r left right top bottom < <(frame_extents "$1")
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    local sw=${SCREEN_SIZE%x*} sh=${SCREEN_SIZE#*x}
    local ex=$(( (sw - w - left - right) / 2 )) ey=$(( (sh - h - top - bottom) / 2 ))
    ((ex >= 0)) || ex=0
    ((ey >= 0)) || ey=0
    local fx=$((x - left)) fy=$((y - top))
    FRAME_ORIGIN="$fx $fy"
    note "frame at $fx,$fy, $((w + left + right))x$((h + top + bottom)) (extents $left $right $top $bottom); centred: $ex,$ey"
    local dx=$((fx - ex)) dy=$((fy - ey))
    [ ${dx#-} -le 1 ] && [ ${dy#-} -le 1 ] || fail "window $1's frame is at $fx,$fy, not centred at $ex,$ey"
}

# Sets CX CY to the screen point of client point $2,$3 of window $1.
to_screen() {
    local x y w h
    read -r x y w h < <(client_geometry "$1")
    [ -n "$x" ] || { echo "window $1 is gone" >&2; return 1; }
    CX=$((x + $2)) CY=$((y + $3))
}

# ------------------------------------------------------------ input (XTEST)

# A single click at client point $2,$3 of window $1. Clicks closer than
# half a second make a double click, so each one waits 0.6 s afterwards.
click_at() {
    to_screen "$1" "$2" "$3" || fail "cannot click in window $1"
    xdotool mousemove "$CX" "$CY" sleep 0.1 click 1 sleep 0.6
}

move_to() {
    to_screen "$1" "$2" "$3" || fail "cannot point into window $1"
    xdotool mousemove "$CX" "$CY"
}

# ------------------------------------------------------------ pixels

# Screenshot of the whole screen into $1.
screenshot() { import -window root "$1"; }

# "r,g,b" of pixel $2,$3 in the picture file $1.
image_pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:
}

# "r,g,b" on screen now at client point $2,$3 of window $1.
client_pixel() {
    to_screen "$1" "$2" "$3" || return 1
    local shot=$WORK/pixel.png
    import -window root -crop "1x1+$CX+$CY" +repage "$shot"
    image_pixel "$shot" 0 0
}

# True when colours $1 and $2 ("r,g,b") differ by at most $3 per channel.
colour_near() {
    local IFS=,
    local -a a=($1) b=($2)
    local i d
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ ${d#-} -le "$3" ] || return 1
    done
}

pixel_is() { colour_near "$(client_pixel "$1" "$2" "$3")" "$4" "${5:-0}"; }

# Waits until client point $2,$3 of window $1 shows colour $4 (tolerance $5).
wait_pixel() {
    local window=$1 x=$2 y=$3 colour=$4 tolerance=${5:-0}
    wait_until 10 pixel_is "$window" "$x" "$y" "$colour" "$tolerance" ||
        fail "client $x,$y shows $(client_pixel "$window" "$x" "$y"), expected $colour"
}

# Saves the window's client area (from a full screenshot) as shots/$2.png.
save_shot() {
    local x y w h
    read -r x y w h < <(client_geometry "$1")
    import -window root -crop "${w}x${h}+$x+$y" +repage "$SHOTS_DIR/$2.png"
}

# Saves the screen rectangle around the window's frame as shots/$2.png.
save_frame_shot() {
    local x y w h fx fy left right top bottom
    read -r x y w h < <(client_geometry "$1")
    read -r left right top bottom < <(frame_extents "$1")
    fx=$((x - left)) fy=$((y - top))
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$fx+$fy" +repage \
        "$SHOTS_DIR/$2.png"
}

setup_private_desktop

# ------------------------------------------------------------ faults and security

# Centre of video row $1 (0-based; Top = 48 + 38 * row, Height 33).
video_row_y() { echo $((48 + 38 * $1 + 16)); }

# Pixels in client rectangle $2x$3+$4+$5 of window $1 darker than $6 in
# every channel.
dark_pixels() {
    local x y w h
    read -r x y w h < <(client_geometry "$1")
    import -window root -crop "${2}x${3}+$((x + $4))+$((y + $5))" +repage -depth 8 txt:- |
        awk -v t="$6" -F'[,: ()]+' 'NR > 1 && $3 < t && $4 < t && $5 < t { n++ } END { print n + 0 }'
}
