#include "extctrls.h"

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
    layoutScale_ = layoutScale_.Then(m, d);
}

}  // namespace vcl
