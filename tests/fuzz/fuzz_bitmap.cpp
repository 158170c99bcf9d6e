// libFuzzer target for bitmaps: a BMP of any shape must load or raise
// vcl::Exception; a loaded one must draw onto a canvas without reading or
// writing outside either.
#include <cstddef>
#include <cstdint>

#include "graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vcl::TMemorySurface surface(64, 48, 0, 0xFF000000u);
    try {
        vcl::TBitmap bitmap;
        bitmap.LoadFromBytes(data, size);
        bitmap.Transparent = size % 2 == 0;
        vcl::TCanvas canvas(surface);
        bitmap.Draw(canvas, -3, 5);
        bitmap.ColorsUsed();
    } catch (const vcl::Exception&) {
    }
    return 0;
}
