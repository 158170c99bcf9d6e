// The speed button: a graphic control that acts as a push button, flat
// (edges only under the pointer) or raised, with an optional glyph.
#pragma once

#include "controls.h"

namespace vcl {

class TSpeedButton : public TGraphicControl {
public:
    VCL_CLASSNAME(TSpeedButton)
    explicit TSpeedButton(TComponent* owner);
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    TBitmap& Glyph() { return glyph_; }
    int GroupIndex = 0;
    bool Transparent = true;
    int Margin = -1;
    int Spacing = 4;

    enum class TState { Up, Down };
    TState State() const { return Press().Pushed() ? TState::Down : TState::Up; }
    bool MouseInControl() const { return mouseIn_; }

    // Where the glyph's top-left corner goes, in the button's coordinates,
    // when the button is up.
    TPoint GlyphPos() const;
    // The glyph is part of the button's face: it is drawn scaled by the
    // ratio the form scaled the button by.
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;

protected:
    void PressChanged() override { Invalidate(); }

private:
    void PaintFrame(TCanvas& canvas, bool down);
    void InvalidateEdge();
    bool flat_ = false;
    TBitmap glyph_;
    bool hasGlyph_ = false;
    bool mouseIn_ = false;
};

}  // namespace vcl
