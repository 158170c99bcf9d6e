// The classes a form definition may name.
#include "stdclasses.h"

#include "buttons.h"
#include "comctrls.h"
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
}

}  // namespace vcl
