// Zudodi CAD Textil Demo: start-up and end.
#include "Main.h"
#include "forms.h"
#include "sysutils.h"

int main(int, char** argv) {
    // Before anything can open a file: a closed standard stream would
    // otherwise hand its number to the first file or socket opened.
    vcl::OpenMissingStandardStreams();
    vcl::RecordStartup(argv[0]);
    vcl::InitializePlatform();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    vcl::Application->CreateForm(fMain);
    vcl::Application->Run();
    vcl::FinalizePlatform();
    return 0;
}
