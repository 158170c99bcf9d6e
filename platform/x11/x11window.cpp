// The windows: what the window manager is told about each (ICCCM and EWMH
// properties, all written before mapping so that it needs no second look),
// placement, showing, activation and the real frame's extents.
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "sysutils.h"
#include "x11.h"

namespace vcl::backend::x11 {

namespace {

constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE;

bool Resizable(TFrame f) { return f == TFrame::Sizeable || f == TFrame::SizeTool; }

// What the window manager may do with the window and what it draws around
// it: a borderless window can be neither moved nor resized, a tool window
// has a caption with its close box only.
struct TMotifHints {
    uint32_t flags = 1 | 2, functions = 0, decorations = 0, inputMode = 0, status = 0;
};
TMotifHints MotifHintsFor(TFrame frame) {
    enum { FuncResize = 2, FuncMove = 4, FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32 };
    enum { DecorBorder = 2, DecorResize = 4, DecorTitle = 8, DecorMenu = 16 };
    TMotifHints h;
    switch (frame) {
        case TFrame::None: h.functions = FuncMinimize | FuncClose; break;
        case TFrame::SizeTool:
            h.functions = FuncResize | FuncMove | FuncClose;
            h.decorations = DecorBorder | DecorResize | DecorTitle;
            break;
        case TFrame::Dialog:
        case TFrame::Tool:
            h.functions = FuncMove | FuncClose;
            h.decorations = DecorBorder | DecorTitle;
            break;
        default:
            h.functions = FuncResize | FuncMove | FuncMinimize | FuncMaximize | FuncClose;
            h.decorations = DecorBorder | DecorResize | DecorTitle | DecorMenu;
    }
    return h;
}

// WM_CLASS from the executable's name, as desktop files match it.
std::string ClassHint() {
    const std::string path = vcl::ExecutablePath();
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::string cls = name;
    if (!cls.empty()) cls[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cls[0])));
    return name + '\0' + cls + '\0';
}

}  // namespace

TNativeWindow* TX11Backend::CreateWindow(TWindowEvents* events, const TWindowParams& p) {
    TakeBatchReplies();
    if (!gc_) {
        gc_ = xcb_generate_id(c_);
        const uint32_t noExposures = 0;
        xcb_create_gc(c_, gc_, screen_->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    auto* w = new TNativeWindow;
    w->id = xcb_generate_id(c_);
    w->events = events;
    w->frame = p.frame;
    w->skipTaskbar = p.skipTaskbar;
    w->width = std::max(1, p.clientWidth);
    w->height = std::max(1, p.clientHeight);
    // No background: the window shows nothing of its own before its first
    // frame, and a resize keeps the pixels at the top-left corner.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, events ? kEventMask : 0};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w->id, screen_->root, 0, 0, w->width, w->height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
    windows_[w->id] = w;

    const xcb_atom_t protocols[] = {atoms_[WM_DELETE_WINDOW], atoms_[_NET_WM_PING]};
    ChangeProperty(w->id, atoms_[WM_PROTOCOLS], XCB_ATOM_ATOM, 32, 2, protocols);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    ChangeProperty(w->id, atoms_[_NET_WM_PID], XCB_ATOM_CARDINAL, 32, 1, &pid);
    // The same for every window of the process.
    static const std::string host = [] {
        char name[256] = {};
        return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
    }();
    if (!host.empty())
        ChangeProperty(w->id, atoms_[WM_CLIENT_MACHINE], XCB_ATOM_STRING, 8, host.size(), host.data());
    static const std::string cls = ClassHint();
    ChangeProperty(w->id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, cls.size(), cls.data());
    const TMotifHints motif = MotifHintsFor(p.frame);
    ChangeProperty(w->id, atoms_[_MOTIF_WM_HINTS], atoms_[_MOTIF_WM_HINTS], 32, 5, &motif);
    const xcb_atom_t type = p.frame == TFrame::Dialog ? atoms_[_NET_WM_WINDOW_TYPE_DIALOG]
                            : p.frame == TFrame::Tool || p.frame == TFrame::SizeTool
                                ? atoms_[_NET_WM_WINDOW_TYPE_UTILITY]
                                : atoms_[_NET_WM_WINDOW_TYPE_NORMAL];
    ChangeProperty(w->id, atoms_[_NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM, 32, 1, &type);
    SetTitle(w, p.title);
    WriteHints(w);
    WriteNormalHints(w);
    WriteNetState(w);
    if (events) CreateImage(w, w->width, w->height);
    return w;
}

void TX11Backend::DestroyWindow(TNativeWindow* w) {
    windows_.erase(w->id);
    if (pointerWindow_ == w->id) pointerWindow_ = 0;
    if (!w->gone) xcb_destroy_window(c_, w->id);
    FreeImage(w->image);
    xcb_flush(c_);
    delete w;
}

// Every window manager reads WM_NAME, as Latin-1 text; the EWMH ones read
// _NET_WM_NAME, as UTF-8.
void TX11Backend::SetTitle(TNativeWindow* w, const std::string& title) {
    if (w->gone) return;
    const std::string latin1 = Latin1(title);
    for (xcb_atom_t a : {xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_WM_ICON_NAME)})
        ChangeProperty(w->id, a, XCB_ATOM_STRING, 8, latin1.size(), latin1.data());
    for (xcb_atom_t a : {atoms_[_NET_WM_NAME], atoms_[_NET_WM_ICON_NAME]})
        ChangeProperty(w->id, a, atoms_[UTF8_STRING], 8, title.size(), title.data());
}

void TX11Backend::WriteIcon(TNativeWindow* w, int width, int height, const uint32_t* argb) {
    std::vector<uint32_t> data{uint32_t(width), uint32_t(height)};
    data.insert(data.end(), argb, argb + size_t(width) * height);
    ChangeProperty(w->id, atoms_[_NET_WM_ICON], XCB_ATOM_CARDINAL, 32, data.size(), data.data());
}

void TX11Backend::SetIcon(TNativeWindow* w, const uint8_t* image, size_t size) {
    const TIconImage icon = DecodeIcon(image, size);
    if (!w->gone && icon.width) WriteIcon(w, icon.width, icon.height, icon.argb.data());
}

void TX11Backend::SetBlankIcon(TNativeWindow* w) {
    const std::vector<uint32_t> blank(16 * 16, 0);
    if (!w->gone) WriteIcon(w, 16, 16, blank.data());
}

void TX11Backend::WriteHints(TNativeWindow* w) {
    enum { InputHint = 1, StateHint = 2, WindowGroupHint = 64 };
    uint32_t hints[9] = {};
    hints[0] = InputHint | StateHint | (w->groupSet ? WindowGroupHint : 0);
    hints[1] = 1;                      // takes the keyboard
    hints[2] = w->iconic ? 3 : 1;      // iconic or normal
    hints[8] = w->group;
    ChangeProperty(w->id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
}

// The position asked for is where the frame's outer corner goes (north-west
// gravity); a window that cannot be resized has its size as minimum and
// maximum.
void TX11Backend::WriteNormalHints(TNativeWindow* w) {
    enum { USPosition = 1, PPosition = 4, PSize = 8, PMinSize = 16, PMaxSize = 32, PWinGravity = 512 };
    uint32_t h[18] = {};
    h[0] = PSize | PWinGravity | (w->positioned ? USPosition | PPosition : 0);
    h[1] = static_cast<uint32_t>(w->x);
    h[2] = static_cast<uint32_t>(w->y);
    h[3] = w->width;
    h[4] = w->height;
    if (!Resizable(w->frame)) {
        h[0] |= PMinSize | PMaxSize;
        h[5] = h[7] = w->width;
        h[6] = h[8] = w->height;
    }
    h[17] = XCB_GRAVITY_NORTH_WEST;
    ChangeProperty(w->id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, h);
}

// Before mapping the state is a property the window manager reads; a
// mapped window asks for a change with a message.
void TX11Backend::WriteNetState(TNativeWindow* w) {
    std::vector<xcb_atom_t> states;
    if (w->modal) states.push_back(atoms_[_NET_WM_STATE_MODAL]);
    if (w->skipTaskbar) {
        states.push_back(atoms_[_NET_WM_STATE_SKIP_TASKBAR]);
        states.push_back(atoms_[_NET_WM_STATE_SKIP_PAGER]);
    }
    if (w->maximized) {
        states.push_back(atoms_[_NET_WM_STATE_MAXIMIZED_VERT]);
        states.push_back(atoms_[_NET_WM_STATE_MAXIMIZED_HORZ]);
    }
    ChangeProperty(w->id, atoms_[_NET_WM_STATE], XCB_ATOM_ATOM, 32, states.size(), states.data());
}

void TX11Backend::AddNetState(TNativeWindow* w, xcb_atom_t state, xcb_atom_t second) {
    if (w->mapped) SendToRoot(w->id, atoms_[_NET_WM_STATE], 1, state, second, 1);
    else WriteNetState(w);
}

void TX11Backend::SetPosition(TNativeWindow* w, int x, int y) {
    if (w->gone) return;
    w->x = x;
    w->y = y;
    w->positioned = true;
    WriteNormalHints(w);
    const uint32_t xy[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(c_, w->id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
}

void TX11Backend::SetClientSize(TNativeWindow* w, int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (w->gone || (width == w->width && height == w->height)) return;
    w->width = width;
    w->height = height;
    WriteNormalHints(w);
    const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(c_, w->id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    if (w->events) CreateImage(w, width, height);
}

bool TX11Backend::ReadFrameExtents(TNativeWindow* w) {
    auto* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w->id, atoms_[_NET_FRAME_EXTENTS], XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool ok = r && xcb_get_property_value_length(r) >= 16;
    if (ok) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        w->extents = {int(v[0]), int(v[2]), int(v[1]), int(v[3])};  // left, right, top, bottom
        w->extentsKnown = true;
    }
    std::free(r);
    return ok;
}

// The window manager answers a frame-extents request with the property;
// other events that come meanwhile wait in order for the loop.
bool TX11Backend::AwaitFrameExtents(TNativeWindow* w) {
    constexpr int kPatienceMs = 500;
    SendToRoot(w->id, atoms_[_NET_REQUEST_FRAME_EXTENTS], 0);
    xcb_flush(c_);
    for (int waited = 0; waited < kPatienceMs;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            const bool answer = (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->window == w->id &&
                                p->atom == atoms_[_NET_FRAME_EXTENTS];
            if (answer) {
                std::free(e);
                return ReadFrameExtents(w);
            }
            queued_.push_back(e);
        }
        if (xcb_connection_has_error(c_)) Lost();
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&fd, 1, 10);
        waited += 10;
    }
    return ReadFrameExtents(w);
}

bool TX11Backend::FrameExtents(TNativeWindow* w, TRect& extents) {
    if (w->gone) return false;
    if (w->frame == TFrame::None || (!w->extentsKnown && !WindowManagerRunning())) {
        extents = {};   // nobody draws a frame
        return true;
    }
    if (!w->extentsKnown) {
        if (WindowManagerSupports(atoms_[_NET_REQUEST_FRAME_EXTENTS])) AwaitFrameExtents(w);
        else ReadFrameExtents(w);
    }
    if (w->extentsKnown) extents = w->extents;
    return w->extentsKnown;
}

void TX11Backend::Show(TNativeWindow* w) {
    if (w->gone || w->mapped) return;
    w->mapped = true;
    xcb_map_window(c_, w->id);
    xcb_flush(c_);
}

// Withdrawn as ICCCM asks: unmapped, and the window manager told so.
void TX11Backend::Hide(TNativeWindow* w) {
    if (w->gone || !w->mapped) return;
    w->mapped = w->viewable = false;
    xcb_unmap_window(c_, w->id);
    xcb_unmap_notify_event_t e{};
    e.response_type = XCB_UNMAP_NOTIFY;
    e.event = screen_->root;
    e.window = w->id;
    xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
}

// A window manager activates a window when asked; without one nobody
// gives the keyboard back when a window in front goes away, so the window
// takes it itself.
void TX11Backend::Raise(TNativeWindow* w) {
    if (w->gone || !w->mapped) return;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, w->id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (WindowManagerRunning()) SendToRoot(w->id, atoms_[_NET_ACTIVE_WINDOW], 1, lastTime_, 0);
    else xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w->id, XCB_CURRENT_TIME);
    xcb_flush(c_);
}

void TX11Backend::SetMaximized(TNativeWindow* w) {
    if (w->gone || w->maximized) return;
    w->maximized = true;
    AddNetState(w, atoms_[_NET_WM_STATE_MAXIMIZED_VERT], atoms_[_NET_WM_STATE_MAXIMIZED_HORZ]);
}

void TX11Backend::SetMinimized(TNativeWindow* w) {
    if (w->gone) return;
    w->iconic = true;
    if (w->mapped) SendToRoot(w->id, atoms_[WM_CHANGE_STATE], 3);   // IconicState
    else WriteHints(w);
    xcb_flush(c_);
}

void TX11Backend::SetModalFor(TNativeWindow* w, TNativeWindow* owner) {
    if (w->gone) return;
    ChangeProperty(w->id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner->id);
    if (w->modal) return;
    w->modal = true;
    AddNetState(w, atoms_[_NET_WM_STATE_MODAL]);
}

// The leader names itself as its own client leader and group.
void TX11Backend::SetGroupLeader(TNativeWindow* w, TNativeWindow* leader) {
    if (!leader) return;
    for (TNativeWindow* x : {leader, w}) {
        if (x->gone || (x->groupSet && x->group == leader->id)) continue;
        x->group = leader->id;
        x->groupSet = true;
        WriteHints(x);
        ChangeProperty(x->id, atoms_[WM_CLIENT_LEADER], XCB_ATOM_WINDOW, 32, 1, &leader->id);
    }
}

}  // namespace vcl::backend::x11
