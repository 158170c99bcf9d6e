// The storm tests run against the real presentation window, built once
// from its embedded definition, as the program builds it at start-up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Main.h"
#include "forms.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display (the build lists them).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // Headless unless told otherwise.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    vcl::InitializePlatform();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    vcl::Application->CreateForm(fMain);
    // Shown as Run shows it, so that painting happens as in the program.
    fMain->Show();
    const int result = RUN_ALL_TESTS();
    vcl::FinalizePlatform();
    return result;
}
