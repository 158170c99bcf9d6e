// The classes a form definition may name.
#include "buttons.h"
#include "comctrls.h"
#include "crash.h"
#include "dialogs.h"
#include "extctrls.h"
#include "stdctrls.h"

namespace vcl {

void RegisterStandardClasses() {
    RegisterClass<TSpeedButton>("TSpeedButton");
    RegisterClass<TImage>("TImage");
    RegisterClass<TLabel>("TLabel");
    RegisterClass<TButton>("TButton");
    RegisterClass<TPageControl>("TPageControl");
    RegisterClass<TTabSheet>("TTabSheet");
    // From now on the crash reporter can show its report in a box.
    crash::SetDialog([](const std::string& text) { ShowMessage(text); });
}

}  // namespace vcl
