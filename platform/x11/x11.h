// The X11 backend's inside: one XCB connection, the atoms and server facts
// read in one batch at start, the windows with their images, the event loop.
// Everything the first frame needs is asked for at once and its answers
// are taken where they are used, so that the start waits for the server as
// few times as possible; what only later input needs (cursors, the keymap)
// is loaded after the first frame is out.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "backend.h"

struct xcb_cursor_context_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vcl::backend::x11 {

// The atoms the layer uses, interned together at start.
enum TAtom {
    WM_PROTOCOLS, WM_DELETE_WINDOW, WM_CLIENT_LEADER, WM_CHANGE_STATE, WM_CLIENT_MACHINE, UTF8_STRING,
    _NET_WM_NAME, _NET_WM_ICON_NAME, _NET_WM_ICON, _NET_WM_PID, _NET_WM_PING, _NET_WM_WINDOW_TYPE,
    _NET_WM_WINDOW_TYPE_NORMAL, _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_WINDOW_TYPE_UTILITY, _NET_WM_STATE,
    _NET_WM_STATE_MODAL, _NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER, _NET_WM_STATE_MAXIMIZED_VERT,
    _NET_WM_STATE_MAXIMIZED_HORZ, _NET_ACTIVE_WINDOW, _NET_SUPPORTED, _NET_SUPPORTING_WM_CHECK,
    _NET_REQUEST_FRAME_EXTENTS, _NET_FRAME_EXTENTS, _MOTIF_WM_HINTS, AtomCount
};

// A window's pixels: in a shared-memory segment the server reads from, or
// in plain memory sent with PutImage where the server has no MIT-SHM.
struct TImage {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    void* shmAddress = nullptr;
    xcb_shm_seg_t segment = 0;
    std::vector<uint32_t> memory;
};

}  // namespace vcl::backend::x11

namespace vcl::backend {

struct TNativeWindow {
    xcb_window_t id = 0;
    TWindowEvents* events = nullptr;
    TFrame frame = TFrame::Sizeable;
    bool skipTaskbar = false;
    bool modal = false;
    bool maximized = false;
    bool mapped = false;     // asked to be shown
    bool viewable = false;   // the server says it is on screen
    bool painted = false;    // the image holds a frame of the layer above
    bool gone = false;       // destroyed by someone else
    bool groupSet = false;
    xcb_window_t group = 0;
    int width = 1, height = 1;   // the client area
    int x = 0, y = 0;
    bool positioned = false;
    bool iconic = false;
    bool extentsKnown = false;
    TRect extents;           // left, top, right, bottom widths
    TRect exposed;           // exposure gathered until its last event
    xcb_cursor_t cursor = 0;
    x11::TImage image;
};

namespace x11 {

struct TClickCounter {
    xcb_window_t window = 0;
    xcb_button_t button = 0;
    xcb_timestamp_t time = 0;
    int x = 0, y = 0, clicks = 0;
    int Count(xcb_window_t w, xcb_button_t b, xcb_timestamp_t t, int px, int py);
};

class TX11Backend final : public TBackend {
public:
    TStartResult Start(TDesktopEvents* events) override;
    void Stop() override;
    TNativeWindow* CreateWindow(TWindowEvents* events, const TWindowParams& params) override;
    void DestroyWindow(TNativeWindow* w) override;
    void SetTitle(TNativeWindow* w, const std::string& title) override;
    void SetIcon(TNativeWindow* w, const uint8_t* image, size_t size) override;
    void SetBlankIcon(TNativeWindow* w) override;
    void SetPosition(TNativeWindow* w, int x, int y) override;
    void SetClientSize(TNativeWindow* w, int width, int height) override;
    bool FrameExtents(TNativeWindow* w, TRect& extents) override;
    void Show(TNativeWindow* w) override;
    void Hide(TNativeWindow* w) override;
    void Raise(TNativeWindow* w) override;
    void SetMaximized(TNativeWindow* w) override;
    void SetMinimized(TNativeWindow* w) override;
    void SetModalFor(TNativeWindow* w, TNativeWindow* owner) override;
    void SetGroupLeader(TNativeWindow* w, TNativeWindow* leader) override;
    TSurface Surface(TNativeWindow* w) override;
    void Present(TNativeWindow* w, const std::vector<TRect>& rects) override;
    uintptr_t Handle(TNativeWindow* w) override { return w->id; }
    void SetCursor(TCursor cursor) override;
    TRect PrimaryScreen() override;
    TRect MonitorOf(const TRect& screenRect) override;
    int ScreenDpi() override;
    bool DispatchEvent(bool wait) override;
    void Wake() override;

    xcb_connection_t* Connection() const { return c_; }

private:
    // x11connection.cpp
    void InternAtoms();
    void TakeBatchReplies();
    void AskMonitors();
    void TakeMonitors();
    bool WindowManagerRunning();
    bool TakeWakeups();
    void FreeInput();
    bool WindowManagerSupports(xcb_atom_t atom);
    void SendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1 = 0, uint32_t d2 = 0,
                    uint32_t d3 = 0);
    void ChangeProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, int format, size_t count,
                        const void* data);
    [[noreturn]] void Lost();
    bool HandleError(const xcb_generic_error_t* e);

    // x11window.cpp
    void WriteHints(TNativeWindow* w);
    void WriteNormalHints(TNativeWindow* w);
    void WriteNetState(TNativeWindow* w);
    // Adds one or two states: asked of the window manager once mapped.
    void AddNetState(TNativeWindow* w, xcb_atom_t state, xcb_atom_t second = 0);
    void WriteIcon(TNativeWindow* w, int width, int height, const uint32_t* argb);
    bool AwaitFrameExtents(TNativeWindow* w);
    bool ReadFrameExtents(TNativeWindow* w);

    // x11image.cpp
    void CreateImage(TNativeWindow* w, int width, int height);
    void FreeImage(TImage& image);
    void Push(TNativeWindow* w, const TRect& area);
    void PushPlain(TNativeWindow* w, const TRect& area);
    void AwaitImageRead();
    void TakeShmAnswer();
    void FinishPush();

    // x11events.cpp
    xcb_generic_event_t* NextEvent(bool wait);
    bool WaitForInput();
    void Dispatch(xcb_generic_event_t* e);
    void DispatchButton(const xcb_button_press_event_t* e, bool press);
    void DispatchKey(const xcb_key_press_event_t* e);
    void DispatchExpose(const xcb_expose_event_t* e);
    void DispatchConfigure(const xcb_configure_notify_event_t* e);
    void DispatchClientMessage(const xcb_client_message_event_t* e);
    void DispatchDestroy(xcb_window_t id);
    void FinishStart();
    void LoadKeymap();
    void LoadCursors();
    void ApplyCursor(TNativeWindow* w);
    TNativeWindow* Find(xcb_window_t id);

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    TDesktopEvents* desktop_ = nullptr;
    xcb_atom_t atoms_[AtomCount] = {};
    xcb_intern_atom_cookie_t atomCookies_[AtomCount] = {};
    bool atomsTaken_ = false;
    xcb_get_property_cookie_t resourcesCookie_ = {};
    bool resourcesTaken_ = false;
    int dpi_ = 96;
    bool monitorsAsked_ = false, monitorsTaken_ = false;
    unsigned monitorsCookie_ = 0;
    std::vector<TRect> monitors_;   // the primary first
    bool shmAvailable_ = false;
    bool shmCheckPending_ = false, shmAvailableKnown_ = false;
    xcb_void_cookie_t shmAttachCookie_ = {};
    xcb_get_input_focus_cookie_t shmAttachSync_ = {};
    bool imageReadPending_ = false;
    xcb_get_input_focus_cookie_t imageReadCookie_ = {};
    uint32_t maxRequestBytes_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_get_window_attributes_cookie_t wmCheckCookie_ = {};
    bool wmAtStart_ = false;

    std::map<xcb_window_t, TNativeWindow*> windows_;
    std::deque<xcb_generic_event_t*> queued_;   // read while waiting for a frame's extents
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    TClickCounter clicks_;
    xcb_window_t pointerWindow_ = 0;
    TCursor wantedCursor_ = crDefault;
    bool started_ = false;          // the first frame is out and the rest is loaded
    bool firstFramePushed_ = false;

    xcb_cursor_context_t* cursorContext_ = nullptr;
    xcb_cursor_t arrow_ = 0, hand_ = 0, ibeam_ = 0;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* keyState_ = nullptr;
    bool keymapTried_ = false;
    int wakePipe_[2] = {-1, -1};
};

TX11Backend& Instance();

// Xlib's wording for a protocol error, for the message that ends the program.
std::string DescribeError(const xcb_generic_error_t* e);
// UTF-8 text as ISO 8859-1 (for WM_NAME's STRING type); a character
// outside Latin-1 becomes '?'.
std::string Latin1(const std::string& utf8);
// The "Xft.dpi" value of a resource database text, or 0.
int XftDpi(const std::string& resources);

}  // namespace x11
}  // namespace vcl::backend
