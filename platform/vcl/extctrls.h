// The image control: shows one picture.
//
// A picture placed at the control's top-left corner belongs to the form's
// layout (a backdrop with controls laid over its parts): when the form
// scales its layout, the picture is drawn scaled by the same ratio, so it
// stays under those controls. A centred picture is the control's content,
// placed by the control's own size: it keeps its pixel size, and its
// margins take up the change.
//
// A picture decodes at its first painting. Once the image's layout is final
// (loaded, and rescaled for the screen where its form is), a picture that
// its form shows at once starts decoding ahead on a worker thread, while
// the rest of the window is built and mapped; one on a hidden page waits
// for its page to be shown.
#pragma once

#include "controls.h"

namespace vcl {

class TImage : public TGraphicControl {
public:
    VCL_CLASSNAME(TImage)
    explicit TImage(TComponent* owner);
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    TPicture& Picture() { return picture_; }
    bool Center = false;
    bool Stretch = false;
    bool Transparent = false;

    // The picture's top-left corner in the control: centred by halving the
    // differences (truncating toward zero) when Center is on, else 0, 0.
    TPoint PicturePos() const;
    // The ratio the picture is drawn at: the layout's, unless centred.
    TScaleRatio PictureScale() const { return Center ? TScaleRatio{} : layoutScale_; }
    void Paint(TCanvas& canvas) override;
    void ScaleBy(int m, int d) override;
    void Loaded() override;

private:
    // Has the picture decoded ahead, at the size it will be drawn, when the
    // image will be seen as soon as its form is shown.
    void PreparePicture();
    TPicture picture_;
};

}  // namespace vcl
