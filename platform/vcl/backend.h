// The desktop underneath the forms: native windows, their images, the
// pointer's cursor and the event queue. It knows no form and no
// application: a window reports what happens to it through TWindowEvents,
// the desktop as a whole through TDesktopEvents, both implemented above.
//
// Two implementations: the X11 one (platform/x11), which the program uses,
// and a headless one (headlessbackend.cpp) whose windows are memory images
// and whose events the tests make (headless.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls.h"

namespace vcl::backend {

struct TNativeWindow;

// What a window tells the layer above. Coordinates are client pixels.
class TWindowEvents {
public:
    virtual void PointerMove(int x, int y, TShiftState shift) = 0;
    // `clicks` counts the presses of a multiple click (2 = double click).
    virtual void PointerDown(TMouseButton button, int x, int y, int clicks, TShiftState shift) = 0;
    virtual void PointerUp(TMouseButton button, int x, int y, TShiftState shift) = 0;
    virtual void PointerLeave() = 0;
    virtual void KeyPressed(int key, TShiftState shift) = 0;
    // Part of the image must be painted again (the backend could not keep it).
    virtual void Exposed(const TRect& area) = 0;
    virtual void Resized(int clientWidth, int clientHeight) = 0;
    virtual void CloseRequested() = 0;
    virtual void Activated() = 0;
    // The window was destroyed from outside; the native window stays valid
    // as an object (every call on it does nothing) until DestroyWindow.
    virtual void Destroyed() = 0;

protected:
    ~TWindowEvents() = default;
};

// What the desktop as a whole tells the layer above.
class TDesktopEvents {
public:
    // SIGTERM, SIGINT, the session's end.
    virtual void QuitRequested() = 0;
    // The connection to the display is gone; must not return.
    [[noreturn]] virtual void DisplayLost() = 0;

protected:
    ~TDesktopEvents() = default;
};

enum class TBackendKind { X11, Headless };

// Chooses the implementation; before Start. The program takes the default.
void Select(TBackendKind kind);

enum class TStartResult { Started, NoDisplay, WaylandOnly };
// Opens the display; `events` must outlive Stop.
TStartResult Start(TDesktopEvents* events);
void Stop();

// How the window manager frames a window.
enum class TFrame { None, Single, Sizeable, Dialog, Tool, SizeTool };

struct TWindowParams {
    std::string title;
    TFrame frame = TFrame::Sizeable;
    int clientWidth = 0, clientHeight = 0;
    bool skipTaskbar = false;   // every window but the main one
};

// `events` may be null (the application's hidden window); it must outlive
// the window.
TNativeWindow* CreateWindow(TWindowEvents* events, const TWindowParams& params);
void DestroyWindow(TNativeWindow* w);
void SetTitle(TNativeWindow* w, const std::string& title);   // UTF-8
void SetIcon(TNativeWindow* w, const uint8_t* iconImage, size_t size);  // an ICON resource
void SetBlankIcon(TNativeWindow* w);  // a fully transparent one
// Places the window's outer top-left corner (frame included) on the screen.
void SetPosition(TNativeWindow* w, int x, int y);
void SetClientSize(TNativeWindow* w, int width, int height);
// The frame the window manager draws around the client area: its widths
// left, top, right and bottom in `extents`. False when the desktop does not
// tell them (the layout's assumed frame stands then).
bool FrameExtents(TNativeWindow* w, TRect& extents);
void Show(TNativeWindow* w);
void Hide(TNativeWindow* w);
// Brings the window to the front and gives it the keyboard.
void Raise(TNativeWindow* w);
void SetMaximized(TNativeWindow* w);
void SetMinimized(TNativeWindow* w);
// Marks `w` as a modal dialog for `owner` (transient-for, modal state).
void SetModalFor(TNativeWindow* w, TNativeWindow* owner);
// Ties every window of the program to the application's group leader.
void SetGroupLeader(TNativeWindow* w, TNativeWindow* leader);
// The window's image, valid until the window is resized or destroyed.
TSurface Surface(TNativeWindow* w);
void Present(TNativeWindow* w, const std::vector<TRect>& rects);
uintptr_t Handle(TNativeWindow* w);   // the X11 window id, or a pseudo id headless

void SetCursor(TCursor cursor);
TRect PrimaryScreen();
// The bounds of the monitor that holds most of `screenRect`.
TRect MonitorOf(const TRect& screenRect);
int ScreenDpi();

// Waits for the next event (when `wait`) and dispatches it.
// Returns false when there was none to handle.
bool DispatchEvent(bool wait);
// Wakes a DispatchEvent that is waiting (after Terminate).
void Wake();

// ------------------------------------------------------------------ the implementations

// Every function above, for one kind of desktop.
class TBackend {
public:
    virtual ~TBackend() = default;
    virtual TStartResult Start(TDesktopEvents* events) = 0;
    virtual void Stop() = 0;
    virtual TNativeWindow* CreateWindow(TWindowEvents* events, const TWindowParams& params) = 0;
    virtual void DestroyWindow(TNativeWindow* w) = 0;
    virtual void SetTitle(TNativeWindow* w, const std::string& title) = 0;
    virtual void SetIcon(TNativeWindow* w, const uint8_t* image, size_t size) = 0;
    virtual void SetBlankIcon(TNativeWindow* w) = 0;
    virtual void SetPosition(TNativeWindow* w, int x, int y) = 0;
    virtual void SetClientSize(TNativeWindow* w, int width, int height) = 0;
    virtual bool FrameExtents(TNativeWindow* w, TRect& extents) = 0;
    virtual void Show(TNativeWindow* w) = 0;
    virtual void Hide(TNativeWindow* w) = 0;
    virtual void Raise(TNativeWindow* w) = 0;
    virtual void SetMaximized(TNativeWindow* w) = 0;
    virtual void SetMinimized(TNativeWindow* w) = 0;
    virtual void SetModalFor(TNativeWindow* w, TNativeWindow* owner) = 0;
    virtual void SetGroupLeader(TNativeWindow* w, TNativeWindow* leader) = 0;
    virtual TSurface Surface(TNativeWindow* w) = 0;
    virtual void Present(TNativeWindow* w, const std::vector<TRect>& rects) = 0;
    virtual uintptr_t Handle(TNativeWindow* w) = 0;
    virtual void SetCursor(TCursor cursor) = 0;
    virtual TRect PrimaryScreen() = 0;
    virtual TRect MonitorOf(const TRect& screenRect) = 0;
    virtual int ScreenDpi() = 0;
    virtual bool DispatchEvent(bool wait) = 0;
    virtual void Wake() = 0;
};

TBackend& X11Backend();
TBackend& HeadlessBackend();

// An ICON resource (BITMAPINFOHEADER, palette, colour rows, 1-bit mask, all
// rows bottom-up) as width x height ARGB pixels, top row first; empty when
// the image is not one.
struct TIconImage {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};
TIconImage DecodeIcon(const uint8_t* data, size_t size);

}  // namespace vcl::backend
