// The connection: opening it with everything the first frame needs asked
// for in one batch, the server facts read from that batch, the window
// manager's answers, and the policy for protocol errors.
#include <xcb/randr.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "x11.h"

namespace vcl::backend::x11 {

namespace {

constexpr const char* kAtomNames[AtomCount] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_CLIENT_LEADER", "WM_CHANGE_STATE", "WM_CLIENT_MACHINE",
    "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE", "_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS"};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

int g_signalPipe = -1;

// SIGTERM and SIGINT become a quit request that the event loop takes.
void OnQuitSignal(int) {
    const char q = 'q';
    ssize_t ignored = write(g_signalPipe, &q, 1);
    (void)ignored;
}

void CatchQuitSignals(bool on) {
    struct sigaction sa {};
    sa.sa_handler = on ? OnQuitSignal : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

xcb_screen_t* ScreenOf(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == number) return it.data;
    return nullptr;
}

}  // namespace

TX11Backend& Instance() {
    static TX11Backend backend;
    return backend;
}

TStartResult TX11Backend::Start(TDesktopEvents* events) {
    desktop_ = events;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const TStartResult none = wayland && *wayland ? TStartResult::WaylandOnly : TStartResult::NoDisplay;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return none;
    int screenNumber = 0;
    c_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c_) || !(screen_ = ScreenOf(c_, screenNumber))) {
        xcb_disconnect(c_);
        c_ = nullptr;
        return none;
    }
    // One batch: the extensions, the atoms and the resource database (for
    // Xft.dpi). Their answers are taken where they are first needed. (The
    // longest request, which asks the server first, is needed only where
    // pixels go by PutImage.)
    xcb_prefetch_extension_data(c_, &xcb_shm_id);
    xcb_prefetch_extension_data(c_, &xcb_randr_id);
    InternAtoms();
    resourcesCookie_ = xcb_get_property(c_, 0, screen_->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                                        1 << 16);
    resourcesTaken_ = false;
    wmCheckCookie_ = xcb_get_window_attributes(c_, screen_->root);
    xcb_flush(c_);
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_signalPipe = wakePipe_[1];
        CatchQuitSignals(true);
    }
    return TStartResult::Started;
}

void TX11Backend::Stop() {
    if (!c_) return;
    CatchQuitSignals(false);
    for (auto* e : queued_) std::free(e);
    queued_.clear();
    TakeBatchReplies();
    TakeMonitors();
    if (!resourcesTaken_) std::free(xcb_get_property_reply(c_, resourcesCookie_, nullptr));
    if (imageReadPending_) xcb_discard_reply(c_, imageReadCookie_.sequence);
    imageReadPending_ = false;
    if (shmCheckPending_) {
        std::free(xcb_get_input_focus_reply(c_, shmAttachSync_, nullptr));
        std::free(xcb_request_check(c_, shmAttachCookie_));
    }
    FreeInput();
    xcb_disconnect(c_);
    c_ = nullptr;
    for (int& fd : wakePipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    g_signalPipe = -1;
    *this = TX11Backend();
}

void TX11Backend::InternAtoms() {
    for (int i = 0; i < AtomCount; ++i)
        atomCookies_[i] = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    atomsTaken_ = false;
}

void TX11Backend::TakeBatchReplies() {
    if (atomsTaken_) return;
    atomsTaken_ = true;
    for (int i = 0; i < AtomCount; ++i)
        if (auto r = Own(xcb_intern_atom_reply(c_, atomCookies_[i], nullptr))) atoms_[i] = r->atom;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
    shmAvailable_ = shm && shm->present;
    auto root = Own(xcb_get_window_attributes_reply(c_, wmCheckCookie_, nullptr));
    wmAtStart_ = root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    AskMonitors();
    xcb_flush(c_);
}

int TX11Backend::ScreenDpi() {
    if (!resourcesTaken_ && c_) {
        resourcesTaken_ = true;
        if (auto r = Own(xcb_get_property_reply(c_, resourcesCookie_, nullptr))) {
            const std::string text(static_cast<const char*>(xcb_get_property_value(r.get())),
                                   xcb_get_property_value_length(r.get()));
            if (const int dpi = XftDpi(text)) dpi_ = dpi;
        }
    }
    return dpi_;
}

// The monitors as RandR 1.5 lists them, the primary first; the whole root
// window where the server has no RandR. Asked for as soon as the batch
// tells that RandR is there, taken when a window is first placed.
void TX11Backend::AskMonitors() {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    monitorsAsked_ = randr && randr->present;
    if (!monitorsAsked_) return;
    // Sent together: the version is announced before the request that needs it.
    xcb_discard_reply(c_, xcb_randr_query_version(c_, 1, 5).sequence);
    monitorsCookie_ = xcb_randr_get_monitors(c_, screen_->root, 1).sequence;
}

void TX11Backend::TakeMonitors() {
    if (monitorsTaken_ || !c_) return;
    TakeBatchReplies();
    monitorsTaken_ = true;
    if (monitorsAsked_) {
        xcb_randr_get_monitors_cookie_t cookie{monitorsCookie_};
        if (auto r = Own(xcb_randr_get_monitors_reply(c_, cookie, nullptr))) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
                const TRect m = TRect::Bounds(it.data->x, it.data->y, it.data->width, it.data->height);
                if (m.Empty()) continue;
                if (it.data->primary) monitors_.insert(monitors_.begin(), m);
                else monitors_.push_back(m);
            }
        }
    }
    if (monitors_.empty()) monitors_.push_back(TRect::Bounds(0, 0, screen_->width_in_pixels, screen_->height_in_pixels));
}

TRect TX11Backend::PrimaryScreen() {
    TakeMonitors();
    return monitors_.empty() ? TRect::Bounds(0, 0, 1024, 768) : monitors_.front();
}

TRect TX11Backend::MonitorOf(const TRect& rect) {
    TRect best = PrimaryScreen();
    int bestArea = -1;
    for (const TRect& m : monitors_) {
        const TRect shared = m.Intersect(rect);
        const int area = shared.Empty() ? 0 : shared.Width() * shared.Height();
        if (area > bestArea) {
            bestArea = area;
            best = m;
        }
    }
    return best;
}

// A window manager is the client that redirects the root window's
// children to itself. Until the first frame is out the answer read at start
// stands, so that the first window costs no wait for it.
bool TX11Backend::WindowManagerRunning() {
    TakeBatchReplies();
    if (!started_) return wmAtStart_;
    auto root = Own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, screen_->root), nullptr));
    return root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

bool TX11Backend::WindowManagerSupports(xcb_atom_t atom) {
    TakeBatchReplies();
    auto r = Own(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, screen_->root, atoms_[_NET_SUPPORTED], XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!r) return false;
    const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (list[i] == atom) return true;
    return false;
}

void TX11Backend::SendToRoot(xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2,
                             uint32_t d3) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = type;
    e.data.data32[0] = d0;
    e.data.data32[1] = d1;
    e.data.data32[2] = d2;
    e.data.data32[3] = d3;
    xcb_send_event(c_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
}

void TX11Backend::ChangeProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, int format,
                                 size_t count, const void* data) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, static_cast<uint8_t>(format),
                        static_cast<uint32_t>(count), data);
}

void TX11Backend::Lost() {
    if (desktop_) desktop_->DisplayLost();
    _exit(1);
}

// A request to a window that is already gone (destroyed by someone else,
// or just by us while the request was on its way) answers BadWindow or, for
// pixels, BadDrawable: the window needs nothing more, so that is dropped.
// So is a focus that can no longer be given (the window was unmapped in
// the meantime). Every other error is a fault of the program and ends it
// as Xlib would.
bool TX11Backend::HandleError(const xcb_generic_error_t* e) {
    constexpr uint8_t kSetInputFocus = 42;
    if (e->error_code == XCB_WINDOW || e->error_code == XCB_DRAWABLE || e->major_code == kSetInputFocus)
        return true;
    std::fprintf(stderr, "%s\n", DescribeError(e).c_str());
    std::fflush(stderr);
    std::exit(1);
}

std::string DescribeError(const xcb_generic_error_t* e) {
    static const char* const names[] = {
        "Success",   "BadRequest",  "BadValue", "BadWindow", "BadPixmap", "BadAtom",  "BadCursor",
        "BadFont",   "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc", "BadColor", "BadGC",
        "BadIDChoice", "BadName",   "BadLength", "BadImplementation"};
    const std::string name = e->error_code < std::size(names) ? names[e->error_code]
                                                               : "error " + std::to_string(e->error_code);
    return "X Error of failed request: " + name + "\n  Major opcode of failed request: " +
           std::to_string(e->major_code) + "\n  Minor opcode of failed request: " + std::to_string(e->minor_code) +
           "\n  Resource id in failed request: " + std::to_string(e->resource_id) +
           "\n  Serial number of failed request: " + std::to_string(e->full_sequence);
}

std::string Latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + length > utf8.size()) length = 1;
        if (length == 1) out += b < 0x80 ? static_cast<char>(b) : '?';
        else if (length == 2 && b <= 0xC3) out += static_cast<char>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
        else out += '?';
        i += length;
    }
    return out;
}

int XftDpi(const std::string& resources) {
    size_t at = 0;
    while (at < resources.size()) {
        size_t end = resources.find('\n', at);
        if (end == std::string::npos) end = resources.size();
        const std::string line = resources.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Xft.dpi:", 0) != 0) continue;
        const int value = static_cast<int>(std::strtod(line.c_str() + 8, nullptr) + 0.5);
        return value >= 48 && value <= 480 ? value : 0;
    }
    return 0;
}

}  // namespace vcl::backend::x11

namespace vcl::backend {
TBackend& X11Backend() { return x11::Instance(); }
}  // namespace vcl::backend
