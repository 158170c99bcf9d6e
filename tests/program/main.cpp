// The program tests' own entry: the platform comes up once, as the program
// brings it up, and every test builds its windows on it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms.h"

int main(int argc, char** argv) {
    // These tests are headless by design; an explicit choice of driver is
    // kept (test discovery runs without the tests' environment).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The child of a death test starts afresh from here instead of
    // inheriting the parent's display connection through fork().
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vcl::InitializePlatform();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    const int result = RUN_ALL_TESTS();
    vcl::FinalizePlatform();
    return result;
}
