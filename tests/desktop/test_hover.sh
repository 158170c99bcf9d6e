# The flat speed buttons' hover edge, drawn on screen: over the overlap of
# SpeedButton1 and SpeedButton2 only SpeedButton2 (the later one) is raised.
# (The hand cursor cannot be read back under Xvfb, so it is not checked here.)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

BACKGROUND=$SOURCE_DIR/resources/background.jpg
FOLDER=$(make_program_folder program)
start_desktop 1024x768
start_painted "$FOLDER"

# SpeedButton2 is 424,120 161x153: top edge row 120, bottom edge row 272.
# SpeedButton1 is 312,240 161x177: top edge row 240, left edge column 312.
EDGE_POINTS=("500 120 255,255,255" "500 272 128,128,128" "424 200 255,255,255" "584 200 128,128,128")
SB1_POINTS=("400 240" "312 300" "400 416" "472 300")

shot=$WORK/hover.png
sample() { image_pixel "$shot" $((wx + $1)) $((wy + $2)); }
read -r wx wy w h < <(client_geometry "$MAIN")

# At rest: the picture, and nothing that already looks like the edge.
screenshot "$shot"
for point in "${EDGE_POINTS[@]}"; do
    read -r x y colour <<<"$point"
    seen=$(sample "$x" "$y")
    note "at rest client $x,$y: $seen (picture $(image_pixel "$BACKGROUND" "$x" "$y"))"
    colour_near "$seen" "$(image_pixel "$BACKGROUND" "$x" "$y")" 12 || fail "client $x,$y is not the picture at rest"
    [ "$seen" != "$colour" ] || fail "client $x,$y already shows $colour at rest: the test cannot tell"
done
declare -A sb1_rest
for point in "${SB1_POINTS[@]}"; do sb1_rest[$point]=$(sample $point); done

move_to "$MAIN" 430 250
wait_until 10 pixel_is "$MAIN" 500 120 255,255,255 || fail "no raised edge on SpeedButton2"
screenshot "$shot"
for point in "${EDGE_POINTS[@]}"; do
    read -r x y colour <<<"$point"
    seen=$(sample "$x" "$y")
    note "hovered client $x,$y: $seen (expected $colour)"
    [ "$seen" = "$colour" ] || fail "SpeedButton2's edge at $x,$y is $seen"
done
for point in "${SB1_POINTS[@]}"; do
    seen=$(sample $point)
    note "SpeedButton1 client $point: $seen (at rest ${sb1_rest[$point]})"
    [ "$seen" = "${sb1_rest[$point]}" ] || fail "SpeedButton1 changed at $point while SpeedButton2 is hovered"
done
save_shot "$MAIN" hover
passed "hover at 430,250 raises SpeedButton2 only"

# Away again: the edge goes.
move_to "$MAIN" 250 500
wait_until 10 pixel_is "$MAIN" 500 120 "$(image_pixel "$BACKGROUND" 500 120)" 12 ||
    fail "SpeedButton2's edge stays after the pointer left"
passed "the edge goes when the pointer leaves"
