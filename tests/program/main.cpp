// The program tests' own entry: the platform comes up once, as the program
// brings it up, and every test builds its windows on it.
#include <gtest/gtest.h>

#include "application.h"
#include "backend.h"
#include "startup.h"

int main(int argc, char** argv) {
    // These tests are headless by design: memory windows, posted events.
    vcl::backend::Select(vcl::backend::TBackendKind::Headless);
    ::testing::InitGoogleTest(&argc, argv);
    // The child of a death test starts afresh from here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::Initialize();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    const int result = RUN_ALL_TESTS();
    platform::Finalize();
    return result;
}
