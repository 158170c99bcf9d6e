# The video column and the shell: the pattern-making column, a present video,
# a missing one, an 8.3 alias, the web and mail links, awkward program
# folders, many opens, and no opener on PATH.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BACKGROUND=$SOURCE_DIR/resources/background.jpg
FACE=212,208,200

# Pattern-making rows (Top = 48 + 38 * row, Left 5, 200 x 33).
row_y() { echo $((48 + 38 * $1 + 16)); }
ROW_PRESENT=0    # "Criando uma camiseta.avi"
ROW_MISSING=1    # "Criando uma Calça.avi": not in the folder
ROW_ALIAS=6      # "MEDIND~1.avi": only "Medindo Moldes.avi" is there

# A folder with some of the pattern-making videos, named as on disk.
fill_folder() {
    write_avi "$1/Criando uma camiseta.avi"
    write_avi "$1/Medindo Moldes.avi"
    write_avi "$1/Adicionando Pique e Bainha.avi"
}

show_pattern_making() {
    click_at "$MAIN" 360 300
    wait_pixel "$MAIN" 100 440 "$FACE" 2
}

# Clicks a row and checks that the handler got exactly "$2" and the folder.
expect_open() {
    local y=$1 expected=$2 folder=$3 what=$4
    : >"$RECORD_FILE"
    click_at "$MAIN" 100 "$y"
    wait_record_lines 2
    local got cwd
    got=$(sed -n 1p "$RECORD_FILE")
    cwd=$(sed -n 2p "$RECORD_FILE")
    note "$what -> '$got', $cwd ($(wc -l <"$RECORD_FILE") lines)"
    [ "$got" = "$expected" ] || fail "$what: the handler got '$got', expected '$expected'"
    [ "$cwd" = "cwd=$folder" ] || fail "$what: the handler ran in '${cwd#cwd=}', expected '$folder'"
    [ "$(wc -l <"$RECORD_FILE")" = 2 ] || fail "$what: more than one argument or more than one start"
}

# ---------------------------------------------------------------- column

FOLDER=$(make_program_folder "Vídeos de demonstração")
fill_folder "$FOLDER"
start_desktop 1024x768
start_painted "$FOLDER"
show_pattern_making
for point in "100 60 $FACE" "100 440 $FACE" "100 470 $(image_pixel "$BACKGROUND" 100 470)"; do
    read -r x y colour <<<"$point"
    seen=$(client_pixel "$MAIN" "$x" "$y")
    note "column client $x,$y: $seen (expected $colour)"
    colour_near "$seen" "$colour" 12 || fail "client $x,$y of the column is $seen"
done
save_shot "$MAIN" column
passed "pattern making shows eleven buttons, the picture below them"

# ---------------------------------------------------------------- videos

expect_open "$(row_y $ROW_PRESENT)" "$FOLDER/Criando uma camiseta.avi" "$FOLDER" "present video"
expect_open "$(row_y $ROW_ALIAS)" "$FOLDER/Medindo Moldes.avi" "$FOLDER" "alias MEDIND~1.avi"
passed "videos reach the handler as one full path, started in the program folder"

: >"$RECORD_FILE"
click_at "$MAIN" 100 "$(row_y $ROW_MISSING)"
wait_window "$MAIN_TITLE" "$MAIN"
BOX=$WINDOW
read -r bx by bw bh < <(client_geometry "$BOX")
note "message box ${bw}x$bh at $bx,$by, name '$(xdotool getwindowname "$BOX")'"
save_frame_shot "$BOX" message-box
expect_frame_centred "$BOX"
click_at "$BOX" $((bw / 2)) $((bh - 20))
wait_window_gone "$BOX"
[ ! -s "$RECORD_FILE" ] || fail "the missing video reached the handler"
expect_open "$(row_y $ROW_PRESENT)" "$FOLDER/Criando uma camiseta.avi" "$FOLDER" "after the box"
passed "a missing video shows a box, closed by OK; the program takes clicks after it"

click_at "$MAIN" 100 "$(row_y $ROW_MISSING)"
wait_window "$MAIN_TITLE" "$MAIN"
xdotool key Return
wait_window_gone "$WINDOW"
passed "the box closes with Return"

# ---------------------------------------------------------------- links

: >"$RECORD_FILE"
expect_link() {
    : >"$RECORD_FILE"
    click_at "$MAIN" "$1" "$2"
    wait_record_lines 2
    local got=$(sed -n 1p "$RECORD_FILE") cwd=$(sed -n 2p "$RECORD_FILE")
    note "client $1,$2 -> '$got', $cwd"
    [ "$got" = "$3" ] || fail "the handler got '$got', expected '$3'"
    [ "$cwd" = "cwd=$FOLDER" ] || fail "the handler ran in '${cwd#cwd=}'"
}
expect_link 720 60 "http://www.zudodi.com.br"
expect_link 700 128 "mailto:sac@zudodi.com.br"
passed "the web site and the mail address reach the handler"

# ---------------------------------------------------------------- many opens

: >"$RECORD_FILE"
to_screen "$MAIN" 100 "$(row_y $ROW_PRESENT)"
xdotool mousemove "$CX" "$CY" sleep 0.1 click --repeat 20 --delay 120 1
wait_record_lines 40 90
sleep 1
zombies=$(ps --ppid "$APP_PID" -o stat= | grep -c '^Z' || true)
children=$(ps --ppid "$APP_PID" -o pid=,stat=,comm= | tr '\n' ';')
note "20 quick clicks: $(grep -c '^cwd=' "$RECORD_FILE") starts; children of the program: ${children:-none}"
[ "$(grep -c '^cwd=' "$RECORD_FILE")" = 20 ] || fail "20 clicks did not start the handler 20 times"
[ "$zombies" = 0 ] || fail "$zombies zombie children left"
kill -TERM "$APP_PID"
wait_program_exit 10
passed "twenty opens leave no zombie"

# ---------------------------------------------------------------- awkward folder

cd "$WORK"
QUOTED=$(make_program_folder "it's \"quoted\" \$(touch CANARY) ç")
fill_folder "$QUOTED"
start_painted "$QUOTED"
show_pattern_making
expect_open "$(row_y $ROW_PRESENT)" "$QUOTED/Criando uma camiseta.avi" "$QUOTED" "quoted folder"
sleep 0.5
canaries=$(find "$WORK" "$HOME" /tmp -maxdepth 3 -name CANARY 2>/dev/null | tr '\n' ' ')
[ -z "$canaries" ] || fail "CANARY was created: $canaries"
kill -TERM "$APP_PID"
wait_program_exit 10
passed "a folder with quotes and \$(...) works; no canary"

# ---------------------------------------------------------------- no opener

EMPTY_BIN=$WORK/empty-bin
mkdir -p "$EMPTY_BIN"
PROGRAM_PATH=$EMPTY_BIN start_painted "$FOLDER"
windows_before=$(xdotool search --onlyvisible --pid "$APP_PID" | sort | tr '\n' ' ')
show_pattern_making
: >"$RECORD_FILE"
click_at "$MAIN" 100 "$(row_y $ROW_PRESENT)"
click_at "$MAIN" 720 60
sleep 1
windows_after=$(xdotool search --onlyvisible --pid "$APP_PID" | sort | tr '\n' ' ')
note "without xdg-open: windows before '$windows_before', after '$windows_after'; stderr $(wc -c <"$APP_STDERR") bytes"
program_running || fail "the program ended"
[ "$windows_before" = "$windows_after" ] || fail "a window appeared"
[ ! -s "$APP_STDERR" ] || fail "stderr: $(cat "$APP_STDERR")"
[ ! -s "$RECORD_FILE" ] || fail "something was opened"
passed "with no xdg-open on PATH a click leaves the program running and silent"
