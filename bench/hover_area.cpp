// hover_area: how many pixels the presentation window pushes to the screen
// when the pointer enters a hotspot, against the whole window.
//
// Builds the real window from its embedded definition on the headless
// backend, shows it, parks the pointer over the bare
// picture, then moves it into SpeedButton2 and counts what the repaint
// pushed. Prints "<hover pixels> <first frame pixels> <window pixels>".
#include <cstdio>

#include "Main.h"
#include "backend.h"
#include "forms.h"
#include "startup.h"

namespace {

// A point of the picture that no hotspot, label or video button covers, and
// the middle of SpeedButton2 (424,120 161x153), which no other hotspot
// overlaps.
constexpr int kBareX = 150, kBareY = 300;
constexpr int kInsideX = 504, kInsideY = 196;

long long PaintedAfterMove(vcl::TCustomForm& form, int x, int y) {
    const long long before = form.PaintedPixels();
    form.HandleMouseMove(x, y, {});
    vcl::Application->ProcessMessages();
    return form.PaintedPixels() - before;
}

int Measure() {
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Zudodi CAD Textil Demo");
    vcl::Application->CreateForm(fMain);
    fMain->Show();
    vcl::Application->ProcessMessages();
    const long long firstFrame = fMain->PaintedPixels();
    PaintedAfterMove(*fMain, kBareX, kBareY);
    if (fMain->Hovered() != fMain->Image1) {
        std::fprintf(stderr, "hover_area: the parking point is not on the bare picture\n");
        return 1;
    }
    const long long hover = PaintedAfterMove(*fMain, kInsideX, kInsideY);
    if (fMain->Hovered() != fMain->SpeedButton2) {
        std::fprintf(stderr, "hover_area: the pointer did not reach SpeedButton2\n");
        return 1;
    }
    const long long window = static_cast<long long>(fMain->ClientWidth()) * fMain->ClientHeight();
    std::printf("%lld %lld %lld\n", hover, firstFrame, window);
    return 0;
}

}  // namespace

int main() {
    vcl::backend::Select(vcl::backend::TBackendKind::Headless);
    platform::Initialize();
    int status = 1;
    try {
        status = Measure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hover_area: %s\n", e.what());
    }
    platform::Finalize();
    return status;
}
