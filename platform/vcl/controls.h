// Controls: rectangles on a parent that paint themselves, take the pointer
// and, for windowed controls, the keyboard focus.
#pragma once

#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"

namespace vcl {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// Cursor identifiers as the class library numbers them.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHandPoint = -21;
bool IdentToCursor(const std::string& ident, TCursor& cursor);

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                      ssMiddle = 32, ssDouble = 64;

// Key codes: the backend maps the desktop's keys onto these.
namespace vk {
constexpr int Tab = 9, Return = 13, Escape = 27, Space = 32, Left = 37, Up = 38, Right = 39,
              Down = 40, F4 = 115;
}

enum TControlStyleFlag : unsigned {
    csCaptureMouse = 1,   // holds the mouse from press to release
    csClickEvents = 2,    // a release inside after a press is a click
    csDoubleClicks = 4,   // a double click's second press is a double click
    csOpaque = 8,
};

class TWinControl;
class TCustomForm;
class TControlTracker;

// The left button's press on a control, from the press to its release. The
// form holds the mouse for the control meanwhile (csCaptureMouse), so the
// pointer may leave the control and come back; a release inside ends the
// press as a click. A button looks held down while the press is pushed:
// down with the pointer inside.
class TPress {
public:
    bool Down() const { return down_; }
    bool Pushed() const { return down_ && inside_; }
    void Begin() { down_ = inside_ = true; }
    // The pointer moved, inside the control or not: whether that changed
    // the press.
    bool Follow(bool inside) {
        if (!down_ || inside == inside_) return false;
        inside_ = inside;
        return true;
    }
    // Whether the press ends as a click: it was down and is released inside.
    bool End(bool inside) {
        const bool click = down_ && inside;
        down_ = false;
        return click;
    }

private:
    bool down_ = false, inside_ = false;
};

class TControl : public TComponent {
public:
    VCL_CLASSNAME(TControl)
    explicit TControl(TComponent* owner);
    ~TControl() override;
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return TRect::Bounds(left_, top_, width_, height_); }
    virtual TRect ClientRect() const { return {0, 0, width_, height_}; }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    virtual void SetClientSize(int width, int height) { SetBounds(left_, top_, width, height); }

    // The control's origin in its form's client coordinates.
    TPoint FormOrigin() const;
    TCustomForm* ParentForm() const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);

    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& text);
    std::string Hint;
    bool ShowHint = false;
    TCursor Cursor = crDefault;
    unsigned ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;

    // The font: a control follows its parent's font until its own is
    // changed (ParentFont goes false then).
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    // Painting: the canvas origin is the control's top-left corner and its
    // clip holds only what needs painting inside the control.
    virtual void Paint(TCanvas& canvas) {}
    // Asks the form to repaint this control's rectangle.
    void Invalidate();
    void InvalidateRect(const TRect& localRect);

    // Pointer input in the control's own coordinates. The form routes it,
    // and begins, follows and ends the press (see TPress).
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y) {}
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void Click();
    virtual void DblClick();
    // The pointer over a point of the control (x, y local) shows this.
    virtual TCursor CursorAt(int x, int y) const { return Cursor; }

    // Form scaling by M/D (positions, sizes, own fonts).
    virtual void ScaleBy(int m, int d);
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    virtual void FontChanged() { Invalidate(); }
    // Takes the size of the control's content where the control sizes
    // itself (an auto-sized label); a form that puts that off until it is
    // first shown calls it then.
    virtual void AdjustSize() {}

    const TPress& Press() const { return press_; }

protected:
    friend class TCustomForm;  // routes the pointer and begins, follows and ends the press
    friend class TControlTracker;
    // The press begins (on an enabled control), follows the pointer in and
    // out, or ends; whether it ends as a click. PressChanged runs whenever
    // the press changes.
    void BeginPress();
    void FollowPress(bool inside);
    bool EndPress(bool inside);
    virtual void PressChanged() {}
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true, enabled_ = true;
    TAlign align_ = alNone;
    std::string caption_;
    TFont font_;
    bool parentFont_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    bool adoptingFont_ = false;

private:
    TPress press_;
    TControlTracker* trackers_ = nullptr;
};

// A weak reference to a control, held by a caller of the program's handlers
// across the call: a handler may destroy the control (a click that clears
// the column of buttons it belongs to, or closes its window for good), and
// the control's destructor empties every tracker of it. The caller checks
// the tracker before it touches the control again.
class TControlTracker {
public:
    explicit TControlTracker(TControl* control);
    ~TControlTracker();
    TControlTracker(const TControlTracker&) = delete;
    TControlTracker& operator=(const TControlTracker&) = delete;
    // Whether the control still exists.
    explicit operator bool() const { return control_ != nullptr; }

private:
    friend class TControl;
    TControl* control_;
    TControlTracker* next_;
};

class TGraphicControl : public TControl {
public:
    VCL_CLASSNAME(TGraphicControl)
    using TControl::TControl;
    void ScaleBy(int m, int d) override {
        TControl::ScaleBy(m, d);
        layoutScale_ = layoutScale_.Then(m, d);
    }

protected:
    // The ratio the form's scaling has applied to the layout: pictures
    // that are part of the layout are drawn at it.
    TScaleRatio layoutScale_;
};

// A control that holds other controls and may take the keyboard focus.
class TWinControl : public TControl {
public:
    VCL_CLASSNAME(TWinControl)
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);

    // The visible, enabled child whose rectangle holds (x, y), searched from
    // the last one back; windowed children are searched into. Returns this
    // control when no child holds the point.
    TControl* ControlAtPos(int x, int y);

    int TabOrder = -1;
    bool TabStop = false;
    virtual bool CanFocus() const;
    bool Focused() const;
    void SetFocus();
    virtual void KeyDown(int key, TShiftState shift) {}
    virtual void FocusChanged() { Invalidate(); }

    // Places the children that have an alignment; runs on every resize.
    virtual void AlignControls();
    virtual TRect AlignRect() const { return ClientRect(); }
    void SetBounds(int left, int top, int width, int height) override;
    void ScaleBy(int m, int d) override;
    void ParentColorChanged() override;
    void FontChanged() override;
    void Paint(TCanvas& canvas) override;
    // Paints this control and its children within `canvas`'s clip.
    void PaintTree(TCanvas& canvas, TPoint origin);

protected:
    std::vector<TControl*> controls_;
};

// How a button's face shows: raised, sunk (a speed button or a tab held
// down: the raised edges turned over) or pushed (a push button held down:
// one shadow line).
enum class TButtonLook { Raised, Sunk, Pushed };
// The classic button's face, filled in the button colour inside its edges.
// An outlined face (a push button that is the default one or has the focus)
// has a dark line round its edges.
void DrawButtonFace(TCanvas& canvas, const TRect& r, TButtonLook look, bool outlined = false);
// Raised, or sunk when `down`.
void DrawButtonFace(TCanvas& canvas, const TRect& r, bool down);

// Installs the reader's parent hook and the controls' classes.
void RegisterControlClasses();

}  // namespace vcl
