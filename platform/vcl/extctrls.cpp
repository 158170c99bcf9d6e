/*
 * Draws a picture inside a control and starts its decoding early when it is about to be seen.
 * Loaded and ScaleBy both lead to PreparePicture, which asks for the same PictureScale() that
 * Paint draws with. A change of the picture invalidates the control.
 */
#include "extctrls.h"

#include "forms.h"

namespace vcl {

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    width_ = 105;
    height_ = 105;
    picture_.OnChange = [this] { Invalidate(); };
}

const TPropertyTable& TImage::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TGraphicControl::ClassProperties());
        t.Object<TImage>("Picture", [](TImage& i) { return &i.picture_; });
        t.Bool<TImage>("Center", [](TImage& i, bool v) { i.Center = v; });
        t.Bool<TImage>("Stretch", [](TImage& i, bool v) { i.Stretch = v; });
        t.Bool<TImage>("Transparent", [](TImage& i, bool v) { i.Transparent = v; });
        return t;
    }();
    return table;
}

TPoint TImage::PicturePos() const {
    if (!Center) return {0, 0};
    // A 200-pixel picture in a 105-pixel control gives -95 / 2 = -47, so it overhangs both sides.
    return {(width_ - picture_.Width()) / 2, (height_ - picture_.Height()) / 2};
}

void TImage::Paint(TCanvas& canvas) {
    TGraphic* graphic = picture_.Graphic();
    if (!graphic || graphic->Empty()) return;
    const TPoint p = PicturePos();
    graphic->DrawScaled(canvas, p.X, p.Y, PictureScale());
}

void TImage::ScaleBy(int m, int d) {
    TGraphicControl::ScaleBy(m, d);
    // During loading this is left to Loaded, or to a later ScaleBy where the form scales for the
    // screen.
    if (!(ComponentState & csLoading)) PreparePicture();
}

void TImage::Loaded() {
    TGraphicControl::Loaded();
    if (const TCustomForm* form = ParentForm(); form && !form->ScalesForScreen()) PreparePicture();
}

void TImage::PreparePicture() {
    TGraphic* graphic = picture_.Graphic();
    if (!graphic || graphic->Empty()) return;
    // Seen with the form when it and every parent up to the form are visible.
    const TControl* c = this;
    for (; c && !dynamic_cast<const TCustomForm*>(c); c = c->Parent())
        if (!c->Visible()) return;
    // c is null when the parent chain ends without a form; nothing is prepared then.
    if (c) graphic->PrepareAhead(PictureScale());
}

}  // namespace vcl
