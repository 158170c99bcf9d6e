// The image control: shows one picture at its own pixel size.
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
    void Paint(TCanvas& canvas) override;

private:
    TPicture picture_;
};

}  // namespace vcl
