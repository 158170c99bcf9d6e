#include "buttons.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;
    width_ = 23;
    height_ = 22;
    glyph_.Transparent = true;
}

const TPropertyTable& TSpeedButton::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TGraphicControl::ClassProperties());
        t.Bool<TSpeedButton>("Flat", [](TSpeedButton& b, bool v) { b.SetFlat(v); });
        t.Binary<TSpeedButton>("Glyph.Data", [](TSpeedButton& b, const std::vector<uint8_t>& d, TReadContext&) {
            b.glyph_.ReadData(d.data(), d.size());
            b.hasGlyph_ = !b.glyph_.Empty();
            b.Invalidate();
        });
        t.Int<TSpeedButton>("GroupIndex", [](TSpeedButton& b, int v) { b.GroupIndex = v; });
        t.Int<TSpeedButton>("Margin", [](TSpeedButton& b, int v) { b.Margin = v; });
        t.Int<TSpeedButton>("Spacing", [](TSpeedButton& b, int v) { b.Spacing = v; });
        t.Int<TSpeedButton>("NumGlyphs", [](TSpeedButton&, int) {});
        t.Bool<TSpeedButton>("Transparent", [](TSpeedButton& b, bool v) { b.Transparent = v; });
        return t;
    }();
    return table;
}

void TSpeedButton::SetFlat(bool v) {
    flat_ = v;
    Invalidate();
}

// The glyph, at its drawn size, is centred in the button's face, the
// rectangle shrunk by one pixel on each side; an odd remainder goes right
// and down. With a glyph larger than the face the corner lies outside it
// and the glyph is cut.
TPoint TSpeedButton::GlyphPos() const {
    const int faceW = width_ - 2, faceH = height_ - 2;
    const int glyphW = layoutScale_.Apply(glyph_.Width()), glyphH = layoutScale_.Apply(glyph_.Height());
    return {1 + (faceW - glyphW + 1) / 2, 1 + (faceH - glyphH + 1) / 2};
}


void TSpeedButton::PaintFrame(TCanvas& canvas, bool down) {
    const TRect r = ClientRect();
    if (flat_) {
        if (down) canvas.Frame3D(r, clBtnShadow, clBtnHighlight);
        else if (mouseIn_ && enabled_) canvas.Frame3D(r, clBtnHighlight, clBtnShadow);
        return;
    }
    DrawButtonFace(canvas, r, down);
}

void TSpeedButton::Paint(TCanvas& canvas) {
    const bool down = Press().Pushed();
    PaintFrame(canvas, down);
    const int shift = down ? 1 : 0;
    if (hasGlyph_) {
        const TPoint p = GlyphPos();
        glyph_.DrawScaled(canvas, p.X + shift, p.Y + shift, layoutScale_);
    }
    if (!caption_.empty()) {
        canvas.Font.Assign(font_);
        if (!enabled_) canvas.Font.SetColor(clGrayText);
        const int tw = canvas.TextWidth(caption_), th = canvas.TextHeight(caption_);
        const int x = 1 + (width_ - 2 - tw + 1) / 2, y = 1 + (height_ - 2 - th + 1) / 2;
        canvas.TextOut(x + shift, y + shift, caption_);
    }
}

// The form begins the press of a single press. The second press of a double
// click, which it hands over as a double click, is a press of the button's
// own too: it pushes the button in and clicks again on its release.
void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int, int) {
    if (button == mbLeft && (shift & ssDouble)) BeginPress();
}

// Gaining or losing the hover changes a flat button's one-pixel edge and
// nothing inside it, so only the four sides are repainted.
void TSpeedButton::InvalidateEdge() {
    if (!flat_) return;
    InvalidateRect({0, 0, width_, 1});
    InvalidateRect({0, height_ - 1, width_, height_});
    InvalidateRect({0, 1, 1, height_ - 1});
    InvalidateRect({width_ - 1, 1, width_, height_ - 1});
}

void TSpeedButton::MouseEnter() {
    if (mouseIn_ || !enabled_) return;
    mouseIn_ = true;
    if (!Press().Pushed()) InvalidateEdge();
}

void TSpeedButton::MouseLeave() {
    if (!mouseIn_) return;
    mouseIn_ = false;
    if (!Press().Pushed()) InvalidateEdge();
}

}  // namespace vcl
