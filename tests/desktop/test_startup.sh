# The presentation window as the desktop sees it: placement on three screen
# sizes, no frame, the taskbar's name and icon, the picture and the exit
# glyph on screen, no moving with Alt+drag, and arguments that change nothing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BACKGROUND=$SOURCE_DIR/resources/background.jpg
EXIT_GLYPH=$SOURCE_DIR/resources/exit.bmp
FOLDER=$(make_program_folder program)

# Points of the background away from every hotspot's edge and the label.
BACKGROUND_POINTS=("100 100" "200 500" "400 50" "560 230" "700 440" "30 300")

check_placement() {
    local window=$1 expected=$2
    local x y w h
    read -r x y w h < <(client_geometry "$window")
    note "on $SCREEN_SIZE the window is at $x,$y, ${w}x$h; frame extents: $(frame_extents "$window")"
    [ "$x,$y ${w}x$h" = "$expected 797x597" ] || fail "on $SCREEN_SIZE expected $expected 797x597"
    [ "$(frame_extents "$window")" = "0 0 0 0" ] || fail "the window has a frame"
}

check_names() {
    local window=$1 id
    local name
    name=$(xprop -id "$window" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
    note "_NET_WM_NAME: $name"
    [ "$name" = "$MAIN_TITLE" ] || fail "_NET_WM_NAME is '$name'"
    for id in $(xdotool search --pid "$APP_PID" 2>/dev/null); do
        ! xprop -id "$id" | grep -q "Zudodi Cad Apresentacao" ||
            fail "window $id carries the form's own caption"
    done
}

# _NET_WM_ICON: width, height, then width*height ARGB values.
check_icon() {
    local values
    values=$(xprop -id "$1" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr -d ' ')
    local IFS=,
    local -a numbers=($values)
    note "icon: ${numbers[0]:-?}x${numbers[1]:-?}, ${#numbers[@]} values"
    [ "${numbers[0]:-}" = 32 ] && [ "${numbers[1]:-}" = 32 ] && [ ${#numbers[@]} -eq $((2 + 32 * 32)) ] ||
        fail "_NET_WM_ICON does not hold one 32x32 image"
}

# The picture's own colours at the same client points, read from the JPEG.
check_picture() {
    local window=$1 shot=$WORK/startup.png point x y wx wy w h seen wanted
    read -r wx wy w h < <(client_geometry "$window")
    screenshot "$shot"
    for point in "${BACKGROUND_POINTS[@]}"; do
        read -r x y <<<"$point"
        seen=$(image_pixel "$shot" $((wx + x)) $((wy + y)))
        wanted=$(image_pixel "$BACKGROUND" "$x" "$y")
        note "client $x,$y: $seen (picture $wanted)"
        colour_near "$seen" "$wanted" 12 || fail "client $x,$y is not the background's colour"
    done
    # The glyph's top-left is at client 689,513; its colour key is blue.
    local glyph=$(image_pixel "$EXIT_GLYPH" 40 30) key=$(image_pixel "$EXIT_GLYPH" 20 20)
    [ "$key" = "0,0,255" ] && [ "$glyph" != "0,0,255" ] || fail "exit.bmp is not as this test expects"
    seen=$(image_pixel "$shot" $((wx + 729)) $((wy + 543)))
    note "exit glyph at client 729,543: $seen (glyph $glyph)"
    colour_near "$seen" "$glyph" 12 || fail "the exit glyph is not drawn"
    seen=$(image_pixel "$shot" $((wx + 709)) $((wy + 533)))
    wanted=$(image_pixel "$BACKGROUND" 709 533)
    note "glyph's keyed-out pixel at client 709,533: $seen (background $wanted)"
    colour_near "$seen" "$wanted" 12 || fail "the glyph's transparent colour is drawn"
}

check_alt_drag() {
    local window=$1 before after
    before=$(client_geometry "$window")
    to_screen "$window" 250 500
    xdotool mousemove "$CX" "$CY" keydown alt sleep 0.1 mousedown 1 sleep 0.1 \
        mousemove_relative 40 30 sleep 0.1 mousemove_relative 60 50 sleep 0.2 mouseup 1 keyup alt
    sleep 0.3
    after=$(client_geometry "$window")
    note "before Alt+drag: $before; after: $after"
    [ "$before" = "$after" ] || fail "Alt+drag moved or resized the window"
}

end_program() {
    kill -TERM "$APP_PID"
    wait_program_exit 10
    [ "$EXIT_STATUS" = 0 ] || fail "the program ended with $EXIT_STATUS after SIGTERM"
}

start_desktop 1024x768
start_program "$FOLDER"
wait_window "$MAIN_TITLE"; MAIN=$WINDOW
check_placement "$MAIN" 113,85
check_names "$MAIN"
check_icon "$MAIN"
xdotool mousemove 5 5    # off the window: no hover edge in the samples
wait_until 10 pixel_is "$MAIN" 729 543 "$(image_pixel "$EXIT_GLYPH" 40 30)" 12 || true
check_picture "$MAIN"
save_shot "$MAIN" main
check_alt_drag "$MAIN"
end_program
passed "1024x768: placement, names, icon, picture, glyph, no Alt+drag"

start_program "$FOLDER" --geometry 200x200+0+0 -iconic -title Other "/tmp" ""
wait_window "$MAIN_TITLE"; MAIN=$WINDOW
check_placement "$MAIN" 113,85
check_names "$MAIN"
xdotool mousemove 5 5
wait_until 10 pixel_is "$MAIN" 729 543 "$(image_pixel "$EXIT_GLYPH" 40 30)" 12 || true
check_picture "$MAIN"
end_program
passed "command-line arguments change nothing"

stop_desktop
for case in "800x600 1,1" "640x480 0,0"; do
    read -r size corner <<<"$case"
    start_desktop "$size"
    start_program "$FOLDER"
    wait_window "$MAIN_TITLE"; MAIN=$WINDOW
    check_placement "$MAIN" "$corner"
    end_program
    stop_desktop
    passed "$size: at $corner"
done
