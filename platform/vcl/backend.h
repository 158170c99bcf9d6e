// The desktop underneath the forms: native windows, their surfaces, the
// pointer's cursor and the event queue. The only file that talks to SDL's
// video layer and X11 is sdlbackend.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms.h"

namespace vcl::backend {

struct TNativeWindow;

// Starts the video subsystem; false when no display can be opened.
bool Start();
void Stop();

struct TWindowParams {
    std::string title;
    TFormBorderStyle border = bsSizeable;
    int clientWidth = 0, clientHeight = 0;
    bool hidden = true;         // the application's own window never shows
    bool skipTaskbar = false;   // every window but the main one
};

TNativeWindow* CreateWindow(TCustomForm* form, const TWindowParams& params);
void DestroyWindow(TNativeWindow* w);
void SetTitle(TNativeWindow* w, const std::string& title);
void SetIcon(TNativeWindow* w, const uint8_t* iconImage, size_t size);  // an ICON resource
void SetBlankIcon(TNativeWindow* w);  // a fully transparent one
// Places the window's outer top-left corner (frame included) on the screen.
void SetPosition(TNativeWindow* w, int x, int y);
void SetClientSize(TNativeWindow* w, int width, int height);
void Show(TNativeWindow* w);
void Hide(TNativeWindow* w);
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

// Waits for the next event (when `wait`) and dispatches it to its form.
// Returns false when there was none to handle.
bool DispatchEvent(bool wait);
// Wakes a DispatchEvent that is waiting (after Terminate).
void Wake();

}  // namespace vcl::backend
