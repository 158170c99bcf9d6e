// The storm tests run against the real presentation window, built once
// from its embedded definition, as the program builds it at start-up.
#include <gtest/gtest.h>

#include "Main.h"
#include "application.h"
#include "backend.h"
#include "startup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display (the build lists them).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    vcl::backend::Select(vcl::backend::TBackendKind::Headless);
    platform::Initialize();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    vcl::Application->CreateForm(fMain);
    // Shown as Run shows it, so that painting happens as in the program.
    fMain->Show();
    const int result = RUN_ALL_TESTS();
    platform::Finalize();
    return result;
}
