/*
 * Lays out, paints and drives a row of tab buttons above a stack of pages that share one
 * rectangle. A sheet joins or leaves through its own SetParent, which calls InsertPage or
 * RemovePage, so pages_ keeps the order in which sheets were attached. Mouse, keyboard and the
 * stored ActivePage name all end in SetActivePage, which hides one sheet and shows another.
 * TabRects serves both painting and hit testing, and the row's height, taken from the font, sets
 * where the pages begin.
 */
#include "comctrls.h"

#include <algorithm>

namespace vcl {

namespace {
// Gaps of the button-style tab row, and the margin around the page area.
constexpr int kRowTop = 2, kButtonGap = 3, kButtonPadX = 9, kButtonPadY = 4, kMargin = 4, kPageGap = 6;
}

// ---------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    // A page takes its page control's colour and is shown only while active.
    parentColor_ = true;
    visible_ = false;
}

const TPropertyTable& TTabSheet::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TWinControl::ClassProperties());
        return t;
    }();
    return table;
}

// The old page control drops the sheet while pageControl_ still names it, and the new one takes it
// only after the base class has set parent_. A parent that is not a page control leaves
// pageControl_ null. Setting the same parent again moves the sheet to the end of the row.
void TTabSheet::SetParent(TWinControl* parent) {
    if (pageControl_) pageControl_->RemovePage(this);
    pageControl_ = dynamic_cast<TPageControl*>(parent);
    TWinControl::SetParent(parent);
    if (pageControl_) pageControl_->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    for (int i = 0; i < pageControl_->PageCount(); ++i)
        if (pageControl_->Pages(i) == this) return i;
    return -1;
}

void TTabSheet::SetCaption(const std::string& text) {
    TWinControl::SetCaption(text);
    if (pageControl_) pageControl_->Invalidate();
}

// ---------------------------------------------------------------- TPageControl

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    parentColor_ = true;
    TabStop = true;
    width_ = 289;
    height_ = 193;
}

const TPropertyTable& TPageControl::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TWinControl::ClassProperties());
        t.Enum<TPageControl, TTabStyle>("Style", {"tsTabs", "tsButtons", "tsFlatButtons"},
                                        [](TPageControl& p, TTabStyle s) { p.Style = s; });
        // The page is read after the control that names it: resolve it once
        // the whole definition stands.
        t.Add("ActivePage", [](TPersistent& p, const TPropValue& v, TReadContext& c) {
            if (v.type != TValueType::vaIdent) throw EReadError(c.path + ": page name expected");
            auto& pc = static_cast<TPageControl&>(p);
            TComponent* root = c.root;
            const std::string name = v.text, path = c.path;
            // The closure runs after this handler has returned, so it copies the name and path
            // instead of referring to v and c. The page control is held by reference and must
            // still exist when the fixups run.
            c.fixups->push_back([&pc, root, name, path] {
                auto* page = dynamic_cast<TTabSheet*>(root->FindComponent(name));
                // A sheet of another page control is refused like a missing one, because
                // SetActivePage does not check that its argument is in pages_.
                if (!page || page->PageControl() != &pc) throw EReadError(path + ": unknown page " + name);
                pc.SetActivePage(page);
            });
        });
        return t;
    }();
    return table;
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    const TRect r = AlignRect();
    page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    if (!active_) SetActivePage(page);
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
    // Erasing comes before choosing a replacement, so front() cannot return the sheet that is
    // leaving. Removing an inactive sheet leaves the selection alone.
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    if (active_ == page) {
        active_ = nullptr;
        if (!pages_.empty()) SetActivePage(pages_.front());
    }
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page == active_) return;
    if (active_) active_->SetVisible(false);
    active_ = page;
    if (active_) active_->SetVisible(true);
    Invalidate();
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SelectNextPage(bool forward) {
    const int n = PageCount();
    if (n == 0) return;
    const int i = ActivePageIndex();
    // Adding n - 1 steps back by one and wraps: with three pages, backward from page 0 gives (0 +
    // 2) % 3 = 2, and forward from page 2 gives (2 + 1) % 3 = 0.
    SetActivePage(pages_[(i + (forward ? 1 : n - 1)) % n]);
}

int TPageControl::TabHeight() const {
    TCanvas measure{TSurface{}};
    measure.Font.Assign(font_);
    return measure.TextHeight("Hg") + 2 * kButtonPadY;
}

std::vector<TRect> TPageControl::TabRects() {
    TCanvas measure{TSurface{}};
    measure.Font.Assign(font_);
    std::vector<TRect> rects;
    int x = kRowTop;
    const int h = TabHeight();
    for (TTabSheet* page : pages_) {
        const int w = measure.TextWidth(page->Caption()) + 2 * kButtonPadX;
        rects.push_back(TRect::Bounds(x, kRowTop, w, h));
        // A caption 40 pixels wide makes a tab of 40 + 18 = 58, so with the first tab at x = 2 the
        // second starts at 2 + 58 + 3 = 63.
        x += w + kButtonGap;
    }
    return rects;
}

TRect TPageControl::AlignRect() const {
    const int top = kRowTop + TabHeight() + kPageGap;
    // With a text height of 13 a tab is 21 high and the pages start at 2 + 21 + 6 = 29; at 289 by
    // 193 the area is {4, 29, 285, 189}. The max calls keep a control smaller than its tab row
    // from yielding a negative size.
    return {kMargin, top, std::max(kMargin, width_ - kMargin), std::max(top, height_ - kMargin)};
}

void TPageControl::AlignControls() {
    const TRect r = AlignRect();
    // Hidden sheets are sized too, so switching pages needs no new layout.
    for (TTabSheet* page : pages_) page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    TWinControl::AlignControls();
}

void TPageControl::FontChanged() {
    TWinControl::FontChanged();
    // The tab height follows the font, so the top edge of the pages moves with it.
    if (!(ComponentState & csLoading)) AlignControls();
}

void TPageControl::Paint(TCanvas& canvas) {
    canvas.FillRect(ClientRect(), color_);
    canvas.Font.Assign(font_);
    const auto rects = TabRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        const TRect& r = rects[i];
        const bool down = pages_[i] == active_;
        DrawButtonFace(canvas, r, down);
        const int shift = down ? 1 : 0;
        const std::string& text = pages_[i]->Caption();
        canvas.TextOut(r.Left + kButtonPadX + shift, r.Top + kButtonPadY + shift, text);
        if (down && Focused()) canvas.DrawFocusRect(r.Inflate(-3));
    }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft) return;
    const auto rects = TabRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains(x, y)) {
            SetActivePage(pages_[i]);
            return;
        }
}

void TPageControl::KeyDown(int key, TShiftState shift) {
    if (key == vk::Tab && (shift & ssCtrl)) SelectNextPage(!(shift & ssShift));
    // The arrows move one page along the row and stop at its ends.
    else if (key == vk::Right && ActivePageIndex() + 1 < PageCount()) SelectNextPage(true);
    else if (key == vk::Left && ActivePageIndex() > 0) SelectNextPage(false);
}

}  // namespace vcl
