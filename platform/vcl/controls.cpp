/*
 * Implements the control tree: geometry, alignment, inherited font and colour, invalidation, hit
 * testing, press tracking and painting. Changes to a control travel up, as Invalidate clips a
 * rectangle through the parents to the form and SetBounds asks the parent to realign. Font and
 * colour changes travel down, each child deciding by its parentFont_ or parentColor_ flag whether
 * to adopt them. While csLoading is set, invalidation and the realignment that follows a resize
 * are held back. Parents delete their children, and each child's destructor takes it out of the
 * parent's list and empties its trackers.
 */
#include "controls.h"

#include <algorithm>

#include "forms.h"

namespace vcl {

namespace {

TColor ColorValue(const TPropValue& v, const TReadContext& c) {
    if (v.IsInteger()) return static_cast<TColor>(v.integer);
    TColor color;
    // An identifier that IdentToColor does not know falls through to the same error as a value of
    // the wrong type.
    if (v.type == TValueType::vaIdent && IdentToColor(v.text, color)) return color;
    throw EReadError(c.path + ": colour expected");
}

}  // namespace

// Matches the exact spelling, case included, and leaves `cursor` untouched when the name is
// unknown.
bool IdentToCursor(const std::string& ident, TCursor& cursor) {
    static const std::pair<const char*, TCursor> names[] = {
        {"crDefault", crDefault}, {"crArrow", crArrow}, {"crIBeam", crIBeam},
        {"crHandPoint", crHandPoint}};
    for (auto& [n, c] : names)
        if (ident == n) {
            cursor = c;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
    font_.OnChange = [this] {
        // A font change counts as the control's own choice unless adoptingFont_ is set, as it is
        // while the parent's font is being copied in. FontChanged runs in both cases.
        if (!adoptingFont_) parentFont_ = false;
        FontChanged();
    };
}

TControl::~TControl() {
    // Trackers are emptied but not unlinked: with control_ null their destructors return at once
    // and do not walk this list.
    for (TControlTracker* t = trackers_; t; t = t->next_) t->control_ = nullptr;
    ComponentState |= csDestroying;
    // ParentForm relies on a dynamic_cast, so a form whose own destruction has already reached
    // ~TWinControl is no longer found and gets no call from the children deleted there.
    if (TCustomForm* form = ParentForm()) form->ControlDestroyed(this);
    if (parent_) {
        Invalidate();
        parent_->RemoveControl(this);
    }
}

const TPropertyTable& TControl::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TComponent::ClassProperties());
        t.Int<TControl>("Left", [](TControl& c, int v) { c.SetLeft(v); });
        t.Int<TControl>("Top", [](TControl& c, int v) { c.SetTop(v); });
        t.Int<TControl>("Width", [](TControl& c, int v) { c.SetWidth(v); });
        t.Int<TControl>("Height", [](TControl& c, int v) { c.SetHeight(v); });
        // Each client dimension is set together with the current value of the other, as
        // SetClientSize takes both.
        t.Int<TControl>("ClientWidth", [](TControl& c, int v) { c.SetClientSize(v, c.ClientHeight()); });
        t.Int<TControl>("ClientHeight", [](TControl& c, int v) { c.SetClientSize(c.ClientWidth(), v); });
        t.String<TControl>("Caption", [](TControl& c, const std::string& v) { c.SetCaption(v); });
        t.String<TControl>("Hint", [](TControl& c, const std::string& v) { c.Hint = v; });
        t.Bool<TControl>("ShowHint", [](TControl& c, bool v) { c.ShowHint = v; });
        // Accepted when read, but without effect.
        t.Bool<TControl>("ParentShowHint", [](TControl&, bool) {});
        t.Bool<TControl>("Visible", [](TControl& c, bool v) { c.SetVisible(v); });
        t.Bool<TControl>("Enabled", [](TControl& c, bool v) { c.SetEnabled(v); });
        t.Enum<TControl, TAlign>("Align",
                                 {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"},
                                 [](TControl& c, TAlign a) { c.SetAlign(a); });
        t.Add("Cursor", [](TPersistent& p, const TPropValue& v, TReadContext& c) {
            TCursor cursor = crDefault;
            if (v.IsInteger()) cursor = static_cast<TCursor>(v.integer);
            else if (v.type != TValueType::vaIdent || !IdentToCursor(v.text, cursor))
                throw EReadError(c.path + ": cursor expected");
            static_cast<TControl&>(p).Cursor = cursor;
        });
        t.Object<TControl>("Font", [](TControl& c) { return &c.Font(); });
        t.Bool<TControl>("ParentFont", [](TControl& c, bool v) { c.SetParentFont(v); });
        // SetColor also clears parentColor_, so the order of the properties counts: a true
        // ParentColor read after Color brings back the parent's colour.
        t.Add("Color", [](TPersistent& p, const TPropValue& v, TReadContext& c) {
            static_cast<TControl&>(p).SetColor(ColorValue(v, c));
        });
        t.Bool<TControl>("ParentColor", [](TControl& c, bool v) { c.SetParentColor(v); });
        t.Event<TControl>("OnClick", [](TControl& c, TNotifyEvent e) { c.OnClick = e; });
        t.Event<TControl>("OnDblClick", [](TControl& c, TNotifyEvent e) { c.OnDblClick = e; });
        return t;
    }();
    return table;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        // The old area has to be invalidated while parent_ is still set, since the way to the form
        // leads through it.
        Invalidate();
        parent_->RemoveControl(this);
        parent_ = nullptr;
    }
    if (parent) {
        // parent_ is set before the font and colour calls because both return without doing
        // anything when there is no parent.
        parent_ = parent;
        parent->InsertControl(this);
        if (parentFont_) ParentFontChanged();
        if (parentColor_) ParentColorChanged();
        Invalidate();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // Invalidating before and after the change covers the area left behind as well as the new one.
    Invalidate();
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    Invalidate();
    // An aligned control cannot settle its bounds alone, so the parent lays out its children
    // again. That calls back into SetBounds, where a child already in place returns at the top and
    // ends the chain.
    if (parent_ && align_ != alNone && !(ComponentState & csLoading)) parent_->AlignControls();
}

TPoint TControl::FormOrigin() const {
    if (!parent_) return {};  // the form itself: its client origin
    TPoint p{left_, top_};
    // The walk stops before the topmost control, whose own position is not part of its client
    // coordinates. A button at (10, 5) in a panel at (100, 40) on the form gives (110, 45).
    for (const TControl* c = parent_; c && c->parent_; c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

// Climbs to the topmost control and returns null if that is not a form, as for a control not yet
// placed in a window.
TCustomForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    if (!v) Invalidate();
    visible_ = v;
    if (v) Invalidate();
    // Alignment skips hidden children, so showing or hiding an aligned one changes the room left
    // for its siblings.
    if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Invalidate();
}

void TControl::SetAlign(TAlign a) {
    align_ = a;
    if (parent_) parent_->AlignControls();
}

void TControl::SetCaption(const std::string& text) {
    if (text == caption_) return;
    caption_ = text;
    Invalidate();
}

void TControl::SetParentFont(bool v) {
    parentFont_ = v;
    if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    // Without the flag the OnChange handler would take the copied font for the control's own and
    // clear parentFont_, cutting the control off from later changes of its parent's font.
    adoptingFont_ = true;
    font_.Assign(parent_->Font());
    adoptingFont_ = false;
}

void TControl::SetColor(TColor c) {
    color_ = c;
    parentColor_ = false;
    Invalidate();
}

void TControl::SetParentColor(bool v) {
    parentColor_ = v;
    if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    color_ = parent_->Color();
    Invalidate();
}

void TControl::Invalidate() { InvalidateRect(ClientRect()); }

void TControl::InvalidateRect(const TRect& localRect) {
    if (ComponentState & csLoading) return;
    TCustomForm* form = ParentForm();
    if (!form || form == this) {
        if (auto* f = dynamic_cast<TCustomForm*>(this)) f->InvalidateClient(localRect);
        return;
    }
    // Clip by every parent on the way up: a child never paints outside them.
    TRect r = localRect.Offset(left_, top_);
    // Each step clips in the parent's coordinates and then moves to those of the next one up. A 50
    // by 20 child at (90, 10) in a 100 by 100 panel at (5, 5) starts as (90, 10, 140, 30), is
    // clipped to (90, 10, 100, 30) and reaches the form as (95, 15, 105, 35).
    for (const TWinControl* p = parent_; p && p != form; p = p->Parent()) {
        r = r.Intersect(p->ClientRect());
        r = r.Offset(p->Left(), p->Top());
    }
    form->InvalidateClient(r);
}

void TControl::MouseDown(TMouseButton, TShiftState, int, int) {}

void TControl::FollowPress(bool inside) {
    // PressChanged runs only when the pointer crosses the edge during a press, not on each move.
    if (press_.Follow(inside)) PressChanged();
}

void TControl::MouseUp(TMouseButton, TShiftState, int, int) {}

void TControl::BeginPress() {
    if (!enabled_) return;
    press_.Begin();
    PressChanged();
}

bool TControl::EndPress(bool inside) {
    // A press that never began, for instance on a disabled control, ends without a click and
    // without PressChanged.
    if (!press_.Down()) return false;
    const bool click = press_.End(inside);
    PressChanged();
    return click;
}

void TControl::Click() {
    // Nothing may touch the control after this call, because the handler is allowed to destroy it.
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::ScaleBy(int m, int d) {
    SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
    // Only a control with its own font scales it here; one that follows its parent takes the
    // scaled font from there. For 120/96, a left of 16 becomes 20 and a width of 80 becomes 100.
    if (!parentFont_) {
        adoptingFont_ = true;
        font_.SetHeight(MulDiv(font_.Height(), m, d));
        adoptingFont_ = false;
    }
}

// ---------------------------------------------------------------- TControlTracker

TControlTracker::TControlTracker(TControl* control) : control_(control), next_(nullptr) {
    if (!control_) return;
    // Trackers form a linked list through the control, newest first, so several can watch the same
    // control at once.
    next_ = control_->trackers_;
    control_->trackers_ = this;
}

TControlTracker::~TControlTracker() {
    if (!control_) return;
    // Walking the links rather than the nodes lets the first tracker be unlinked in the same way
    // as a later one.
    for (TControlTracker** link = &control_->trackers_; *link; link = &(*link)->next_)
        if (*link == this) {
            *link = next_;
            return;
        }
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) { ControlStyle |= csOpaque; }

TWinControl::~TWinControl() {
    // A windowed control takes its children with it, whoever owns them.
    while (!controls_.empty()) delete controls_.back();
}

const TPropertyTable& TWinControl::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TControl::ClassProperties());
        t.Int<TWinControl>("TabOrder", [](TWinControl& c, int v) { c.TabOrder = v; });
        t.Bool<TWinControl>("TabStop", [](TWinControl& c, bool v) { c.TabStop = v; });
        return t;
    }();
    return table;
}

void TWinControl::InsertControl(TControl* c) { controls_.push_back(c); }

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end()) controls_.erase(it);
}

TControl* TWinControl::ControlAtPos(int x, int y) {
    // PaintTree draws the children from first to last, so the last one lies on top and is tried
    // first. Hidden and disabled children are passed over, and the point then goes to whatever
    // lies beneath them.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || !c->Enabled() || !c->BoundsRect().Contains(x, y)) continue;
        if (auto* w = dynamic_cast<TWinControl*>(c)) return w->ControlAtPos(x - c->Left(), y - c->Top());
        return c;
    }
    return this;
}

// One hidden or disabled ancestor is enough to keep the control from taking the focus.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool TWinControl::Focused() const {
    TCustomForm* form = ParentForm();
    return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
    if (TCustomForm* form = ParentForm()) form->SetActiveControl(this);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // The comparison must come before the base call, which overwrites width_ and height_. A mere
    // move leaves the children where they are, as their positions are relative to this control.
    const bool resized = width != width_ || height != height_;
    TControl::SetBounds(left, top, width, height);
    if (resized && !(ComponentState & csLoading)) AlignControls();
}

// Places children in five passes, each cutting its strip from what is left, so top and bottom
// strips span the full width and alClient gets the rest. In a 200 by 100 area, an alTop child 20
// high and an alLeft child 50 wide leave {50, 20, 200, 100}. Within one alignment the order of
// controls_ decides; alNone and alCustom children stay put.
void TWinControl::AlignControls() {
    TRect r = AlignRect();
    auto place = [&](TAlign which) {
        for (TControl* c : controls_) {
            if (c->Align() != which || !c->Visible()) continue;
            switch (which) {
                case alTop: c->SetBounds(r.Left, r.Top, r.Width(), c->Height()); r.Top += c->Height(); break;
                // The edge moves before the child is placed, since bounds are given from the top
                // left; alRight does the same.
                case alBottom: r.Bottom -= c->Height(); c->SetBounds(r.Left, r.Bottom, r.Width(), c->Height()); break;
                case alLeft: c->SetBounds(r.Left, r.Top, c->Width(), r.Height()); r.Left += c->Width(); break;
                case alRight: r.Right -= c->Width(); c->SetBounds(r.Right, r.Top, c->Width(), r.Height()); break;
                case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
                default: break;
            }
        }
    };
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
}

void TWinControl::ScaleBy(int m, int d) {
    TControl::ScaleBy(m, d);
    // An aligned child may already have been stretched by this control's resize and is now scaled
    // again, but its SetBounds makes this control realign it. With a factor of 2, an alTop child
    // 100 wide goes to 200, then 400, then back to 200, while its height is doubled once.
    for (TControl* c : controls_) c->ScaleBy(m, d);
}

void TWinControl::ParentColorChanged() {
    TControl::ParentColorChanged();
    for (TControl* c : controls_) c->ParentColorChanged();
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    // Children that follow this font copy it, which leads to their own FontChanged and so carries
    // the change down the tree.
    for (TControl* c : controls_) c->ParentFontChanged();
}

void TWinControl::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), color_); }

void TWinControl::PaintTree(TCanvas& canvas, TPoint origin) {
    // The clip and `origin` share the canvas's base coordinates, while Paint draws relative to the
    // origin. Each child's clip is cut from this saved one, so one sibling's clip does not narrow
    // the next one's.
    const TRect clip = canvas.ClipRect();
    canvas.SetOrigin(origin.X, origin.Y);
    Paint(canvas);
    for (TControl* c : controls_) {
        if (!c->Visible()) continue;
        const TRect area = c->BoundsRect().Offset(origin.X, origin.Y).Intersect(clip);
        if (area.Empty()) continue;
        canvas.SetClipRect(area);
        const TPoint at{origin.X + c->Left(), origin.Y + c->Top()};
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            w->PaintTree(canvas, at);
        } else {
            canvas.SetOrigin(at.X, at.Y);
            c->Paint(canvas);
        }
    }
    // Callers get back the clip they passed in, which a parent's PaintTree relies on when it goes
    // on to restore its own state.
    canvas.SetClipRect(clip);
    canvas.SetOrigin(origin.X, origin.Y);
}

void DrawButtonFace(TCanvas& canvas, const TRect& face, TButtonLook look, bool outlined) {
    canvas.FillRect(face, clBtnFace);
    TRect r = face;
    if (outlined) {
        canvas.Frame3D(r, cl3DDkShadow, cl3DDkShadow);
        // The outline takes the outermost pixel ring, so the edges below are drawn one pixel
        // further in.
        r = r.Inflate(-1);
    }
    switch (look) {
        case TButtonLook::Raised:
            canvas.Frame3D(r, clBtnHighlight, cl3DDkShadow);
            canvas.Frame3D(r.Inflate(-1), cl3DLight, clBtnShadow);
            break;
        case TButtonLook::Sunk:
            // Sunk swaps the colour pairs of both raised rings, which makes the light seem to come
            // from below.
            canvas.Frame3D(r, cl3DDkShadow, clBtnHighlight);
            canvas.Frame3D(r.Inflate(-1), clBtnShadow, cl3DLight);
            break;
        case TButtonLook::Pushed: canvas.Frame3D(r, clBtnShadow, clBtnShadow); break;
    }
}

void DrawButtonFace(TCanvas& canvas, const TRect& r, bool down) {
    DrawButtonFace(canvas, r, down ? TButtonLook::Sunk : TButtonLook::Raised);
}

void RegisterControlClasses() {
    ReaderSetParentHook() = [](TComponent* child, TComponent* parent) {
        auto* control = dynamic_cast<TControl*>(child);
        auto* container = dynamic_cast<TWinControl*>(parent);
        // SetParent is virtual, so a TTabSheet read under a TPageControl also enters its list of
        // pages here. Pairs that are not a control inside a windowed control are ignored.
        if (control && container) control->SetParent(container);
    };
}

}  // namespace vcl
