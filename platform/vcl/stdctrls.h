// Labels and push buttons.
#pragma once

#include "controls.h"

namespace vcl {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Text drawn over whatever lies behind it (when Transparent) and sized to
// that text (when AutoSize).
class TLabel : public TGraphicControl {
public:
    VCL_CLASSNAME(TLabel)
    explicit TLabel(TComponent* owner);
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Transparent = false;
    bool WordWrap = false;
    TAlignment Alignment = taLeftJustify;

    void SetCaption(const std::string& text) override;
    void FontChanged() override;
    void Loaded() override;
    void AdjustSize() override { AdjustBounds(); }
    void Paint(TCanvas& canvas) override;
    // The caption broken into lines no wider than `width` (WordWrap).
    std::vector<std::string> Lines(TCanvas& canvas, int width) const;

private:
    void AdjustBounds();
    bool autoSize_ = true;
};

// A push button that takes the focus: Enter and Space click it, and a
// modal result closes its form's modal showing.
class TButton : public TWinControl {
public:
    VCL_CLASSNAME(TButton)
    explicit TButton(TComponent* owner);
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    bool Default = false;
    bool Cancel = false;
    int ModalResult = 0;
    bool Pressed() const { return Press().Pushed(); }

    void Click() override;
    void Paint(TCanvas& canvas) override;
    void KeyDown(int key, TShiftState shift) override;

protected:
    void PressChanged() override { Invalidate(); }
};

}  // namespace vcl
