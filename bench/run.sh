#!/usr/bin/env bash
# The program's benchmark: start-up to first frame, the summary window's
# click-to-paint, the hover repaint area, peak memory and idle CPU, each
# beside feh showing the same picture where there is a reference; and the
# resampler's time at other densities.
#
#   bench/run.sh [build dir]      (default: build/ of this checkout)
#
# Everything runs on a private Xvfb (1024x768x24) with openbox; nothing is
# installed. BENCH_RUNS (15) and BENCH_IDLE_RUNS (3) set the number of runs;
# BENCH_COUNT_RUNS (5) the runs that count the waits for the X server.
set -Eeuo pipefail
# Nothing stops the run without saying where.
trap 'log "bench: stopped at line $LINENO: $BASH_COMMAND"' ERR

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly ROOT=$(dirname "$HERE")
readonly RES=$ROOT/resources
readonly RUNS=${BENCH_RUNS:-15}
readonly IDLE_RUNS=${BENCH_IDLE_RUNS:-3}
readonly COUNT_RUNS=${BENCH_COUNT_RUNS:-5}
readonly IDLE_SECONDS=10

# The layout on a 1024x768 screen: the presentation window's client area is
# centred there, and the picture lies at its origin.
readonly SCREEN_W=1024 SCREEN_H=768 WIN_W=797 WIN_H=597
readonly WIN_X=$(( (SCREEN_W - WIN_W) / 2 )) WIN_Y=$(( (SCREEN_H - WIN_H) / 2 ))
# A background point inside the red pentagon (no hotspot edge, no label),
# and a point of the exit sign's red ring; the glyph's top-left is at client
# 689,513.
readonly BG_X=700 BG_Y=290
readonly GLYPH_X=40 GLYPH_Y=26 GLYPH_LEFT=689 GLYPH_TOP=513
# feh centres the 799-column picture in its 797-column window, so the
# picture's column x+1 shows at the window's column x.
readonly FEH_SHIFT_X=1
# The centre tile (SpeedButton6) and a point of summary picture 1 in its
# plain white margin below the text, so that a pixel or two of layout
# difference does not matter; the main window shows a pentagon behind it.
readonly TILE_X=570 TILE_Y=320
readonly R1_X=458 R1_Y=430
readonly TOLERANCE=16
# What the platform library links against (CMakeLists.txt's list).
readonly PLATFORM_PACKAGES="xcb xcb-shm xcb-randr xcb-cursor xkbcommon xkbcommon-x11 freetype2 fontconfig"

TMP=
DISPLAY_PID=
WM_PID=

log() { printf '%s\n' "$*" >&2; }
die() { log "bench: $*"; exit 1; }

# ------------------------------------------------------------ clean-up

process_alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ $state != Z ]]
}

# Ends one process we started: TERM, then KILL if it lingers (polled).
stop_process() {
    local pid=$1 i
    [[ -n $pid ]] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 300; i++)); do
        process_alive "$pid" || return 0
        sleep 0.01
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# The program or feh that framewatch left running, if it still runs (its
# pid file outlives it only when a run was cut short).
stop_measured_process() {
    local pid
    pid=$(cat "$TMP/child.pid" 2>/dev/null) || return 0
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qE 'zudodi-cad-demo|feh' &&
        stop_process "$pid"
    return 0
}

cleanup() {
    [[ -n $TMP ]] && stop_measured_process
    stop_process "$WM_PID"
    stop_process "$DISPLAY_PID"
    [[ -n $TMP ]] && rm -rf "$TMP"
}

# ------------------------------------------------------------ set-up

check_tools() {
    local missing=() tool
    for tool in Xvfb openbox feh convert xdotool xwininfo xprop xdpyinfo cc c++ pkg-config awk; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) ||
        die "missing: ${missing[*]} (apt-get install xvfb openbox feh imagemagick xdotool x11-utils gcc g++ pkg-config)"
}

check_build() {
    local f
    for f in zudodi-cad-demo libprogram.a libplatform.a; do
        [[ -e $BUILD/$f ]] || die "$BUILD/$f is missing: build the program first"
    done
    compgen -G "$BUILD/CMakeFiles/main_form_resource.dir/resources/*.o" >/dev/null ||
        die "the resource objects are missing under $BUILD/CMakeFiles"
}

build_framewatch() {
    cc -O2 -std=c11 -o "$TMP/framewatch" "$HERE/framewatch.c" -lXtst -lX11 2>"$TMP/cc.log" ||
        die "cannot build framewatch (needs libx11-dev and libxtst-dev): $(head -3 "$TMP/cc.log")"
}

build_roundtrips() {
    cc -O2 -shared -fPIC -o "$TMP/roundtrips.so" "$HERE/roundtrips.c" -ldl 2>"$TMP/cc.log" ||
        die "cannot build roundtrips.so (needs libxcb1-dev and libxcb-shm0-dev): $(head -3 "$TMP/cc.log")"
}

# Links a benchmark of the platform (bench/<name>.cpp: the hover counter,
# the resampler's timer) against the build tree's libraries and resources.
build_tool() {
    local name=$1 sanitize=()
    grep -q '^ZUDODI_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null &&
        sanitize=(-fsanitize=address,undefined)
    c++ -std=c++20 -O2 "${sanitize[@]}" -I"$ROOT"/platform -I"$ROOT"/platform/vcl \
        -I"$ROOT"/platform/shell -I"$ROOT"/platform/crash -I"$ROOT"/presentation \
        -I"$ROOT"/platform/x11 -I"$ROOT"/summary $(pkg-config --cflags $PLATFORM_PACKAGES) \
        -o "$TMP/$name" "$HERE/$name.cpp" \
        "$BUILD"/CMakeFiles/program_resources.dir/resources/*.o \
        "$BUILD"/CMakeFiles/main_form_resource.dir/resources/*.o \
        "$BUILD/libprogram.a" "$BUILD/libplatform.a" "$BUILD/libformstream.a" \
        $(pkg-config --libs $PLATFORM_PACKAGES libjpeg) 2>"$TMP/cxx.log" ||
        die "cannot build $name: $(head -5 "$TMP/cxx.log")"
}

# Starts Xvfb on a free display number of our own; a number taken between
# the check and the start makes Xvfb quit, and the next one is tried.
start_display() {
    local n i
    for n in $(shuf -i 300-899 -n 20); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -br -noreset \
            >"$TMP/xvfb.log" 2>&1 &
        DISPLAY_PID=$!
        for ((i = 0; i < 500; i++)); do
            process_alive "$DISPLAY_PID" || break
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.01
        done
        stop_process "$DISPLAY_PID"
        DISPLAY_PID=
    done
    die "no Xvfb display could be started: $(tail -3 "$TMP/xvfb.log")"
}

start_window_manager() {
    local i ready=$TMP/openbox.ready
    rm -f "$ready"
    # Its start-up command runs once it listens for map requests; a window
    # mapped before that would never be shown.
    openbox --sm-disable --startup "touch $ready" >"$TMP/openbox.log" 2>&1 &
    WM_PID=$!
    for ((i = 0; i < 500; i++)); do
        [ -e "$ready" ] && return 0
        process_alive "$WM_PID" || break
        sleep 0.01
    done
    die "openbox did not start: $(tail -3 "$TMP/openbox.log")"
}

# ------------------------------------------------------------ helpers

# A picture's pixel as RRGGBB, read from the file itself.
pixel_of() {
    local hex
    hex=$(convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[hex:p{0,0}]' info:) ||
        die "cannot read $1"
    echo "${hex:0:6}"   # without the alpha channel some files carry
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b + 0 == 0) print "—"; else printf "%.2f\n", a / b}'; }

# Runs framewatch; on failure says what it was measuring and stops.
watch_frame() {
    local what=$1 out
    shift
    if ! out=$("$TMP/framewatch" -e "$TOLERANCE" -p "$TMP/child.pid" "$@" 2>>"$TMP/run.log"); then
        log "bench: $what: no matching frame; last lines of the log:"
        tail -5 "$TMP/run.log" >&2
        exit 1
    fi
    printf '%s\n' "$out"
}

# Waits until a screen point shows a colour (the desktop after a window has
# gone, the main window after the summary has closed).
wait_for_colour() { "$TMP/framewatch" -t 5000 -e "$TOLERANCE" "$1" >/dev/null 2>>"$TMP/run.log"; }

# Ends a program that framewatch left running and waits for the bare
# desktop at the background point.
end_run() {
    stop_process "$1"
    rm -f "$TMP/child.pid"
    wait_for_colour "$BG_SCREEN,000000" || die "the screen did not clear after a run"
}

FEH_CMD=(feh -x --geometry "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" "$RES/background.jpg")

# RUN_PREFIX goes before the measured command only (framewatch itself is an
# X client that must not be counted).
RUN_PREFIX=()
start_program() {
    watch_frame "program's first frame" -t 10000 "$@" "${PROGRAM_POINTS[@]}" -- "${RUN_PREFIX[@]}" \
        "$BUILD/zudodi-cad-demo"
}
start_feh() { watch_frame "feh's picture" -t 10000 "$@" "${FEH_POINTS[@]}" -- "${RUN_PREFIX[@]}" "${FEH_CMD[@]}"; }

# ------------------------------------------------------------ measurements

# Interleaves the program and feh so that neither gets a warmer system; each
# pair gives one ratio.
measure_first_frames() {
    local i out p f
    : >"$TMP/first.program"
    : >"$TMP/first.feh"
    : >"$TMP/first.ratio"
    for ((i = 0; i < RUNS; i++)); do
        out=$(start_program)
        p=${out% *}
        end_run "${out#* }"
        out=$(start_feh)
        f=${out% *}
        end_run "${out#* }"
        echo "$p" >>"$TMP/first.program"
        echo "$f" >>"$TMP/first.feh"
        ratio "$p" "$f" >>"$TMP/first.ratio"
    done
}

# Waits for the X server (a reply or an event the process could not go on
# without) before the first frame: ours up to its first image put, feh's up
# to the moment its picture is seen (it does nothing after it). Also the
# shared libraries each has mapped once it shows its frame.
count_run() {
    local what=$1 log=$TMP/waits.$1 out pid limit
    shift
    rm -f "$log" "$TMP/seen"
    RUN_PREFIX=(env "ROUNDTRIP_LOG=$log" "LD_PRELOAD=$TMP/roundtrips.so")
    out=$("$@" -s "$TMP/seen")
    RUN_PREFIX=()
    pid=${out#* }
    awk '/\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l >>"$TMP/libs.$what"
    end_run "$pid"
    if [[ $what == program ]]; then
        limit=$(awk '$1 == "put" {print $2; exit}' "$log")
    else
        limit=$(cat "$TMP/seen")
    fi
    [[ -n $limit ]] || die "$what: no first frame in the wait log"
    awk -v t="$limit" '$2 <= t {n[$1]++} END {print n["roundtrip"] + 0, n["event"] + 0}' "$log" \
        >>"$TMP/waits.count.$what"
}

measure_waits() {
    local i
    : >"$TMP/waits.count.program"
    : >"$TMP/waits.count.feh"
    : >"$TMP/libs.program"
    : >"$TMP/libs.feh"
    for ((i = 0; i < COUNT_RUNS; i++)); do
        count_run program start_program
        count_run feh start_feh
    done
}

summary_window_id() { xdotool search --name '^Resumo do Zudodi CAD T' 2>/dev/null | head -1; }

wait_summary() {
    local i id
    for ((i = 0; i < 500; i++)); do
        id=$(summary_window_id)
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.01
    done
    die "the summary window did not appear"
}

# Alt+F4 closes the focused window, and the main window must not be the
# one: a close request there ends the program. So the summary window must
# have the focus first.
wait_focus() {
    local id=$1 i
    for ((i = 0; i < 500; i++)); do
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$id" ]] && return 0
        sleep 0.01
    done
    die "the summary window did not get the focus"
}

close_summary() {
    local id i
    id=$(wait_summary)
    wait_focus "$id"
    xdotool key alt+F4
    for ((i = 0; i < 500; i++)); do
        [[ -z $(summary_window_id) ]] && return 0
        sleep 0.01
    done
    die "Alt+F4 did not close the summary window"
}

# The screen point of summary picture 1's sample, from the client area's
# place and size: the page fills the client but for the tab row above and a
# margin of 4 (612 - 570 - 4 = 38 on top), the picture is centred on it.
locate_summary_sample() {
    local id=$1 geo cx cy cw ch
    geo=$(xwininfo -id "$id")
    cx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geo")
    cy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geo")
    cw=$(awk '/Width:/ {print $2}' <<<"$geo")
    ch=$(awk '/Height:/ {print $2}' <<<"$geo")
    local pw=$((cw - 8)) ph=$((ch - 42))
    echo "$((cx + 4 + (pw - 673) / 2 + R1_X)),$((cy + 38 + (ph - 482) / 2 + R1_Y))"
    log "summary client area at $cx,$cy size ${cw}x$ch"
}

# The colour the main window shows at a screen point (it lies inside it).
main_colour_at() {
    local x=${1%,*} y=${1#*,}
    pixel_of "$RES/background.jpg" $((x - WIN_X)) $((y - WIN_Y))
}

measure_summary_clicks() {
    local out pid id sample behind i
    out=$(start_program)
    pid=${out#* }
    xdotool mousemove $((WIN_X + TILE_X)) $((WIN_Y + TILE_Y)) click 1
    id=$(wait_summary)
    sample=$(locate_summary_sample "$id")
    close_summary
    SUMMARY_POINT="$sample,$(pixel_of "$RES/resumo1.jpg" "$R1_X" "$R1_Y")"
    behind="$sample,$(main_colour_at "$sample")"
    : >"$TMP/click.program"
    for ((i = 0; i < RUNS; i++)); do
        process_alive "$pid" || die "the program ended when its summary window closed"
        wait_for_colour "$behind" || die "the main window did not repaint after the summary closed"
        watch_frame "summary page" -t 5000 -c $((WIN_X + TILE_X)),$((WIN_Y + TILE_Y)) \
            "$SUMMARY_POINT" >>"$TMP/click.program"
        close_summary
    done
    end_run "$pid"
}

cpu_ticks() {
    process_alive "$1" || die "process $1 ended during its idle run"
    awk '{print $14 + $15}' "/proc/$1/stat"
}
peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
# Context switches of every thread: each is a wake-up, which CPU time in
# whole clock ticks is too coarse to show.
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches:/ {n += $2} END {print n + 0}'; }

# Waits (up to 3 s) until a process has not switched for 100 ms: the work
# that follows its first frame (the window manager's expose, for one) is
# start-up, not idling.
settle() {
    local pid=$1 before after i
    after=$(switches "$pid")
    for ((i = 0; i < 30; i++)); do
        before=$after
        sleep 0.1
        after=$(switches "$pid")
        [[ $after == "$before" ]] && return 0
    done
    log "bench: $pid did not settle"
}

# One idle run: CPU time and wake-ups over IDLE_SECONDS once the first frame
# is out and the process settled, then the peak resident size.
# Prints "<cpu ms> <peak KiB> <wake-ups>".
idle_run() {
    local out pid ticks0 ticks1 switches0 switches1 peak
    out=$("$1")
    pid=${out#* }
    settle "$pid"
    ticks0=$(cpu_ticks "$pid")
    switches0=$(switches "$pid")
    sleep "$IDLE_SECONDS"
    ticks1=$(cpu_ticks "$pid")
    switches1=$(switches "$pid")
    peak=$(peak_kib "$pid")
    end_run "$pid"
    echo "$(( (ticks1 - ticks0) * 1000 / $(getconf CLK_TCK) )) $peak $((switches1 - switches0))"
}

measure_idle() {
    local i
    : >"$TMP/idle.program"
    : >"$TMP/idle.feh"
    for ((i = 0; i < IDLE_RUNS; i++)); do
        idle_run start_program >>"$TMP/idle.program"
        idle_run start_feh >>"$TMP/idle.feh"
    done
}

# The resampler alone, at the densities whose sizes are not an eighth of
# the picture's (no display needed).
measure_scaling() {
    "$TMP/scale_bench" "$RES/background.jpg" 2>>"$TMP/run.log" ||
        die "scale_bench failed: $(tail -3 "$TMP/run.log")"
}

measure_hover() {
    "$TMP/hover_area" 2>>"$TMP/run.log" ||
        die "hover_area failed: $(tail -3 "$TMP/run.log")"
}

# ------------------------------------------------------------ report

column_of() { awk -v c="$2" '{print $c}' "$1"; }
samples() { tr '\n' ' ' <"$1" | sed 's/ $//'; }

print_table() {
    local fp ff cp hover first whole mp mf ip if_ wp wf
    fp=$(median <"$TMP/first.program")
    ff=$(median <"$TMP/first.feh")
    cp=$(median <"$TMP/click.program")
    read -r hover first whole <<<"$HOVER"
    mp=$(column_of "$TMP/idle.program" 2 | median)
    mf=$(column_of "$TMP/idle.feh" 2 | median)
    ip=$(column_of "$TMP/idle.program" 1 | median)
    if_=$(column_of "$TMP/idle.feh" 1 | median)
    wp=$(column_of "$TMP/idle.program" 3 | median)
    wf=$(column_of "$TMP/idle.feh" 3 | median)
    printf '%-34s %12s %14s %8s\n' "measure (median)" "program" "reference" "ratio"
    local rmed rmin rmax rq1 rq3
    rmed=$(median <"$TMP/first.ratio")
    read -r rmin rq1 rq3 rmax < <(sort -g "$TMP/first.ratio" | awk '{v[NR] = $1} END {
        q1 = v[int((NR + 3) / 4)]; q3 = v[int((3 * NR + 3) / 4)]; print v[1], q1, q3, v[NR]}')
    printf '%-34s %12s %14s %8s\n' "first complete frame, ms" "$fp" "feh $ff" "$(ratio "$fp" "$ff")"
    printf '%-34s %12s %14s %8s\n' "  per-pair ratio (median)" "$rmed" "—" "—"
    local rtp rtf evp evf
    rtp=$(column_of "$TMP/waits.count.program" 1 | median)
    rtf=$(column_of "$TMP/waits.count.feh" 1 | median)
    evp=$(column_of "$TMP/waits.count.program" 2 | median)
    evf=$(column_of "$TMP/waits.count.feh" 2 | median)
    printf '%-34s %12s %14s %8s\n' "round trips before first frame" "$rtp" "feh $rtf" "$(ratio "$rtp" "$rtf")"
    printf '%-34s %12s %14s %8s\n' "  event waits before first frame" "$evp" "feh $evf" "$(ratio "$evp" "$evf")"
    printf '%-34s %12s %14s %8s\n' "shared libraries mapped" "$(median <"$TMP/libs.program")" \
        "feh $(median <"$TMP/libs.feh")" "$(ratio "$(median <"$TMP/libs.program")" "$(median <"$TMP/libs.feh")")"
    printf '%-34s %12s %14s %8s\n' "summary click-to-paint, ms" "$cp" "—" "—"
    printf '%-34s %12s %14s %8s\n' "hover repaint (SpeedButton2), px" "$hover" "window $whole" \
        "$(awk -v a="$hover" -v b="$whole" 'BEGIN {printf "%.3f", a / b}')"
    printf '%-34s %12s %14s %8s\n' "peak memory VmHWM, KiB" "$mp" "feh $mf" "$(ratio "$mp" "$mf")"
    printf '%-34s %12s %14s %8s\n' "idle CPU over ${IDLE_SECONDS} s, ms" "$ip" "feh $if_" "$(ratio "$ip" "$if_")"
    printf '%-34s %12s %14s %8s\n' "idle wake-ups over ${IDLE_SECONDS} s" "$wp" "feh $wf" "$(ratio "$wp" "$wf")"
    echo
    echo "runs: $RUNS (first frame, click), $COUNT_RUNS (waits, libraries), $IDLE_RUNS (memory, idle CPU); CPU resolution $((1000 / $(getconf CLK_TCK))) ms"
    echo "first frame, program: $(samples "$TMP/first.program")"
    echo "first frame, feh:     $(samples "$TMP/first.feh")"
    echo "per-pair ratios:      $(samples "$TMP/first.ratio") (min $rmin, quartiles $rq1-$rq3, max $rmax)"
    echo "round trips and event waits, program: $(tr '\n' ';' <"$TMP/waits.count.program") feh: $(tr '\n' ';' <"$TMP/waits.count.feh")"
    echo "click-to-paint:       $(samples "$TMP/click.program")"
    echo "idle (CPU ms, VmHWM KiB, wake-ups), program: $(tr '\n' ';' <"$TMP/idle.program")"
    echo "idle (CPU ms, VmHWM KiB, wake-ups), feh:     $(tr '\n' ';' <"$TMP/idle.feh")"
    echo "first paint pushed $first px of $whole"
    echo
    echo "background resampled to the layout's size (the resampler alone):"
    printf '%s\n' "$SCALING"
}

main() {
    BUILD=$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd) || die "no build folder ${1:-$ROOT/build}"
    check_tools
    check_build
    TMP=$(mktemp -d /tmp/zudodi-bench.XXXXXX)
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    build_framewatch
    build_tool hover_area
    build_tool scale_bench
    build_roundtrips
    start_display
    start_window_manager
    log "display $DISPLAY"

    BG_SCREEN="$((WIN_X + BG_X)),$((WIN_Y + BG_Y))"
    local glyph_screen="$((WIN_X + GLYPH_LEFT + GLYPH_X)),$((WIN_Y + GLYPH_TOP + GLYPH_Y))"
    PROGRAM_POINTS=("$BG_SCREEN,$(pixel_of "$RES/background.jpg" "$BG_X" "$BG_Y")"
                    "$glyph_screen,$(pixel_of "$RES/exit.bmp" "$GLYPH_X" "$GLYPH_Y")")
    FEH_POINTS=("$BG_SCREEN,$(pixel_of "$RES/background.jpg" $((BG_X + FEH_SHIFT_X)) "$BG_Y")")

    log "first frames..."
    measure_first_frames
    log "waits for the server..."
    measure_waits
    log "summary clicks..."
    measure_summary_clicks
    log "hover area..."
    HOVER=$(measure_hover)
    log "resampling..."
    SCALING=$(measure_scaling)
    log "idle runs..."
    measure_idle
    print_table
}

main "$@"
