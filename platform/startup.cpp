/*
 * Runs the units' start and stop calls in order, lending the crash reporter the message box only
 * between them.
 */
#include "startup.h"

#include "crash/crash.h"
#include "vcl/application.h"
#include "vcl/dialogs.h"
#include "vcl/graphics.h"

namespace platform {

void Initialize() {
    crash::Install();
    vcl::StartClassLibrary();
    vcl::RegisterJPEGImage();
    crash::SetDialog(vcl::ShowMessage);
}

void Finalize() {
    crash::SetDialog(nullptr);
    vcl::StopClassLibrary();
}

}  // namespace platform
