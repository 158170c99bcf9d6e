// The image control: shows one picture.
//
// A picture placed at the control's top-left corner belongs to the form's
// layout (a backdrop with controls laid over its parts): when the form
// scales its layout, the picture is drawn scaled by the same ratio, so it
// stays under those controls. A centred picture is the control's content,
// placed by the control's own size: it keeps its pixel size, and its
// margins take up the change.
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

private:
    TPicture picture_;
    TScaleRatio layoutScale_;
};

}  // namespace vcl
