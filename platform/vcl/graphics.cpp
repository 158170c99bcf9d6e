// Colours, rectangles, the canvas and the picture holder. Fonts, bitmaps and
// JPEG pictures live in fonts.cpp, bitmap.cpp and jpeg.cpp.
#include "graphics.h"

#include "fontface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "littleendian.h"

namespace vcl {

// ---------------------------------------------------------------------------
// Colours

namespace {

// The classic Windows scheme, 0x00RRGGBB by system colour index. The program
// was laid out against these, so they stay fixed whatever the desktop uses.
constexpr std::array<uint32_t, 31> kClassicSysColors = {
    0xD4D0C8,  //  0 scroll bar
    0x3A6EA5,  //  1 desktop background
    0x0A246A,  //  2 active caption
    0x808080,  //  3 inactive caption
    0xD4D0C8,  //  4 menu
    0xFFFFFF,  //  5 window
    0x000000,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0xFFFFFF,  //  9 caption text
    0xD4D0C8,  // 10 active border
    0xD4D0C8,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x0A246A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xD4D0C8,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xD4D0C8,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3D dark shadow
    0xD4D0C8,  // 22 3D light
    0x000000,  // 23 info text
    0xFFFFE1,  // 24 info background
    0xB5B5B5,  // 25 (unused index)
    0x000080,  // 26 hot-tracked item
    0xA6CAF0,  // 27 active caption gradient
    0xC0C0C0,  // 28 inactive caption gradient
    0x0A246A,  // 29 menu highlight
    0xD4D0C8,  // 30 menu bar
};

bool IsSystemColor(TColor color) {
    return (static_cast<uint32_t>(color) & 0xFF000000u) == 0xFF000000u;
}

// True for the two markers that stand for "no colour here".
bool IsNoColor(TColor color) { return color == clNone || color == clDefault; }

}  // namespace

uint32_t ColorToRGB(TColor color) {
    const auto value = static_cast<uint32_t>(color);
    if (IsSystemColor(color)) {
        const uint32_t index = value & 0xFF;
        return index < kClassicSysColors.size() ? kClassicSysColors[index] : 0;
    }
    const uint32_t r = value & 0xFF, g = (value >> 8) & 0xFF, b = (value >> 16) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

bool IdentToColor(const std::string& ident, TColor& color) {
    static const std::map<std::string, TColor> names = {
        {"clBlack", clBlack},         {"clMaroon", clMaroon},
        {"clGreen", clGreen},         {"clOlive", clOlive},
        {"clNavy", clNavy},           {"clPurple", clPurple},
        {"clTeal", clTeal},           {"clGray", clGray},
        {"clSilver", clSilver},       {"clRed", clRed},
        {"clLime", clLime},           {"clYellow", clYellow},
        {"clBlue", clBlue},           {"clFuchsia", clFuchsia},
        {"clAqua", clAqua},           {"clWhite", clWhite},
        {"clScrollBar", clScrollBar}, {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow}, {"clBtnHighlight", clBtnHighlight},
        {"clBtnText", clBtnText},     {"clWindow", clWindow},
        {"clWindowText", clWindowText}, {"clGrayText", clGrayText},
        {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight},
        {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
        {"clInfoBk", clInfoBk},       {"clNone", clNone},
        {"clDefault", clDefault},
    };
    auto it = names.find(ident);
    if (it == names.end()) return false;
    color = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// Rectangles

TRect TRect::Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom)};
    return r.Empty() ? TRect{} : r;
}

TRect TRect::Union(const TRect& o) const {
    if (o.Empty()) return Empty() ? TRect{} : *this;
    if (Empty()) return o;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
            std::max(Bottom, o.Bottom)};
}

// ---------------------------------------------------------------------------
// Canvas

namespace {

uint8_t BlendChannel(uint32_t src, uint32_t dst, uint32_t alpha) {
    return static_cast<uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

uint32_t BlendPixel(uint32_t dst, uint32_t srcRGB, uint32_t alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= uint32_t(BlendChannel((srcRGB >> shift) & 0xFF, (dst >> shift) & 0xFF, alpha))
               << shift;
    return out;
}

}  // namespace

TCanvas::TCanvas(const TSurface& surface) : surface_(surface), clip_(surface.Bounds()) {}

void TCanvas::SetClipRect(const TRect& surfaceRect) {
    clip_ = surfaceRect.Intersect(surface_.Bounds());
}

void TCanvas::FillRect(const TRect& r) { FillRect(r, BrushColor); }

void TCanvas::FillRect(const TRect& r, TColor color) {
    if (IsNoColor(color)) return;
    const TRect area = r.Offset(originX_, originY_).Intersect(clip_);
    if (area.Empty()) return;
    const uint32_t pixel = ColorToRGB(color) | surface_.opaque;
    for (int y = area.Top; y < area.Bottom; ++y)
        std::fill_n(surface_.Row(y) + area.Left, area.Width(), pixel);
}

void TCanvas::HLine(int x1, int x2, int y, TColor color) { FillRect({x1, y, x2, y + 1}, color); }

void TCanvas::VLine(int x, int y1, int y2, TColor color) { FillRect({x, y1, x + 1, y2}, color); }

// The classic edge: the bottom and right lines run the whole length, the top
// and left ones stop a pixel short, so the top-right, bottom-left and
// bottom-right corners all take the bottom/right colour.
void TCanvas::Frame3D(const TRect& r, TColor topLeft, TColor bottomRight) {
    if (r.Empty()) return;
    HLine(r.Left, r.Right - 1, r.Top, topLeft);
    VLine(r.Left, r.Top, r.Bottom - 1, topLeft);
    HLine(r.Left, r.Right, r.Bottom - 1, bottomRight);
    VLine(r.Right - 1, r.Top, r.Bottom, bottomRight);
}

// Every other pixel of the border, inverted, so drawing the same rectangle
// twice takes the focus mark away again. The dots follow surface
// coordinates, so neighbouring rectangles line up.
void TCanvas::DrawFocusRect(const TRect& r) {
    if (r.Empty() || clip_.Empty()) return;
    const TRect s = r.Offset(originX_, originY_);
    auto invert = [&](int x, int y) {
        if (((x + y) & 1) == 0 && clip_.Contains(x, y)) surface_.Row(y)[x] ^= 0xFFFFFF;
    };
    for (int x = s.Left; x < s.Right; ++x) {
        invert(x, s.Top);
        if (s.Bottom - 1 > s.Top) invert(x, s.Bottom - 1);
    }
    for (int y = s.Top + 1; y < s.Bottom - 1; ++y) {
        invert(s.Left, y);
        if (s.Right - 1 > s.Left) invert(s.Right - 1, y);
    }
}

void TCanvas::SetPixel(int x, int y, uint32_t rgb) {
    x += originX_;
    y += originY_;
    if (!clip_.Contains(x, y)) return;
    surface_.Row(y)[x] = (rgb & 0xFFFFFF) | surface_.opaque;
}

uint32_t TCanvas::GetPixel(int x, int y) const {
    x += originX_;
    y += originY_;
    if (!surface_.Bounds().Contains(x, y)) return 0;
    return surface_.Row(y)[x] & 0xFFFFFF;
}

template <typename RowFn>
void TCanvas::ForClippedRows(int x, int y, const uint32_t* pixels, int width, int height, int stride,
                             RowFn row) {
    const TRect dest = TRect::Bounds(x + originX_, y + originY_, width, height).Intersect(clip_);
    if (dest.Empty()) return;
    const int srcX = dest.Left - (x + originX_), srcY = dest.Top - (y + originY_);
    for (int r = 0; r < dest.Height(); ++r)
        row(pixels + size_t(srcY + r) * stride + srcX, surface_.Row(dest.Top + r) + dest.Left,
            dest.Width());
}

void TCanvas::DrawPixels(int x, int y, const uint32_t* pixels, int width, int height, int stride,
                         const uint32_t* skip) {
    const uint32_t opaque = surface_.opaque;
    ForClippedRows(x, y, pixels, width, height, stride, [&](const uint32_t* src, uint32_t* dst, int n) {
        if (skip) {
            for (int i = 0; i < n; ++i)
                if (src[i] != *skip) dst[i] = src[i] | opaque;
        } else if (opaque == 0) {
            std::memcpy(dst, src, size_t(n) * 4);
        } else {
            for (int i = 0; i < n; ++i) dst[i] = src[i] | opaque;
        }
    });
}

void TCanvas::BlendPixels(int x, int y, const uint32_t* pixels, int width, int height, int stride) {
    const uint32_t opaque = surface_.opaque;
    ForClippedRows(x, y, pixels, width, height, stride, [&](const uint32_t* src, uint32_t* dst, int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t alpha = src[i] >> 24;
            if (alpha == 255) dst[i] = (src[i] & 0xFFFFFF) | opaque;
            else if (alpha) dst[i] = BlendPixel(dst[i], src[i] & 0xFFFFFF, alpha) | opaque;
        }
    });
}

void TCanvas::TextOut(int x, int y, const std::string& utf8) {
    if (utf8.empty() || IsNoColor(Font.Color()) || !surface_) return;
    const TTextCoverage text = Font.Handle()->Render(utf8);
    const TRect dest = TRect::Bounds(x + originX_, y + originY_, text.Width, text.Height).Intersect(clip_);
    if (dest.Empty()) return;  // also nothing renderable (e.g. only zero-width characters)
    const uint32_t rgb = ColorToRGB(Font.Color());
    const int srcX = dest.Left - (x + originX_), srcY = dest.Top - (y + originY_);
    const uint32_t opaque = surface_.opaque;
    for (int row = 0; row < dest.Height(); ++row) {
        const uint8_t* src = text.Alpha.data() + size_t(srcY + row) * text.Width + srcX;
        uint32_t* dst = surface_.Row(dest.Top + row) + dest.Left;
        for (int i = 0; i < dest.Width(); ++i)
            if (const uint32_t alpha = src[i]) dst[i] = BlendPixel(dst[i], rgb, alpha) | opaque;
    }
}

int TCanvas::TextWidth(const std::string& utf8) {
    return utf8.empty() ? 0 : Font.Handle()->TextWidth(utf8);
}

int TCanvas::TextHeight(const std::string&) { return Font.Handle()->Height(); }

// ---------------------------------------------------------------------------
// Pictures

void TGraphic::ReadData(const uint8_t* data, size_t size) {
    if (size < 4) throw EInvalidGraphic(StoredFaultMessage(TStoredFault::SizeMissing));
    const uint32_t length = ReadLE32(data);
    if (length > size - 4) throw EInvalidGraphic(StoredFaultMessage(TStoredFault::Truncated));
    LoadFromBytes(data + 4, length);
}

namespace {

std::map<std::string, TGraphicFactory>& GraphicClasses() {
    static std::map<std::string, TGraphicFactory> classes = {
        {"TBitmap", [] { return std::make_unique<TBitmap>(); }},
    };
    return classes;
}

}  // namespace

void RegisterGraphicClass(const std::string& className, TGraphicFactory factory) {
    GraphicClasses()[className] = std::move(factory);
}

void RegisterJPEGImage() {
    RegisterGraphicClass("TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

const TPropertyTable& TPicture::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TPersistent::ClassProperties());
        t.Binary<TPicture>("Data", [](TPicture& p, const std::vector<uint8_t>& bytes,
                                      TReadContext&) { p.ReadData(bytes.data(), bytes.size()); });
        return t;
    }();
    return table;
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> g) {
    graphic_ = std::move(g);
    if (OnChange) OnChange();
}

// The class name comes first so that the reader can make the right graphic;
// an empty name is a picture without a graphic.
void TPicture::ReadData(const uint8_t* data, size_t size) {
    if (size == 0) throw EInvalidGraphic("Picture data is empty");
    const size_t nameLength = data[0];
    if (1 + nameLength > size) throw EInvalidGraphic("Picture data is truncated");
    const std::string className(reinterpret_cast<const char*>(data + 1), nameLength);
    if (className.empty()) return SetGraphic(nullptr);
    auto it = GraphicClasses().find(className);
    if (it == GraphicClasses().end())
        throw EInvalidGraphic("Unknown picture format " + className);
    std::unique_ptr<TGraphic> graphic = it->second();
    graphic->ReadData(data + 1 + nameLength, size - 1 - nameLength);
    SetGraphic(std::move(graphic));
}

}  // namespace vcl
