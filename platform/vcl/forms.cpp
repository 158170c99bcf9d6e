#include "forms.h"

#include <algorithm>

#include "backend.h"
#include "resources.h"

namespace vcl {

TScreen* Screen = nullptr;

TFrameMetrics FrameMetrics(TFormBorderStyle style) {
    switch (style) {
        case bsNone: return {0, 0};
        case bsSizeToolWin: return {8, 20};
        case bsToolWindow: return {3, 20};
        case bsSizeable: return {8, 23};
        default: return {3, 23};
    }
}

namespace {
backend::TFrame FrameOf(TFormBorderStyle style) {
    switch (style) {
        case bsNone: return backend::TFrame::None;
        case bsSingle: return backend::TFrame::Single;
        case bsDialog: return backend::TFrame::Dialog;
        case bsToolWindow: return backend::TFrame::Tool;
        case bsSizeToolWin: return backend::TFrame::SizeTool;
        default: return backend::TFrame::Sizeable;
    }
}
}  // namespace

TPoint CenteredOnScreen(const TRect& screen, int width, int height) {
    return {screen.Left + std::max(0, (screen.Width() - width) / 2),
            screen.Top + std::max(0, (screen.Height() - height) / 2)};
}

// ---------------------------------------------------------------- TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    visible_ = false;
    width_ = 320;
    height_ = 240;
    if (Screen) Screen->Forms.push_back(this);
}

TCustomForm::~TCustomForm() {
    ComponentState |= csDestroying;
    capture_ = hover_ = nullptr;
    activeControl_ = nullptr;
    if (Application) Application->FormDestroyed(this);
    if (Screen) {
        auto& forms = Screen->Forms;
        forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
        if (Screen->ActiveForm == this) Screen->ActiveForm = nullptr;
    }
    // The children go before the window they paint on.
    while (!controls_.empty()) delete controls_.back();
    if (native_) backend::DestroyWindow(native_);
}

const TPropertyTable& TCustomForm::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TWinControl::ClassProperties());
        t.Enum<TCustomForm, TFormBorderStyle>(
            "BorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
            [](TCustomForm& f, TFormBorderStyle s) { f.SetBorderStyle(s); });
        t.Enum<TCustomForm, TPosition>(
            "Position",
            {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
             "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
            [](TCustomForm& f, TPosition p) { f.Position = p; });
        t.Enum<TCustomForm, TWindowState>("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"},
                                          [](TCustomForm& f, TWindowState s) { f.WindowState = s; });
        t.Int<TCustomForm>("PixelsPerInch", [](TCustomForm& f, int v) { f.PixelsPerInch = v; });
        t.Int<TCustomForm>("TextHeight", [](TCustomForm& f, int v) { f.TextHeight = v; });
        // Only decides the order of creation events, of which these forms
        // have none.
        t.Bool<TCustomForm>("OldCreateOrder", [](TCustomForm&, bool) {});
        return t;
    }();
    return table;
}

void TCustomForm::InitInheritedComponent() { ReadComponentResource(this, ClassName()); }

void TCustomForm::Loaded() {
    TWinControl::Loaded();
    ScaleForScreen();
    AlignControls();
}

bool TCustomForm::ScalesForScreen() const {
    return PixelsPerInch > 0 && (Screen ? Screen->PixelsPerInch() : 96) != PixelsPerInch;
}

// At a density other than the layout's the window font is rescaled by the
// ratio of densities; where its text height then differs from the stored
// one, the whole layout is rescaled by the ratio of text heights.
void TCustomForm::ScaleForScreen() {
    if (!ScalesForScreen()) return;
    const int ppi = Screen ? Screen->PixelsPerInch() : 96;
    adoptingFont_ = true;
    font_.SetHeight(MulDiv(font_.Height(), ppi, PixelsPerInch));
    adoptingFont_ = false;
    font_.PixelsPerInch = ppi;
    TCanvas measure{TSurface{}};
    measure.Font.Assign(font_);
    const int newHeight = measure.TextHeight("0");
    if (newHeight != TextHeight && TextHeight > 0) {
        const int cw = ClientWidth(), ch = ClientHeight();
        for (TControl* c : controls_) c->ScaleBy(newHeight, TextHeight);
        SetClientSize(MulDiv(cw, newHeight, TextHeight), MulDiv(ch, newHeight, TextHeight));
    }
    PixelsPerInch = ppi;
    for (TControl* c : controls_) c->ParentFontChanged();
}

TRect TCustomForm::ClientRect() const {
    const TFrameMetrics m = FrameMetrics(borderStyle_);
    return {0, 0, std::max(0, width_ - 2 * m.border), std::max(0, height_ - 2 * m.border - m.caption)};
}

void TCustomForm::SetClientSize(int width, int height) {
    const TFrameMetrics m = FrameMetrics(borderStyle_);
    SetBounds(left_, top_, width + 2 * m.border, height + 2 * m.border + m.caption);
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
    const bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    if (resized) {
        if (native_) backend::SetClientSize(native_, ClientWidth(), ClientHeight());
        if (!(ComponentState & csLoading)) AlignControls();
        InvalidateClient(ClientRect());
    }
}

void TCustomForm::SetCaption(const std::string& text) {
    caption_ = text;
    // The main window's title on this desktop is the application title: the
    // taskbar shows the program, never this window's own caption.
    if (native_ && !(Application && Application->MainForm() == this)) backend::SetTitle(native_, text);
}

void TCustomForm::SetVisible(bool v) {
    if (ComponentState & csLoading) {
        visible_ = v;  // a definition that says Visible shows the form later
        return;
    }
    if (v) Show();
    else Hide();
}

void TCustomForm::EnsureNative() {
    if (native_) return;
    backend::TWindowParams p;
    const bool isMain = Application && Application->MainForm() == this;
    p.title = isMain ? Application->Title() : caption_;
    p.frame = FrameOf(borderStyle_);
    p.clientWidth = ClientWidth();
    p.clientHeight = ClientHeight();
    p.skipTaskbar = !isMain;
    native_ = backend::CreateWindow(static_cast<backend::TWindowEvents*>(this), p);
    // Tied to the application's window as the class library's application
    // window owns every top-level window.
    if (Application) backend::SetGroupLeader(native_, Application->NativeWindow());
    if (isMain) {
        if (const TResource* icon = FindResource("1", rt::ICON))
            backend::SetIcon(native_, icon->data, icon->size);
    } else {
        // Tool windows and dialogs carry no icon in their caption; without
        // one of its own a window manager would show the group's.
        backend::SetBlankIcon(native_);
    }
}

void TCustomForm::PlaceOnScreen() {
    if (placed_) return;
    placed_ = true;
    if (Position == poScreenCenter || Position == poDesktopCenter || Position == poMainFormCenter ||
        Position == poOwnerFormCenter) {
        // Centred by the frame the window manager really draws where it
        // tells it; the layout's assumed frame otherwise.
        int outerWidth = width_, outerHeight = height_;
        if (TRect frame; backend::FrameExtents(native_, frame)) {
            outerWidth = ClientWidth() + frame.Left + frame.Right;
            outerHeight = ClientHeight() + frame.Top + frame.Bottom;
        }
        const TPoint centred = CenteredOnScreen(backend::PrimaryScreen(), outerWidth, outerHeight);
        int x = centred.X, y = centred.Y;
        // On a desktop of several monitors a window that would land on
        // another monitor than the active window is centred on that one.
        TCustomForm* active = Screen ? Screen->ActiveForm : nullptr;
        if (active && active != this && active->native_) {
            const TRect mine = backend::MonitorOf(TRect::Bounds(x, y, outerWidth, outerHeight));
            const TRect theirs = backend::MonitorOf(active->BoundsRect());
            if (!(mine == theirs)) {
                x = theirs.Left + (theirs.Width() - outerWidth) / 2;
                y = theirs.Top + (theirs.Height() - outerHeight) / 2;
            }
        }
        left_ = x;
        top_ = y;
    }
    backend::SetPosition(native_, left_, top_);
}

void TCustomForm::Show() {
    EnsureNative();
    PlaceOnScreen();
    visible_ = true;
    if (WindowState == wsMaximized) backend::SetMaximized(native_);
    backend::Show(native_);
    if (WindowState == wsMinimized) backend::SetMinimized(native_);
    backend::Raise(native_);
    if (sizeToContentWhenShown_) {
        sizeToContentWhenShown_ = false;
        AdjustSizes(this);
    }
    if (Screen) Screen->ActiveForm = this;
    if (!activeControl_) FocusFirst();
    InvalidateClient(ClientRect());
    PaintDirty();  // the first frame goes out at once
}

void TCustomForm::AdjustSizes(TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        c->AdjustSize();
        if (auto* w = dynamic_cast<TWinControl*>(c)) AdjustSizes(w);
    }
}

void TCustomForm::Hide() {
    visible_ = false;
    capture_ = nullptr;
    if (native_) backend::Hide(native_);
}

void TCustomForm::Close() {
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    if (Application && Application->MainForm() == this) Application->Terminate();
    else Hide();
}

// Counts modal showings, so a click that ran one knows its pointer position
// has gone stale.
static unsigned g_modalShowings = 0;

TModalResult TCustomForm::ShowModal() {
    if (visible_ || !enabled_) throw EInvalidOperation("Cannot make a visible window modal");
    ++g_modalShowings;
    // Every other window that can take input stops taking it while this
    // one is shown; the guard gives it back whatever happens inside.
    std::vector<TCustomForm*> disabled;
    for (TCustomForm* f : Screen->Forms)
        if (f != this && f->visible_ && f->enabled_) {
            f->enabled_ = false;
            f->capture_ = nullptr;
            disabled.push_back(f);
        }
    TCustomForm* previous = Screen->ActiveForm;
    struct Restore {
        TCustomForm* self;
        std::vector<TCustomForm*>& disabled;
        TCustomForm* previous;
        ~Restore() {
            self->Hide();
            self->modal_ = false;
            for (TCustomForm* f : disabled)
                if (std::find(Screen->Forms.begin(), Screen->Forms.end(), f) != Screen->Forms.end()) {
                    f->enabled_ = true;
                    // The pointer moved unseen meanwhile: the next motion says where it is.
                    f->HandleMouseLeave();
                }
            if (Screen->ActiveForm == self || !Screen->ActiveForm) {
                Screen->ActiveForm = previous;
                if (previous && previous->native_ && previous->visible_) backend::Raise(previous->native_);
            }
        }
    } restore{this, disabled, previous};

    modal_ = true;
    ModalResult = mrNone;
    EnsureNative();
    if (previous && previous->native_) backend::SetModalFor(native_, previous->native_);
    Show();
    if (Application->OnModalBegin) Application->OnModalBegin(*this);
    while (ModalResult == mrNone) {
        if (Application->Terminated()) {
            ModalResult = mrCancel;
            break;
        }
        Application->HandleMessage();
    }
    return ModalResult;
}

// Destroyed from outside (another client closed the X window): nothing of
// it can be shown any more. A modal showing of it ends as a close request
// ends it, and the main window's end is the program's.
void TCustomForm::Destroyed() {
    backend::DestroyWindow(native_);
    native_ = nullptr;
    visible_ = false;
    placed_ = false;
    capture_ = hover_ = nullptr;
    dirty_.clear();
    if (modal_) ModalResult = mrCancel;
    else if (Application && Application->MainForm() == this) Application->Terminate();
}

void TCustomForm::SetActiveControl(TWinControl* c) {
    if (c == activeControl_) return;
    TWinControl* old = activeControl_;
    activeControl_ = c;
    if (old) old->FocusChanged();
    if (c) c->FocusChanged();
}

namespace {

// The first control that takes the focus in the order Tab walks them: the
// windowed children by tab order (creation order among equals), each one's
// own turn before its children's. Hidden or disabled ones are passed over
// with everything inside them.
TWinControl* FirstInTabOrder(TWinControl* parent) {
    std::vector<TWinControl*> children;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* c = dynamic_cast<TWinControl*>(parent->Controls(i)); c && c->Visible() && c->Enabled())
            children.push_back(c);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
    for (TWinControl* c : children) {
        if (c->TabStop) return c;
        if (TWinControl* inner = FirstInTabOrder(c)) return inner;
    }
    return nullptr;
}

}  // namespace

void TCustomForm::FocusFirst() {
    if (TWinControl* first = FirstInTabOrder(this)) SetActiveControl(first);
}

void TCustomForm::ControlDestroyed(TControl* c) {
    if (capture_ == c) capture_ = nullptr;
    if (hover_ == c) hover_ = nullptr;
    if (activeControl_ == c) activeControl_ = nullptr;
}

TControl* TCustomForm::RouteTarget(int x, int y) {
    if (!ClientRect().Contains(x, y)) return nullptr;
    return ControlAtPos(x, y);
}

void TCustomForm::UpdateHover(int x, int y) {
    TControl* target = RouteTarget(x, y);
    if (target == this) target = nullptr;
    if (target != hover_) {
        if (hover_) hover_->MouseLeave();
        hover_ = target;
        if (hover_) hover_->MouseEnter();
    }
    TCursor cursor = crDefault;
    if (target) {
        const TPoint o = target->FormOrigin();
        cursor = target->CursorAt(x - o.X, y - o.Y);
    } else {
        cursor = Cursor;
    }
    cursor_ = cursor;
    backend::SetCursor(cursor);
}

void TCustomForm::HandleMouseMove(int x, int y, TShiftState shift) {
    if (!enabled_) return;
    if (!capture_) UpdateHover(x, y);
    if (TControl* target = capture_ ? capture_ : hover_) {
        const TPoint o = target->FormOrigin();
        target->FollowPress(target->ClientRect().Contains(x - o.X, y - o.Y));
        target->MouseMove(shift, x - o.X, y - o.Y);
    }
}

void TCustomForm::HandleMouseLeave() {
    if (capture_) return;
    if (hover_) hover_->MouseLeave();
    hover_ = nullptr;
}

void TCustomForm::HandleMouseDown(TMouseButton button, int x, int y, int clicks, TShiftState shift) {
    if (!enabled_) return;
    if (Screen) Screen->ActiveForm = this;
    TControl* target = capture_ ? capture_ : RouteTarget(x, y);
    if (!target) return;
    if (!capture_) UpdateHover(x, y);
    if (auto* w = dynamic_cast<TWinControl*>(target); w && w != this && w->TabStop && w->CanFocus())
        w->SetFocus();
    const TPoint o = target->FormOrigin();
    if (target->ControlStyle & csCaptureMouse) capture_ = target;
    // A control that takes double clicks gets the second press of one as a
    // double click, and that press begins no click; the others get it as a
    // press of its own. The double click's handler may destroy the control
    // (and this window with it).
    const bool asDouble = clicks >= 2 && clicks % 2 == 0 && (target->ControlStyle & csDoubleClicks);
    if (button == mbLeft && asDouble) {
        TControlTracker tracked(target);
        target->DblClick();
        if (!tracked) return;
    } else if (button == mbLeft && (target->ControlStyle & csClickEvents)) {
        target->BeginPress();
    }
    target->MouseDown(button, asDouble ? shift | ssDouble : shift, x - o.X, y - o.Y);
}

void TCustomForm::HandleMouseUp(TMouseButton button, int x, int y, TShiftState shift) {
    if (!enabled_) {
        capture_ = nullptr;
        return;
    }
    TControl* target = capture_ ? capture_ : RouteTarget(x, y);
    capture_ = nullptr;
    const unsigned modalShowings = g_modalShowings;
    if (target) {
        const TPoint o = target->FormOrigin();
        const int lx = x - o.X, ly = y - o.Y;
        const bool click = button == mbLeft && target->EndPress(target->ClientRect().Contains(lx, ly));
        // MouseUp and the click may run the program's code, which may
        // destroy the control, or this window and the control with it.
        TControlTracker self(this), tracked(target);
        target->MouseUp(button, shift, lx, ly);
        if (click && tracked) target->Click();
        if (!self) return;
    }
    // The control that a handler may have removed is gone from the routing
    // now; what lies under the pointer gets the hover.
    if (ClientRect().Contains(x, y) && enabled_ && modalShowings == g_modalShowings)
        UpdateHover(x, y);
}

void TCustomForm::HandleKeyDown(int key, TShiftState shift) {
    if (!enabled_) return;
    if (DialogKey(key, shift)) return;
    if (activeControl_) activeControl_->KeyDown(key, shift);
}

void TCustomForm::HandleActivate() {
    if (!enabled_) return;
    if (Screen) Screen->ActiveForm = this;
    if (!activeControl_) FocusFirst();
}

void TCustomForm::HandleResize(int clientWidth, int clientHeight) {
    if (clientWidth == ClientWidth() && clientHeight == ClientHeight()) return;
    SetClientSize(clientWidth, clientHeight);
}

void TCustomForm::InvalidateClient(const TRect& r) {
    const TRect area = r.Intersect(ClientRect());
    if (area.Empty()) return;
    for (TRect& d : dirty_)
        if (!d.Intersect(area).Empty()) {
            d = d.Union(area);
            return;
        }
    dirty_.push_back(area);
    // Many scattered rectangles cost more to push one by one than as one.
    if (dirty_.size() > 8) {
        TRect all = dirty_[0];
        for (auto& d : dirty_) all = all.Union(d);
        dirty_.assign(1, all);
    }
}

TSurface TCustomForm::Surface() const { return native_ ? backend::Surface(native_) : TSurface{}; }

void TCustomForm::PaintDirty() {
    if (dirty_.empty() || !visible_ || !native_) return;
    const TSurface surface = backend::Surface(native_);
    if (!surface) return;
    std::vector<TRect> rects;
    rects.swap(dirty_);
    TCanvas canvas(surface);
    for (const TRect& r : rects) {
        canvas.SetClipRect(r);
        PaintTree(canvas, {0, 0});
        paintedPixels_ += static_cast<long long>(r.Width()) * r.Height();
    }
    backend::Present(native_, rects);
}

uintptr_t TCustomForm::Handle() const { return native_ ? backend::Handle(native_) : 0; }

// ---------------------------------------------------------------- TScreen

int TScreen::Width() const { return backend::PrimaryScreen().Width(); }
int TScreen::Height() const { return backend::PrimaryScreen().Height(); }
int TScreen::PixelsPerInch() const { return ppiOverride_ ? ppiOverride_ : backend::ScreenDpi(); }

}  // namespace vcl
