#!/bin/bash
# Program folders with long paths: the missing-file box shows the whole
# path, and videos open from folders whose paths pass PATH_MAX.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200
SCREEN_WIDTH=1024

# Enters folder $1 one name at a time: cd refuses a path of PATH_MAX bytes
# or more in one piece.
cd_deep() {
    local name
    cd / || return 1
    local IFS=/
    for name in $1; do
        [ -n "$name" ] && { cd -- "$name" || return 1; }
    done
}

# A folder under $WORK with nested names of 200 bytes until its path is
# $1 bytes long; prints it.
make_deep_folder() {
    local folder=$WORK/deep.$1 level=0 name
    while [ ${#folder} -lt "$1" ]; do
        name="pasta_$level"_
        local room=$(($1 - ${#folder} - 1))
        [ $room -gt 200 ] && room=200
        while [ ${#name} -lt $room ]; do name+=x; done
        folder+="/${name:0:$room}"
        level=$((level + 1))
    done
    mkdir -p "$folder" || fail "cannot make a folder of ${#folder} bytes"
    printf '%s\n' "$folder"
}

# Shows the column of the module at client $1,$2 and clicks its row $3.
click_video() {
    click_at "$MAIN" "$1" "$2"
    wait_pixel "$MAIN" 100 60 "$FACE" 2
    click_at "$MAIN" 100 "$(video_row_y "$3")"
}

# The box for a missing video: its frame lies within the screen, and it is
# at least $1 pixels wide. Saves its picture as $2 and closes it.
expect_box() {
    wait_window "$MAIN_TITLE" "$MAIN"
    local box=$WINDOW x y w h left right top bottom
    read -r x y w h < <(client_geometry "$box")
    read -r left right top bottom < <(frame_extents "$box")
    note "box: client ${w}x$h at $x,$y, frame $left $right $top $bottom"
    [ $((x - left)) -ge 0 ] && [ $((x + w + right)) -le $SCREEN_WIDTH ] ||
        fail "the box is not within the screen's width"
    [ "$w" -ge "$1" ] || fail "the box is ${w} wide, less than $1"
    save_frame_shot "$box" "$2"
    xdotool key Return
    wait_window_gone "$box"
}

start_desktop ${SCREEN_WIDTH}x768
# Past PATH_MAX the opener runs in the folder and gets the video's name
# relative to it. xdg-open's own type lookup makes every path absolute and
# fails on it; its fallback, mimeopen, hands a handler taking paths (%f)
# the name as given, but one taking URIs (%u) a file:// URI of the whole
# path, which no player can open. The recording handler takes paths here.
sed -i 's/ %u$/ %f/' "$XDG_DATA_HOME/applications/record.desktop"

# ---- a 140-character folder with no blank
name=pasta_de_demonstracao_01/pasta_de_demonstracao_02/pasta_de_demonstracao_03/pasta_de_demonstracao_04/pasta
while [ $((${#WORK} + 1 + ${#name})) -lt 140 ]; do name+=_; done
FOLDER=$(make_program_folder "$name")
note "program folder of ${#FOLDER} characters"
[ ${#FOLDER} = 140 ] || fail "the folder is ${#FOLDER} characters long"
start_painted "$FOLDER"
click_video 700 450 0  # "Plotando", missing
# Five eighths of the screen is all that the box took before.
expect_box $((SCREEN_WIDTH * 5 / 8 + 40)) long-folder-box
kill -TERM "$APP_PID"
wait_program_exit 10
passed "the box for a 140-character folder is wide enough for the whole path"

# ---- a program folder of 4,070 bytes: the video's path passes PATH_MAX
DEEP=$(make_deep_folder 4070)
cp "$PROGRAM" "$DEEP/zudodi-cad-demo"
(cd_deep "$DEEP" && write_avi "Graduando camiseta  ponto a ponto.avi")
start_painted "$DEEP"
: >"$RECORD_FILE"
click_video 500 150 1
expect_recorded "./Graduando camiseta  ponto a ponto.avi" "$DEEP" "4,070-byte folder"
kill -TERM "$APP_PID"
wait_program_exit 10
passed "a video whose path passes PATH_MAX opens, as a name in its folder"

# ---- an executable whose own path passes PATH_MAX: /proc cannot name it
DEEPER=$(make_deep_folder 4300)
(cd_deep "$DEEPER" && cp "$PROGRAM" zudodi-cad-demo && write_avi Plotando.avi)
APP_STDERR=$WORK/stderr.deeper
# bash would exec the program by its full path; env takes the name as it is.
(cd_deep "$DEEPER" && exec env ./zudodi-cad-demo 2>"$APP_STDERR") &
APP_PID=$!
wait_painted
: >"$RECORD_FILE"
click_video 700 450 0
expect_recorded "./Plotando.avi" "$DEEPER" "4,300-byte folder, started as ./zudodi-cad-demo"
click_video 500 150 0  # missing: the box holds a path of 4,300 bytes
expect_box $((SCREEN_WIDTH * 5 / 8 + 40)) deep-folder-box
kill -TERM "$APP_PID"
wait_program_exit 10
passed "an executable deeper than PATH_MAX finds its folder and opens its videos"
