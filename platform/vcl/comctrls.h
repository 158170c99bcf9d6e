// The page control: a row of tabs (or push buttons) over a stack of pages,
// of which one is shown.
#pragma once

#include "controls.h"

namespace vcl {

class TPageControl;

class TTabSheet : public TWinControl {
public:
    VCL_CLASSNAME(TTabSheet)
    explicit TTabSheet(TComponent* owner);
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    TPageControl* PageControl() const { return pageControl_; }
    void SetParent(TWinControl* parent) override;
    int PageIndex() const;
    void SetCaption(const std::string& text) override;

private:
    TPageControl* pageControl_ = nullptr;
};

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

class TPageControl : public TWinControl {
public:
    VCL_CLASSNAME(TPageControl)
    explicit TPageControl(TComponent* owner);
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(index); }
    TTabSheet* ActivePage() const { return active_; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // The next page after the active one (or before it), wrapping round.
    void SelectNextPage(bool forward);

    TTabStyle Style = tsTabs;

    // The tab buttons' rectangles, in the control's coordinates.
    std::vector<TRect> TabRects();
    TRect AlignRect() const override;   // the area a page fills
    void AlignControls() override;

    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(int key, TShiftState shift) override;
    void FontChanged() override;

    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);

private:
    int TabHeight() const;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

}  // namespace vcl
