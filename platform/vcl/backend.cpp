// The backend functions the forms call, passed on to the implementation
// chosen at start, and the icon resource decoded for a window system.
#include "backend.h"

#include <algorithm>

#include "littleendian.h"

namespace vcl::backend {

namespace {
TBackend* g_backend = nullptr;

// Without a Select the X11 backend answers. The choice is looked up again on each call, so a
// window made by one backend would reach the other if Select ran while windows exist.
TBackend& Current() { return g_backend ? *g_backend : X11Backend(); }
}  // namespace

void Select(TBackendKind kind) {
    g_backend = kind == TBackendKind::X11 ? &X11Backend() : &HeadlessBackend();
}

TStartResult Start(TDesktopEvents* events) { return Current().Start(events); }
void Stop() { Current().Stop(); }
TNativeWindow* CreateWindow(TWindowEvents* events, const TWindowParams& params) {
    return Current().CreateWindow(events, params);
}
void DestroyWindow(TNativeWindow* w) {
    // Null is dropped here alone; the other calls pass the window on as they get it.
    if (w) Current().DestroyWindow(w);
}
void SetTitle(TNativeWindow* w, const std::string& title) { Current().SetTitle(w, title); }
void SetIcon(TNativeWindow* w, const uint8_t* image, size_t size) { Current().SetIcon(w, image, size); }
void SetBlankIcon(TNativeWindow* w) { Current().SetBlankIcon(w); }
void SetPosition(TNativeWindow* w, int x, int y) { Current().SetPosition(w, x, y); }
void SetClientSize(TNativeWindow* w, int width, int height) { Current().SetClientSize(w, width, height); }
bool FrameExtents(TNativeWindow* w, TRect& extents) { return Current().FrameExtents(w, extents); }
void Show(TNativeWindow* w) { Current().Show(w); }
void Hide(TNativeWindow* w) { Current().Hide(w); }
void Raise(TNativeWindow* w) { Current().Raise(w); }
void SetMaximized(TNativeWindow* w) { Current().SetMaximized(w); }
void SetMinimized(TNativeWindow* w) { Current().SetMinimized(w); }
void SetModalFor(TNativeWindow* w, TNativeWindow* owner) { Current().SetModalFor(w, owner); }
void SetGroupLeader(TNativeWindow* w, TNativeWindow* leader) { Current().SetGroupLeader(w, leader); }
TSurface Surface(TNativeWindow* w) { return Current().Surface(w); }
void Present(TNativeWindow* w, const std::vector<TRect>& rects) { Current().Present(w, rects); }
uintptr_t Handle(TNativeWindow* w) { return Current().Handle(w); }
void SetCursor(TCursor cursor) { Current().SetCursor(cursor); }
TRect PrimaryScreen() { return Current().PrimaryScreen(); }
TRect MonitorOf(const TRect& screenRect) { return Current().MonitorOf(screenRect); }
int ScreenDpi() { return Current().ScreenDpi(); }
bool DispatchEvent(bool wait) { return Current().DispatchEvent(wait); }
void Wake() { Current().Wake(); }

TIconImage DecodeIcon(const uint8_t* d, size_t size) {
    auto u32 = [&](size_t o) { return ReadLE32(d + o); };
    auto u16 = [&](size_t o) { return ReadLE16(d + o); };
    // The size is tested first, so the header fields read here and below, up to offset 35, lie
    // inside the data.
    if (size < 40 || u32(0) < 40) return {};
    // The stored height counts the colour rows and the mask rows together: 64 means an icon 32
    // pixels high.
    const int width = static_cast<int>(u32(4)), height = static_cast<int>(u32(8)) / 2;
    const int bpp = u16(14);
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || (bpp != 4 && bpp != 8)) return {};
    // Zero means a full palette: 16 entries at 4 bits, 256 at 8.
    const size_t colours = u32(32) ? u32(32) : (1u << bpp);
    if (colours > 256) return {};
    const size_t palette = u32(0), pixels = palette + 4 * colours;
    // Rows are padded to whole 4-byte units: at width 32 and 4 bits a colour row takes 16 bytes
    // and a mask row 4.
    const size_t colourStride = ((width * bpp + 31) / 32) * 4, maskStride = ((width + 31) / 32) * 4;
    const size_t mask = pixels + colourStride * height;
    // The mask is the last block, so once its end fits, the loop below needs no bounds checks.
    if (palette > size || mask + maskStride * height > size) return {};
    TIconImage icon{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        const size_t row = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const uint8_t byte = d[pixels + row * colourStride + x * bpp / 8];
            // At 4 bits the high half is the left pixel: 0xA3 gives 10, then 3.
            const size_t index = bpp == 8 ? byte : (x % 2 ? byte & 15 : byte >> 4);
            // The highest bit is the leftmost pixel: x = 10 tests 0x20 in the row's second byte.
            const bool transparent = d[mask + row * maskStride + x / 8] & (0x80 >> (x % 8));
            // An index past a short palette takes its last entry: with 10 colours, 12 reads entry
            // 9.
            const size_t p = palette + 4 * std::min(index, colours - 1);
            // Entries hold blue, green, red and an ignored fourth byte; a masked pixel loses its
            // colour as well as its alpha.
            icon.argb[size_t(y) * width + x] = transparent ? 0 : 0xFF000000u | d[p + 2] << 16 | d[p + 1] << 8 | d[p];
        }
    }
    return icon;
}

}  // namespace vcl::backend
