# The window layer on real X servers: the backend's own tests, a server
# without MIT-SHM (pixels go by PutImage), and the density from Xft.dpi.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FACE=212,208,200
FOLDER=$(make_program_folder program)

start_desktop 1024x768
"$BUILD_DIR/tests/x11_tests" || fail "the X server tests failed"
passed "the X server tests"
stop_desktop

# ------------------------------------------------ no shared memory

start_desktop 1024x768 openbox "-extension MIT-SHM"
xdpyinfo | grep -q MIT-SHM && fail "the server still offers MIT-SHM"
start_painted "$FOLDER"
wait_pixel "$MAIN" 700 290 "$(image_pixel "$SOURCE_DIR/resources/background.jpg" 700 290)" 12
click_at "$MAIN" 360 300
wait_pixel "$MAIN" 100 440 "$FACE" 2
click_at "$MAIN" 729 543
wait_program_exit 10
[ "$EXIT_STATUS" = 0 ] || fail "the exit button ended the program with $EXIT_STATUS"
passed "without MIT-SHM the window is painted and repainted through PutImage"
stop_desktop

# ------------------------------------------------ density

start_desktop 1024x768
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144
"
start_program "$FOLDER"
wait_window "$MAIN_TITLE"
read -r x y w h < <(client_geometry "$WINDOW")
note "at Xft.dpi 144 the presentation window is ${w}x$h"
[ "$w" -gt 797 ] && [ "$h" -gt 597 ] || fail "at 144 dpi the window keeps its 96 dpi size ${w}x$h"
passed "the density comes from Xft.dpi"
