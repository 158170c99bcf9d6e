// Zudodi CAD Textil Demo: start-up and end.
#include "Main.h"
#include "application.h"
#include "startup.h"
#include "sysutils.h"

int main(int, char** argv) {
    // Before anything can open a file: a closed standard stream would
    // otherwise hand its number to the first file or socket opened.
    vcl::OpenMissingStandardStreams();
    vcl::RecordStartup(argv[0]);
    platform::Initialize();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    vcl::Application->CreateForm(fMain);
    vcl::Application->Run();
    platform::Finalize();
    return 0;
}
