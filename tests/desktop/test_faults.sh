# Faults around the program: an opener that fails or hangs, the display
# going away, SIGTERM during a modal window, and fontconfig without the
# wanted families or without any font.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200
BACKGROUND=$SOURCE_DIR/resources/background.jpg
FOLDER=$(make_program_folder program)
write_avi "$FOLDER/Criando uma camiseta.avi"   # pattern-making row 0; row 1 is missing

show_pattern_making() {
    click_at "$MAIN" 360 300
    wait_pixel "$MAIN" 100 440 "$FACE" 2
}

# ---------------------------------------------------------------- openers

# A fake xdg-open first on PATH, writing its pid to $WORK/<kind>.pids:
# "fail" exits 1 at once, "hang" sleeps for ten minutes.
HANG_PIDS=$WORK/hang.pids
make_opener() {
    local bin=$WORK/opener-$1
    mkdir -p "$bin"
    printf '#!/bin/sh\necho $$ >>"%s"\n' "$WORK/$1.pids" >"$bin/xdg-open"
    case $1 in
        fail) echo 'exit 1' >>"$bin/xdg-open" ;;
        hang) echo 'exec sleep 600' >>"$bin/xdg-open" ;;
    esac
    chmod +x "$bin/xdg-open"
    echo "$bin"
}

opener_started_twice() { [ "$(cat "$WORK/$1.pids" 2>/dev/null | wc -l)" -ge 2 ]; }

kill_hanging_openers() {
    local pid
    [ -f "$HANG_PIDS" ] || return 0
    for pid in $(cat "$HANG_PIDS"); do kill "$pid" 2>/dev/null; done
    return 0
}
trap 'kill_hanging_openers; cleanup' EXIT

# The column after a grading click: three rows, the background where the
# fourth pattern-making row was.
expect_grading_column() {
    local below
    below=$(image_pixel "$BACKGROUND" 100 "$(video_row_y 3)")
    click_at "$MAIN" 500 150
    wait_until 5 pixel_is "$MAIN" 100 "$(video_row_y 3)" "$below" 12 ||
        fail "$1: the grading column is not shown within 5 s of the click"
    pixel_is "$MAIN" 100 "$(video_row_y 2)" "$FACE" 2 || fail "$1: grading row 3 is not shown"
}

start_desktop 1024x768
for kind in fail hang; do
    PROGRAM_PATH=$(make_opener $kind):$PATH start_painted "$FOLDER"
    show_pattern_making
    click_at "$MAIN" 100 "$(video_row_y 0)"
    click_at "$MAIN" 720 60
    expect_grading_column "$kind opener"
    program_running || fail "$kind opener: the program ended"
    [ ! -s "$APP_STDERR" ] || fail "$kind opener: stderr: $(cat "$APP_STDERR")"
    wait_until 5 opener_started_twice $kind || fail "the $kind opener did not start twice"
    if [ $kind = hang ]; then
        for pid in $(cat "$HANG_PIDS"); do
            parent=$(ps -o ppid= -p "$pid" | tr -d ' ')
            note "hanging opener $pid: parent $parent, session $(ps -o sid= -p "$pid" | tr -d ' ')"
            kill -0 "$pid" 2>/dev/null || fail "the hanging opener $pid is not running"
            [ "$parent" != "$APP_PID" ] || fail "the hanging opener is the program's own child"
        done
    fi
    kill -TERM "$APP_PID"
    wait_program_exit 10
    [ "$EXIT_STATUS" = 0 ] || fail "$kind opener: exit status $EXIT_STATUS"
    passed "$kind opener: the program goes on, silent; a module click right after shows its column"
done
kill_hanging_openers

# ---------------------------------------------------------------- display gone

start_painted "$FOLDER"
show_pattern_making
kill -KILL "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=
wait_program_exit 5
stop_pid "$OPENBOX_PID"
OPENBOX_PID=
note "display gone: exit status $EXIT_STATUS, stderr: $(cat "$APP_STDERR")"
[ "$EXIT_STATUS" -lt 128 ] || fail "the program died of signal $((EXIT_STATUS - 128))"
[ -s "$APP_STDERR" ] || fail "nothing on stderr"
grep -q '^Fatal failure' "$APP_STDERR" && fail "the crash reporter caught a fatal failure"
cores=$(find "$WORK" "$FOLDER" -maxdepth 1 -name 'core*' | tr '\n' ' ')
[ -z "$cores" ] || fail "core files: $cores"
passed "the display going away ends the program with status $EXIT_STATUS and a message"

# ---------------------------------------------------------------- SIGTERM in a modal showing

start_desktop 1024x768
terminate_during() {
    local what=$1 x=$2 y=$3 title=$4
    start_painted "$FOLDER"
    [ "$what" = "missing-video box" ] && show_pattern_making
    click_at "$MAIN" "$x" "$y"
    wait_window "$title" "$MAIN"
    kill -TERM "$APP_PID"
    wait_program_exit 10
    note "SIGTERM during the $what: exit status $EXIT_STATUS"
    [ "$EXIT_STATUS" = 0 ] || fail "SIGTERM during the $what: exit status $EXIT_STATUS"
    passed "SIGTERM during the $what ends the program with 0"
}
terminate_during "summary window" 570 320 "$SUMMARY_TITLE"
terminate_during "missing-video box" 100 "$(video_row_y 1)" "$MAIN_TITLE"

# ---------------------------------------------------------------- fonts

# A fonts.conf whose only font folder is $1, with its cache in the temp
# folder.
write_fonts_conf() {
    local conf=$WORK/fonts-$2.conf
    mkdir -p "$1" "$WORK/fontcache-$2"
    cat >"$conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$1</dir>
  <cachedir>$WORK/fontcache-$2</cachedir>
</fontconfig>
EOF
    echo "$conf"
}

DEJAVU=$WORK/fonts-dejavu
mkdir -p "$DEJAVU"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$DEJAVU/"
FONTCONFIG_FILE=$(write_fonts_conf "$DEJAVU" dejavu) start_painted "$FOLDER"
show_pattern_making
# Row 0's caption, drawn in the button's text colour on its face.
dark=$(dark_pixels "$MAIN" 190 25 10 52 90)
note "DejaVu only: $dark dark pixels inside the first video button"
[ "$dark" -gt 20 ] || fail "no caption is drawn in the first video button"
save_shot "$MAIN" dejavu-only-column
click_at "$MAIN" 729 553
wait_program_exit 10
[ "$EXIT_STATUS" = 0 ] || fail "DejaVu only: exit status $EXIT_STATUS"
passed "with DejaVu Sans the only font the program paints, lists a column and ends with 0"

# No font at all: the label's font cannot be had when the window is built.
# Either the program reports that and ends with a failure status (its box
# may be unable to show text without a font), or it goes on; it must not
# die of a signal.
FONTCONFIG_FILE=$(write_fonts_conf "$WORK/fonts-none" none) start_program "$FOLDER"
if wait_until 15 process_ended "$APP_PID"; then
    outcome="ended by itself"
else
    windows=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)
    outcome="still running with $windows window(s); closed with Return, then SIGTERM"
    xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | head -1 |
        xargs -r xdotool windowactivate --sync 2>/dev/null
    xdotool key Return
    wait_until 5 process_ended "$APP_PID" || kill -TERM "$APP_PID"
fi
wait_program_exit 10
note "no fonts: $outcome, exit status $EXIT_STATUS, stderr '$(cat "$APP_STDERR")'"
[ "$EXIT_STATUS" -lt 128 ] || fail "no fonts: the program died of signal $((EXIT_STATUS - 128))"
grep -q '^Fatal failure' "$APP_STDERR" && fail "no fonts: a fatal failure was caught: $(cat "$APP_STDERR")"
[ "$EXIT_STATUS" = 0 ] || [ -s "$APP_STDERR" ] || fail "no fonts: status $EXIT_STATUS without a report"
passed "with no font at all the program does not crash ($outcome, status $EXIT_STATUS)"
