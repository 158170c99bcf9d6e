// The event loop: X events translated into the window events of the layer
// above, the wake-up pipe (Terminate, SIGTERM, SIGINT), and what only input
// needs, loaded once the first frame is out: the cursors and the keymap.
#include <xcb/xcb_cursor.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "x11.h"

namespace vcl::backend::x11 {

namespace {

constexpr xcb_timestamp_t kDoubleClickMs = 500;
constexpr int kDoubleClickRadius = 32;

// The modifiers and buttons that an event says were down when it happened.
TShiftState ShiftOf(uint16_t state) {
    TShiftState s = 0;
    if (state & XCB_MOD_MASK_SHIFT) s |= ssShift;
    if (state & XCB_MOD_MASK_CONTROL) s |= ssCtrl;
    if (state & XCB_MOD_MASK_1) s |= ssAlt;
    if (state & XCB_BUTTON_MASK_1) s |= ssLeft;
    if (state & XCB_BUTTON_MASK_2) s |= ssMiddle;
    if (state & XCB_BUTTON_MASK_3) s |= ssRight;
    return s;
}

bool ButtonOf(xcb_button_t detail, TMouseButton& button, TShiftState& mask) {
    switch (detail) {
        case 1: button = mbLeft; mask = ssLeft; return true;
        case 2: button = mbMiddle; mask = ssMiddle; return true;
        case 3: button = mbRight; mask = ssRight; return true;
        default: return false;   // the wheel and the rest
    }
}

int KeyOf(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab: return vk::Tab;   // Shift+Tab
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter: return vk::Return;
        case XKB_KEY_Escape: return vk::Escape;
        case XKB_KEY_space: return vk::Space;
        case XKB_KEY_Left: return vk::Left;
        case XKB_KEY_Right: return vk::Right;
        case XKB_KEY_Up: return vk::Up;
        case XKB_KEY_Down: return vk::Down;
        case XKB_KEY_F4: return vk::F4;
        default: return 0;
    }
}

}  // namespace

// Presses of one button close together in time and place make a multiple
// click; the count goes on for as long as they do.
int TClickCounter::Count(xcb_window_t w, xcb_button_t b, xcb_timestamp_t t, int px, int py) {
    const bool goesOn = clicks > 0 && w == window && b == button && t - time <= kDoubleClickMs &&
                        std::abs(px - x) <= kDoubleClickRadius && std::abs(py - y) <= kDoubleClickRadius;
    clicks = goesOn ? clicks + 1 : 1;
    window = w;
    button = b;
    time = t;
    x = px;
    y = py;
    return clicks;
}

TNativeWindow* TX11Backend::Find(xcb_window_t id) {
    auto it = windows_.find(id);
    return it == windows_.end() || !it->second->events ? nullptr : it->second;
}

bool TX11Backend::DispatchEvent(bool wait) {
    if (!c_) return false;
    for (;;) {
        // Freed also when a handler's failure leaves the dispatch.
        if (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e{NextEvent(false), &std::free}; e) {
            Dispatch(e.get());
            return true;
        }
        if (TakeWakeups()) return true;
        if (!wait) return false;
        if (firstFramePushed_ && !started_) {
            FinishStart();
            continue;
        }
        WaitForInput();
    }
}

xcb_generic_event_t* TX11Backend::NextEvent(bool) {
    if (!queued_.empty()) {
        xcb_generic_event_t* e = queued_.front();
        queued_.pop_front();
        return e;
    }
    xcb_generic_event_t* e = xcb_poll_for_event(c_);
    if (!e && xcb_connection_has_error(c_)) Lost();
    return e;
}

// Until the server or the pipe has something; a signal ends the wait early.
bool TX11Backend::WaitForInput() {
    xcb_flush(c_);
    pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    const int n = poll(fds, wakePipe_[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno != EINTR) Lost();
    return n > 0;
}

bool TX11Backend::TakeWakeups() {
    if (wakePipe_[0] < 0) return false;
    char buffer[64];
    bool any = false, quit = false;
    ssize_t n;
    while ((n = read(wakePipe_[0], buffer, sizeof buffer)) > 0) {
        any = true;
        for (ssize_t i = 0; i < n; ++i) quit |= buffer[i] == 'q';
    }
    if (quit && desktop_) desktop_->QuitRequested();
    return any;
}

void TX11Backend::Wake() {
    const char w = 'w';
    if (wakePipe_[1] >= 0) {
        ssize_t ignored = write(wakePipe_[1], &w, 1);
        (void)ignored;
    }
}

void TX11Backend::Dispatch(xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7F;
    if (type == 0) {
        HandleError(reinterpret_cast<xcb_generic_error_t*>(e));
        return;
    }
    switch (type) {
        case XCB_EXPOSE: DispatchExpose(reinterpret_cast<xcb_expose_event_t*>(e)); break;
        case XCB_MOTION_NOTIFY: {
            auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
            lastTime_ = m->time;
            if (TNativeWindow* w = Find(m->event)) {
                pointerWindow_ = w->id;
                w->events->PointerMove(m->event_x, m->event_y, ShiftOf(m->state));
            }
            break;
        }
        case XCB_ENTER_NOTIFY: {
            auto* m = reinterpret_cast<xcb_enter_notify_event_t*>(e);
            if (TNativeWindow* w = Find(m->event)) {
                pointerWindow_ = w->id;
                ApplyCursor(w);
                w->events->PointerMove(m->event_x, m->event_y, ShiftOf(m->state));
            }
            break;
        }
        case XCB_LEAVE_NOTIFY: {
            auto* m = reinterpret_cast<xcb_leave_notify_event_t*>(e);
            if (TNativeWindow* w = Find(m->event); w && m->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                w->events->PointerLeave();
            break;
        }
        case XCB_BUTTON_PRESS: DispatchButton(reinterpret_cast<xcb_button_press_event_t*>(e), true); break;
        case XCB_BUTTON_RELEASE: DispatchButton(reinterpret_cast<xcb_button_press_event_t*>(e), false); break;
        case XCB_KEY_PRESS: DispatchKey(reinterpret_cast<xcb_key_press_event_t*>(e)); break;
        case XCB_FOCUS_IN: {
            auto* f = reinterpret_cast<xcb_focus_in_event_t*>(e);
            if (TNativeWindow* w = Find(f->event); w && f->detail != XCB_NOTIFY_DETAIL_POINTER)
                w->events->Activated();
            break;
        }
        case XCB_CONFIGURE_NOTIFY: DispatchConfigure(reinterpret_cast<xcb_configure_notify_event_t*>(e)); break;
        case XCB_MAP_NOTIFY:
            if (TNativeWindow* w = Find(reinterpret_cast<xcb_map_notify_event_t*>(e)->window)) w->viewable = w->mapped;
            break;
        case XCB_UNMAP_NOTIFY:
            if (TNativeWindow* w = Find(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window)) w->viewable = false;
            break;
        case XCB_DESTROY_NOTIFY: DispatchDestroy(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window); break;
        case XCB_CLIENT_MESSAGE: DispatchClientMessage(reinterpret_cast<xcb_client_message_event_t*>(e)); break;
        case XCB_PROPERTY_NOTIFY: lastTime_ = reinterpret_cast<xcb_property_notify_event_t*>(e)->time; break;
        default: break;
    }
}

// A press carries the state from before it, a release too: the button
// itself is added to a press and taken from a release, so that each says
// what is down once it has happened.
void TX11Backend::DispatchButton(const xcb_button_press_event_t* e, bool press) {
    lastTime_ = e->time;
    TNativeWindow* w = Find(e->event);
    TMouseButton button;
    TShiftState mask;
    if (!w || !ButtonOf(e->detail, button, mask)) return;
    pointerWindow_ = w->id;
    const TShiftState shift = ShiftOf(e->state);
    if (press) {
        const int clicks = clicks_.Count(w->id, e->detail, e->time, e->root_x, e->root_y);
        w->events->PointerDown(button, e->event_x, e->event_y, clicks, shift | mask);
    } else {
        w->events->PointerUp(button, e->event_x, e->event_y, shift & ~mask);
    }
}

void TX11Backend::DispatchKey(const xcb_key_press_event_t* e) {
    lastTime_ = e->time;
    TNativeWindow* w = Find(e->event);
    if (!w) return;
    LoadKeymap();
    if (!keyState_) return;
    // The key as the modifiers of this very event make it (Shift+Tab is
    // ISO_Left_Tab), whatever has happened to the keyboard since.
    xkb_state_update_mask(keyState_, e->state & 0xFF, 0, 0, 0, 0, (e->state >> 13) & 3);
    const int key = KeyOf(xkb_state_key_get_one_sym(keyState_, e->detail));
    const TShiftState shift = ShiftOf(e->state);
    if (!key) return;
    // Without a window manager to take it, Alt+F4 is still a close
    // request, as the desktop's default handling makes it.
    if (key == vk::F4 && (shift & ssAlt)) w->events->CloseRequested();
    else w->events->KeyPressed(key, shift);
}

// Gathered until the last exposure of a series, then pushed from the image
// the window keeps; only a window that has no frame in it yet asks for one.
void TX11Backend::DispatchExpose(const xcb_expose_event_t* e) {
    TNativeWindow* w = Find(e->window);
    if (!w) return;
    w->exposed = w->exposed.Union(TRect::Bounds(e->x, e->y, e->width, e->height));
    if (e->count > 0) return;
    const TRect area = w->exposed;
    w->exposed = {};
    w->viewable = w->mapped;
    if (!w->viewable) return;
    if (!w->painted) {
        w->events->Exposed(area);
        return;
    }
    Push(w, area);
    FinishPush();
}

void TX11Backend::DispatchConfigure(const xcb_configure_notify_event_t* e) {
    TNativeWindow* w = Find(e->window);
    if (!w || (e->width == w->width && e->height == w->height)) return;
    w->width = e->width;
    w->height = e->height;
    CreateImage(w, w->width, w->height);
    w->painted = false;
    w->events->Resized(w->width, w->height);
}

void TX11Backend::DispatchClientMessage(const xcb_client_message_event_t* e) {
    TNativeWindow* w = Find(e->window);
    if (!w || e->type != atoms_[WM_PROTOCOLS]) return;
    const xcb_atom_t protocol = e->data.data32[0];
    if (protocol == atoms_[WM_DELETE_WINDOW]) {
        lastTime_ = e->data.data32[1];
        w->events->CloseRequested();
    } else if (protocol == atoms_[_NET_WM_PING]) {
        xcb_client_message_event_t pong = *e;
        pong.window = screen_->root;
        xcb_send_event(c_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&pong));
        xcb_flush(c_);
    }
}

// Destroyed by someone else: every later call on it does nothing, and the
// layer above is told (it may destroy the native window while told).
void TX11Backend::DispatchDestroy(xcb_window_t id) {
    TNativeWindow* w = Find(id);
    if (!w) return;
    windows_.erase(id);
    if (pointerWindow_ == id) pointerWindow_ = 0;
    w->gone = true;
    w->mapped = w->viewable = false;
    FreeImage(w->image);
    w->events->Destroyed();
}

void TX11Backend::FinishStart() {
    started_ = true;
    LoadCursors();
    LoadKeymap();
    ApplyCursor(Find(pointerWindow_));
    xcb_flush(c_);
}

void TX11Backend::LoadCursors() {
    if (cursorContext_ || xcb_cursor_context_new(c_, screen_, &cursorContext_) < 0) return;
    arrow_ = xcb_cursor_load_cursor(cursorContext_, "left_ptr");
    hand_ = xcb_cursor_load_cursor(cursorContext_, "hand2");
    ibeam_ = xcb_cursor_load_cursor(cursorContext_, "xterm");
}

void TX11Backend::SetCursor(TCursor cursor) {
    wantedCursor_ = cursor;
    ApplyCursor(Find(pointerWindow_));
}

void TX11Backend::ApplyCursor(TNativeWindow* w) {
    if (!cursorContext_ || !w || w->gone) return;
    const xcb_cursor_t want = wantedCursor_ == crHandPoint ? hand_ : wantedCursor_ == crIBeam ? ibeam_ : arrow_;
    if (want == w->cursor) return;
    w->cursor = want;
    xcb_change_window_attributes(c_, w->id, XCB_CW_CURSOR, &want);
}

void TX11Backend::LoadKeymap() {
    if (keymapTried_) return;
    keymapTried_ = true;
    if (!xkb_x11_setup_xkb_extension(c_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return;
    xkb_ = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                          XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c_);
    if (!xkb_ || device < 0) return;
    keymap_ = xkb_x11_keymap_new_from_device(xkb_, c_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_) keyState_ = xkb_state_new(keymap_);
}

void TX11Backend::FreeInput() {
    if (keyState_) xkb_state_unref(keyState_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (xkb_) xkb_context_unref(xkb_);
    if (cursorContext_) xcb_cursor_context_free(cursorContext_);
    keyState_ = nullptr;
    keymap_ = nullptr;
    xkb_ = nullptr;
    cursorContext_ = nullptr;
}

}  // namespace vcl::backend::x11
