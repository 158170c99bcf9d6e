// Zudodi CAD Textil Demo: start-up and end.
#include "Main.h"
#include "forms.h"

int main() {
    vcl::InitializePlatform();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    vcl::Application->CreateForm(fMain);
    vcl::Application->Run();
    vcl::FinalizePlatform();
    return 0;
}
