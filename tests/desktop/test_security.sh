# No name, path or target reaches a shell, and the program's own code
# writes no file: the program is watched by strace through a session of
# clicks, and everything it created, renamed, removed or opened for writing
# must be explained.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200

show_column() {
    click_at "$MAIN" "$1" "$2"
    wait_until 10 pixel_is "$MAIN" 20 "$(video_row_y 0)" "$FACE" 2 || { save_shot "$MAIN" security-column; fail "no column after the click at $1,$2"; }
}

# Clicks a row and checks that the handler got exactly "$2", as one
# argument, started in the program folder $3.
expect_open() {
    local y=$1 expected=$2 folder=$3
    : >"$RECORD_FILE"
    click_at "$MAIN" 100 "$y"
    wait_record_lines 2
    note "handler got: $(sed -n 1p "$RECORD_FILE" | cat -A | head -c 300)"
    [ "$(sed -n 1p "$RECORD_FILE")" = "$expected" ] || fail "the handler did not get '$expected'"
    [ "$(sed -n 2p "$RECORD_FILE")" = "cwd=$folder" ] || fail "the handler ran in $(sed -n 2p "$RECORD_FILE")"
    [ "$(wc -l <"$RECORD_FILE")" = 2 ] || fail "more than one argument or more than one start"
}

# Reads an strace -f -y log and lists what the program's own code did to
# files: opened for writing, created, renamed, removed, made a folder, or
# wrote to a regular file. A process is the program's own from its start
# (the first pid, or a fork or thread of one of its own) until it execs
# another program: the launcher's child runs our code up to its exec of
# xdg-open, and what xdg-open and the handler do after that is the
# desktop's. Prints the list; fails on what the allow-list does not explain.
own_file_writes() {
    /usr/bin/python3 - "$1" <<'PYTHON'
import re, sys

# Each entry: (system call, path pattern, why it is allowed).
ALLOWED = [
    # The launcher's child, before its exec of xdg-open, replaces its
    # standard streams with /dev/null so that the opener neither writes
    # into our terminal nor reads from it.
    ("openat", r"/dev/null", "launcher child: standard streams to /dev/null"),
    # fontconfig, inside our process, refreshes the per-user font cache
    # when the system's cache is out of date (a font installed without
    # fc-cache); the program asks for no such thing, and the files are
    # fontconfig's own, under the private HOME.
    ("*", r".*/\.cache/fontconfig(/.*)?", "fontconfig's per-user cache"),
    # Writing to the terminal, a pipe or a socket (the X connection) is not
    # writing a file: only writes to regular files are listed.
]

lines = open(sys.argv[1], errors="replace").read().splitlines()
line_re = re.compile(r"^(\d+) +(.*)$")
first = None
parent, born, execd = {}, {}, {}
execs, seen = {}, {}
for i, raw in enumerate(lines):
    m = line_re.match(raw)
    if not m:
        continue
    pid, rest = int(m.group(1)), m.group(2)
    first = pid if first is None else first
    seen.setdefault(pid, i)
    name = re.match(r"(?:<\.\.\. )?(\w+)", rest)
    if not name:  # signals and exits
        continue
    call = name.group(1)
    result = re.search(r"\) += (-?\d+)", rest)
    if call in ("clone", "clone3", "fork", "vfork") and result and int(result.group(1)) > 0:
        child = int(result.group(1))
        # A child's first lines can come before its parent's return.
        parent[child], born[child] = pid, min(i, seen.get(child, i))
    if call == "execve" and re.search(r"\) += 0$", rest):
        execs[pid] = execs.get(pid, 0) + 1
        # The first pid's own exec is strace starting the program.
        if not (pid == first and execs[pid] == 1):
            execd.setdefault(pid, i)

def own(pid, i):
    if pid in execd and i >= execd[pid]:
        return False
    if pid == first:
        return True
    if pid not in parent:
        return False
    return own(parent[pid], born[pid])

WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC")
CHANGES = {"creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2", "unlink",
           "unlinkat", "rmdir", "link", "linkat", "symlink", "symlinkat", "truncate", "mknod",
           "mknodat"}
found, failed_attempts, unexplained = [], [], []
for i, raw in enumerate(lines):
    m = line_re.match(raw)
    if not m or "resumed>" in raw:
        continue
    pid, rest = int(m.group(1)), m.group(2)
    call = re.match(r"(\w+)", rest).group(1) if re.match(r"\w+", rest) else ""
    if not own(pid, i):
        continue
    path = re.search(r'"((?:[^"\\]|\\.)*)"', rest)
    path = path.group(1) if path else "?"
    ok = not re.search(r"\) += -1 ", rest)
    entry = None
    if call in ("open", "openat", "openat2") and WRITE_FLAGS.search(rest):
        entry = (call, path)
    elif call in CHANGES:
        entry = (call, path)
    elif call in ("write", "pwrite64", "writev"):
        target = re.match(r"\w+\(\d+<([^>]*)>", rest)
        target = target.group(1) if target else ""
        if target.startswith("/") and not target.startswith("/dev/"):
            entry = (call, target)
    if entry is None:
        continue
    if not ok:
        failed_attempts.append((pid, entry))
        continue
    why = next((w for c, p, w in ALLOWED if c in ("*", entry[0]) and re.fullmatch(p, entry[1])), None)
    found.append((pid, entry, why))
    if why is None:
        unexplained.append((pid, entry))

print(f"  program pid {first}; own processes and threads: "
      f"{sorted(p for p in set(parent) | {first} if own(p, born.get(p, 0)))}")
print("  files the program's own code wrote, created or changed:")
for pid, (call, path), why in found:
    print(f"    {pid} {call} {path}  -- {why or 'NOT EXPLAINED'}")
if not found:
    print("    (none)")
for pid, (call, path) in failed_attempts:
    print(f"    (failed attempt) {pid} {call} {path}")
sys.exit(1 if unexplained else 0)
PYTHON
}

# ---------------------------------------------------------------- shell characters

# Every character a shell would act on, in the folder and in a video name.
# The row "Medindo Moldes" asks for MEDIND~1.avi, which finds the file
# through its alias.
cd "$WORK"
HOSTILE=$(make_program_folder "a \"b\" 'c' \$(touch CANARY1) ; touch CANARY2 & \\\`touch CANARY4\`")
MEDINDO="Medindo \$(touch CANARY3).avi"
write_avi "$HOSTILE/$MEDINDO"
write_avi "$HOSTILE/Custos.avi"
note "program folder: $HOSTILE"

start_desktop 1024x768
start_painted "$HOSTILE"
show_column 360 300                                       # pattern making
expect_open "$(video_row_y 6)" "$HOSTILE/$MEDINDO" "$HOSTILE"
show_column 500 500                                       # costing
expect_open "$(video_row_y 0)" "$HOSTILE/Custos.avi" "$HOSTILE"
kill -TERM "$APP_PID"
wait_program_exit 10
sleep 0.5
canaries=$(find "$WORK" /tmp "$BUILD_DIR" "$PWD" "$HOME" -xdev -name 'CANARY*' 2>/dev/null | sort -u | tr '\n' ' ')
[ -z "$canaries" ] || fail "a shell ran a name: $canaries"
passed "hostile folder and video names reach the handler whole; no CANARY anywhere"

# ---------------------------------------------------------------- file writes

# A digest of window $1's client area as it is on screen now.
client_hash() {
    local x y w h
    read -r x y w h < <(client_geometry "$1")
    import -window root -crop "${w}x${h}+$x+$y" +repage rgb:- | md5sum
}
client_changed() { [ "$(client_hash "$1")" != "$2" ]; }
window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
traced_program_started() { [ -n "$(ps --ppid "$STRACE_PID" -o pid= 2>/dev/null)" ]; }

FOLDER=$(make_program_folder traced)
write_avi "$FOLDER/Criando uma camiseta.avi"              # row 1 ("Criando uma Calça") is missing
export HOME=$WORK/traced-home
mkdir -p "$HOME"
TRACE=$WORK/strace.log
(cd "$WORK" && exec strace -f -qq -y -e trace=%file,write,%process -o "$TRACE" \
    "$FOLDER/zudodi-cad-demo" 2>"$WORK/traced.stderr") &
STRACE_PID=$!
wait_until 20 traced_program_started || fail "strace did not start the program"
APP_PID=$(ps --ppid "$STRACE_PID" -o pid= | tr -d ' ')
wait_window "$MAIN_TITLE"
MAIN=$WINDOW
xdotool mousemove 5 5
wait_until 20 pixel_is "$MAIN" 729 543 "206,22,30" 12 || fail "the traced window is not painted"

show_column 360 300
: >"$RECORD_FILE"
click_at "$MAIN" 100 "$(video_row_y 0)"                   # present video
# The opener runs traced too, which is slow on a busy machine.
wait_record_lines 2 40
click_at "$MAIN" 100 "$(video_row_y 1)"                   # missing video: its box
wait_window "$MAIN_TITLE" "$MAIN"
BOX=$WINDOW
xdotool key Return
wait_window_gone "$BOX"
click_at "$MAIN" 720 60                                   # web site
click_at "$MAIN" 700 128                                  # mail address
wait_record_lines 6 40
click_at "$MAIN" 570 320                                  # summary window
wait_window "$SUMMARY_TITLE"
SUMMARY=$WINDOW
wait_until 10 window_active "$SUMMARY" || fail "the summary is not active"
first_page=$(client_hash "$SUMMARY")
xdotool key ctrl+Tab
wait_until 10 client_changed "$SUMMARY" "$first_page" || fail "Ctrl+Tab did not switch the page"
xdotool key alt+F4
wait_window_gone "$SUMMARY"
click_at "$MAIN" 729 553                                  # exit
APP_PID=$STRACE_PID
wait_program_exit 20
[ "$EXIT_STATUS" = 0 ] || fail "the traced session ended with $EXIT_STATUS: $(cat "$WORK/traced.stderr")"
note "traced session: $(wc -l <"$TRACE") trace lines, $(grep -c '^cwd=' "$RECORD_FILE") opens recorded"

own_file_writes "$TRACE" || fail "the program's own code wrote files it should not"
passed "the program's own code writes only what the allow-list explains"
