// Forms (top-level windows) and the screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

// A form works with the application object (main window, title, message
// loop), so whoever uses forms has it too.
#include "application.h"
#include "backend.h"
#include "controls.h"

namespace vcl {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
    poDesktopCenter, poMainFormCenter, poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2;

// The outer frame a border style adds around the client area, in the
// metrics the layouts were made with.
struct TFrameMetrics {
    int border;   // left, right and bottom edge
    int caption;  // the caption bar, above the client area, below the top edge
};
TFrameMetrics FrameMetrics(TFormBorderStyle style);

// Where a window of outer size width x height goes to be centred on
// `screen`: the halves of the spare room (truncated), never left of or above
// the screen's own corner when the window is the larger.
TPoint CenteredOnScreen(const TRect& screen, int width, int height);

class TCustomForm : public TWinControl, private backend::TWindowEvents {
public:
    VCL_CLASSNAME(TCustomForm)
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    // Creates a form of class T owned by `owner` and builds it from its
    // definition. A form whose building fails is destroyed again (and so
    // leaves its owner's list) before the failure goes on.
    template <class T>
    static T* Create(TComponent* owner) {
        std::unique_ptr<T> form(new T(owner));
        form->InitInheritedComponent();
        return form.release();
    }
    // Reads the definition named after the class; used by Create and by the
    // application's CreateForm.
    void InitInheritedComponent();

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle s) { borderStyle_ = s; }
    TPosition Position = poDesigned;
    TWindowState WindowState = wsNormal;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    // Whether the layout was made at another density than the screen's, so
    // that the end of loading may rescale it (its controls' final sizes are
    // known only then).
    bool ScalesForScreen() const;

    TRect ClientRect() const override;
    int ClientWidth() const override { return ClientRect().Width(); }
    int ClientHeight() const override { return ClientRect().Height(); }
    void SetClientSize(int width, int height) override;
    void SetCaption(const std::string& text) override;
    void SetVisible(bool v) override;
    void SetBounds(int left, int top, int width, int height) override;

    void Show();
    void Hide();
    // Controls that size themselves to their text take their size when the
    // form is first shown instead of while it is read: measuring text waits
    // for the font system, and the window can be on its way to the screen
    // meanwhile.
    void SizeToContentWhenShown() { sizeToContentWhenShown_ = true; }
    bool SizesToContentWhenShown() const { return sizeToContentWhenShown_; }
    void Close();
    TModalResult ShowModal();
    TModalResult ModalResult = mrNone;
    bool Modal() const { return modal_; }

    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* c);
    // Focuses the first control in tab order that can take the focus.
    void FocusFirst();

    // Input from the backend, in client coordinates. `clicks` counts the
    // presses of a multiple click (2 = double click).
    void HandleMouseMove(int x, int y, TShiftState shift);
    void HandleMouseDown(TMouseButton button, int x, int y, int clicks, TShiftState shift);
    void HandleMouseUp(TMouseButton button, int x, int y, TShiftState shift);
    void HandleMouseLeave();
    void HandleKeyDown(int key, TShiftState shift);
    // A window that takes no input (behind a modal showing) takes no close
    // request either: only the window in front can be closed.
    void HandleCloseRequest() {
        if (enabled_) Close();
    }
    void HandleActivate();
    void HandleResize(int clientWidth, int clientHeight);
    void ReleaseCapture() { capture_ = nullptr; }
    TControl* Capture() const { return capture_; }
    TControl* Hovered() const { return hover_; }
    TCursor CurrentCursor() const { return cursor_; }

    // Painting: areas of the client that need it, and painting them now.
    void InvalidateClient(const TRect& r);
    const std::vector<TRect>& DirtyRects() const { return dirty_; }
    void PaintDirty();
    // Every pixel pushed to the screen so far, for tests and benchmarks.
    long long PaintedPixels() const { return paintedPixels_; }
    TSurface Surface() const;   // the window's image, empty before showing

    backend::TNativeWindow* Native() const { return native_; }
    uintptr_t Handle() const;
    void ControlDestroyed(TControl* c);
    void Loaded() override;

protected:
    virtual void ScaleForScreen();
    void PlaceOnScreen();
    virtual bool DialogKey(int key, TShiftState shift) { return false; }

private:
    // What the native window reports.
    void PointerMove(int x, int y, TShiftState shift) override { HandleMouseMove(x, y, shift); }
    void PointerDown(TMouseButton b, int x, int y, int clicks, TShiftState shift) override {
        HandleMouseDown(b, x, y, clicks, shift);
    }
    void PointerUp(TMouseButton b, int x, int y, TShiftState shift) override { HandleMouseUp(b, x, y, shift); }
    void PointerLeave() override { HandleMouseLeave(); }
    void KeyPressed(int key, TShiftState shift) override { HandleKeyDown(key, shift); }
    void Exposed(const TRect& area) override { InvalidateClient(area); }
    void Resized(int clientWidth, int clientHeight) override { HandleResize(clientWidth, clientHeight); }
    void CloseRequested() override { HandleCloseRequest(); }
    void Activated() override { HandleActivate(); }
    void Destroyed() override;

    void EnsureNative();
    static void AdjustSizes(TWinControl* parent);
    TControl* RouteTarget(int x, int y);
    void UpdateHover(int x, int y);

    TFormBorderStyle borderStyle_ = bsSizeable;
    backend::TNativeWindow* native_ = nullptr;
    bool placed_ = false;
    bool sizeToContentWhenShown_ = false;
    bool modal_ = false;
    TWinControl* activeControl_ = nullptr;
    TControl* capture_ = nullptr;
    TControl* hover_ = nullptr;
    TCursor cursor_ = crDefault;
    std::vector<TRect> dirty_;
    long long paintedPixels_ = 0;
};

class TForm : public TCustomForm {
public:
    VCL_CLASSNAME(TForm)
    using TCustomForm::TCustomForm;
};

class TScreen : public TComponent {
public:
    VCL_CLASSNAME(TScreen)
    using TComponent::TComponent;
    int Width() const;
    int Height() const;
    // The density of the display: the X server's Xft.dpi, or 96.
    int PixelsPerInch() const;
    void SetPixelsPerInch(int dpi) { ppiOverride_ = dpi; }   // tests
    std::vector<TCustomForm*> Forms;
    TCustomForm* ActiveForm = nullptr;

private:
    int ppiOverride_ = 0;
};

extern TScreen* Screen;

}  // namespace vcl
