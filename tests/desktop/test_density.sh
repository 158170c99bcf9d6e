# The presentation window on a 144 dpi desktop (Xft.dpi, as desktops set
# it): the window grows with its layout and its picture grows with it, so
# a click on the painted pattern-making tile shows that module's column.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BACKGROUND=$SOURCE_DIR/resources/background.jpg
EXIT_GLYPH=$SOURCE_DIR/resources/exit.bmp
FACE=212,208,200
LAYOUT_TEXT_HEIGHT=13

# MulDiv: $1 * $2 / $3 rounded half away from zero (all positive here).
mul_div() { echo $((($1 * $2 + $3 / 2) / $3)); }

# The window's text height, the numerator of the layout's scale: the n for
# which the client area is 797 x 597 scaled by n/13.
scale_of_window() {
    local w=$1 h=$2 n
    for ((n = 14; n <= 40; n++)); do
        [ "$(mul_div 797 $n $LAYOUT_TEXT_HEIGHT)" = "$w" ] && [ "$(mul_div 597 $n $LAYOUT_TEXT_HEIGHT)" = "$h" ] &&
            { echo "$n"; return 0; }
    done
    return 1
}

# Client point of layout point $1,$2 at scale N/13: "x y".
scaled() { echo "$(mul_div "$1" "$N" $LAYOUT_TEXT_HEIGHT) $(mul_div "$2" "$N" $LAYOUT_TEXT_HEIGHT)"; }

FOLDER=$(make_program_folder program)
start_desktop 1920x1080
echo "Xft.dpi: 144" | xrdb -merge
start_program "$FOLDER"
wait_window "$MAIN_TITLE"; MAIN=$WINDOW
xdotool mousemove 5 5
read -r x y w h < <(client_geometry "$MAIN")
N=$(scale_of_window "$w" "$h") || fail "a ${w}x$h window is not the layout scaled by n/13"
note "at 144 dpi the window is ${w}x$h at $x,$y: the layout scaled by $N/13"
[ "$N" -gt 17 ] || fail "the window did not grow as 144 dpi asks"

# Painted once the exit sign's red is there, where the layout scaled it to
# (the glyph's point 40,30 is client 729,543 in the layout).
read -r gx gy < <(scaled 729 543)
wait_until 10 pixel_is "$MAIN" "$gx" "$gy" "$(image_pixel "$EXIT_GLYPH" 40 30)" 24 ||
    fail "no exit sign at client $gx,$gy: $(client_pixel "$MAIN" "$gx" "$gy")"

# The picture's colours where the layout puts its points: on the tiles, the
# logo, the headline's ground and the far corner (no window colour there).
shot=$WORK/density.png
screenshot "$shot"
for point in "360 380" "480 230" "650 300" "740 480" "520 440" "700 50" "100 100" "790 590"; do
    read -r lx ly <<<"$point"
    read -r sx sy < <(scaled "$lx" "$ly")
    seen=$(image_pixel "$shot" $((x + sx)) $((y + sy)))
    wanted=$(image_pixel "$BACKGROUND" "$lx" "$ly")
    note "layout $lx,$ly -> client $sx,$sy: $seen (picture $wanted)"
    colour_near "$seen" "$wanted" 20 || fail "client $sx,$sy does not show the picture's layout point $lx,$ly"
done
passed "144 dpi: the picture and the exit sign are drawn at the layout's scale"

# The painted "Modelagem" tile, off its caption: the pattern-making column
# comes, its buttons at their own pixel geometry (left 5, 200 x 33 from 48).
read -r tx ty < <(scaled 360 380)
click_at "$MAIN" "$tx" "$ty"
wait_pixel "$MAIN" 100 440 "$FACE" 2
for point in "100 60 $FACE" "100 440 $FACE" "210 60 -"; do
    read -r cx cy colour <<<"$point"
    seen=$(client_pixel "$MAIN" "$cx" "$cy")
    note "column client $cx,$cy: $seen"
    if [ "$colour" = - ]; then
        ! colour_near "$seen" "$FACE" 2 || fail "the column is wider than 200 pixels"
    else
        colour_near "$seen" "$colour" 2 || fail "client $cx,$cy of the column is $seen"
    fi
done
xdotool mousemove 5 5
sleep 0.3
save_shot "$MAIN" density-144-column
passed "144 dpi: a click on the painted Modelagem tile shows the pattern-making column"
