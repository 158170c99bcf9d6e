// The forms' native windows on SDL2, with the X11 window-manager hints that
// SDL does not set itself.
#include "backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace vcl::backend {

struct TNativeWindow {
    SDL_Window* window = nullptr;
    TCustomForm* form = nullptr;
    uint32_t id = 0;
    TFormBorderStyle border = bsNone;
    Display* display = nullptr;  // null where the video driver is not X11
    Window xid = 0;
    bool modal = false;
};

namespace {

std::map<uint32_t, TNativeWindow*> g_windows;
Uint32 g_wakeEvent = 0;
Display* g_display = nullptr;
TCursor g_cursor = 1;  // none set yet
SDL_Cursor* g_cursors[3] = {};

// ------------------------------------------------------------ X11 hints

Atom XAtom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// What the window manager may do with the window and what it draws around
// it: a borderless window can be neither moved nor resized, a tool window
// has a caption with its close box only.
void SetMotifHints(TNativeWindow* w) {
    enum { FuncResize = 2, FuncMove = 4, FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32 };
    enum { DecorBorder = 2, DecorResize = 4, DecorTitle = 8, DecorMenu = 16 };
    struct { unsigned long flags, functions, decorations; long inputMode; unsigned long status; } hints{};
    hints.flags = 1 | 2;  // functions and decorations given
    switch (w->border) {
        case bsNone: hints.functions = FuncMinimize | FuncClose; hints.decorations = 0; break;
        case bsSizeToolWin:
            hints.functions = FuncResize | FuncMove | FuncClose;
            hints.decorations = DecorBorder | DecorResize | DecorTitle;
            break;
        case bsDialog:
        case bsToolWindow:
            hints.functions = FuncMove | FuncClose;
            hints.decorations = DecorBorder | DecorTitle;
            break;
        default:
            hints.functions = FuncResize | FuncMove | FuncMinimize | FuncMaximize | FuncClose;
            hints.decorations = DecorBorder | DecorResize | DecorTitle | DecorMenu;
    }
    const Atom a = XAtom(w->display, "_MOTIF_WM_HINTS");
    XChangeProperty(w->display, w->xid, a, a, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

void SetWindowType(TNativeWindow* w, const char* type) {
    const Atom value = XAtom(w->display, type);
    XChangeProperty(w->display, w->xid, XAtom(w->display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

void AddNetWmState(TNativeWindow* w, const char* state) {
    const Atom netState = XAtom(w->display, "_NET_WM_STATE");
    const Atom value = XAtom(w->display, state);
    // Before mapping the state is a property the window manager reads; a
    // mapped window asks for it with a client message.
    XChangeProperty(w->display, w->xid, netState, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->xid;
    e.xclient.message_type = netState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(value);
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(w->display, DefaultRootWindow(w->display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(w->display);
}

void SetUtf8Property(TNativeWindow* w, const char* name, const std::string& text) {
    XChangeProperty(w->display, w->xid, XAtom(w->display, name), XAtom(w->display, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

void AttachX11(TNativeWindow* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    w->display = info.info.x11.display;
    w->xid = info.info.x11.window;
    g_display = w->display;
}

// ------------------------------------------------------------ icon

// An ICON resource: a BITMAPINFOHEADER whose height counts the colour rows
// and the mask rows, a palette, the colour rows and a 1-bit mask, all rows
// bottom-up.
SDL_Surface* DecodeIcon(const uint8_t* d, size_t size) {
    auto u32 = [&](size_t o) { return d[o] | d[o + 1] << 8 | d[o + 2] << 16 | uint32_t(d[o + 3]) << 24; };
    auto u16 = [&](size_t o) { return uint16_t(d[o] | d[o + 1] << 8); };
    if (size < 40 || u32(0) < 40) return nullptr;
    const int width = static_cast<int>(u32(4)), height = static_cast<int>(u32(8)) / 2;
    const int bpp = u16(14);
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || (bpp != 4 && bpp != 8)) return nullptr;
    const size_t colours = u32(32) ? u32(32) : (1u << bpp);
    const size_t palette = u32(0), pixels = palette + 4 * colours;
    const size_t colourStride = ((width * bpp + 31) / 32) * 4, maskStride = ((width + 31) / 32) * 4;
    const size_t mask = pixels + colourStride * height;
    if (mask + maskStride * height > size) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    for (int y = 0; y < height; ++y) {
        const size_t row = height - 1 - y;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < width; ++x) {
            const uint8_t byte = d[pixels + row * colourStride + x * bpp / 8];
            const size_t index = bpp == 8 ? byte : (x % 2 ? byte & 15 : byte >> 4);
            const bool transparent = d[mask + row * maskStride + x / 8] & (0x80 >> (x % 8));
            const size_t p = palette + 4 * std::min(index, colours - 1);
            out[x] = transparent ? 0 : 0xFF000000u | d[p + 2] << 16 | d[p + 1] << 8 | d[p];
        }
    }
    return s;
}

TCustomForm* FormOf(uint32_t windowId) {
    auto it = g_windows.find(windowId);
    return it == g_windows.end() ? nullptr : it->second->form;
}

// SDL's own keyboard and pointer state is as of the last event it read,
// which can be several events past the one being dispatched (a Ctrl+Tab
// typed while the program was busy arrives with its Ctrl release): an
// event's own state is taken wherever the event carries one.
TShiftState ShiftState(SDL_Keymod mod, Uint32 buttons) {
    TShiftState s = 0;
    if (mod & KMOD_SHIFT) s |= ssShift;
    if (mod & KMOD_CTRL) s |= ssCtrl;
    if (mod & KMOD_ALT) s |= ssAlt;
    if (buttons & SDL_BUTTON_LMASK) s |= ssLeft;
    if (buttons & SDL_BUTTON_RMASK) s |= ssRight;
    if (buttons & SDL_BUTTON_MMASK) s |= ssMiddle;
    return s;
}

// For the events that carry neither: button presses and releases.
TShiftState CurrentShiftState() { return ShiftState(SDL_GetModState(), SDL_GetMouseState(nullptr, nullptr)); }

bool MapButton(Uint8 b, TMouseButton& out) {
    if (b == SDL_BUTTON_LEFT) out = mbLeft;
    else if (b == SDL_BUTTON_RIGHT) out = mbRight;
    else if (b == SDL_BUTTON_MIDDLE) out = mbMiddle;
    else return false;
    return true;
}

int MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_TAB: return vk::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return vk::Return;
        case SDLK_ESCAPE: return vk::Escape;
        case SDLK_SPACE: return vk::Space;
        case SDLK_LEFT: return vk::Left;
        case SDLK_RIGHT: return vk::Right;
        case SDLK_UP: return vk::Up;
        case SDLK_DOWN: return vk::Down;
        case SDLK_F4: return vk::F4;
        default: return 0;
    }
}

void DispatchWindowEvent(const SDL_WindowEvent& e) {
    TCustomForm* form = FormOf(e.windowID);
    if (!form) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: form->HandleCloseRequest(); break;
        case SDL_WINDOWEVENT_EXPOSED: form->HandleExpose(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: form->HandleResize(e.data1, e.data2); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: form->HandleActivate(); break;
        case SDL_WINDOWEVENT_LEAVE: form->HandleMouseLeave(); break;
        default: break;
    }
}

void Dispatch(const SDL_Event& e) {
    TMouseButton button;
    switch (e.type) {
        case SDL_QUIT:
            // SIGTERM, SIGINT and the session's end: the program consents.
            if (Application) Application->Terminate();
            break;
        case SDL_WINDOWEVENT: DispatchWindowEvent(e.window); break;
        case SDL_MOUSEMOTION:
            if (TCustomForm* f = FormOf(e.motion.windowID))
                f->HandleMouseMove(e.motion.x, e.motion.y, ShiftState(SDL_GetModState(), e.motion.state));
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (TCustomForm* f = FormOf(e.button.windowID); f && MapButton(e.button.button, button))
                f->HandleMouseDown(button, e.button.x, e.button.y, e.button.clicks, CurrentShiftState());
            break;
        case SDL_MOUSEBUTTONUP:
            if (TCustomForm* f = FormOf(e.button.windowID); f && MapButton(e.button.button, button))
                f->HandleMouseUp(button, e.button.x, e.button.y, CurrentShiftState());
            break;
        case SDL_KEYDOWN: {
            TCustomForm* f = FormOf(e.key.windowID);
            const int key = MapKey(e.key.keysym.sym);
            if (!f || !key) break;
            // Without a window manager to take it, Alt+F4 is still a close
            // request, as the desktop's default handling makes it.
            if (key == vk::F4 && (e.key.keysym.mod & KMOD_ALT)) f->HandleCloseRequest();
            else f->HandleKeyDown(key, ShiftState(static_cast<SDL_Keymod>(e.key.keysym.mod), SDL_GetMouseState(nullptr, nullptr)));
            break;
        }
        default: break;
    }
}

XErrorHandler g_previousErrorHandler = nullptr;

// SDL wakes its own event wait by sending a message to one of the
// program's windows over a second connection to the server. When that
// window is destroyed a moment later (a message box closed at once), the
// server can take the destruction first and answer the message with
// BadWindow, which Xlib's default handler turns into the end of the
// process. A window that is gone needs no message: that error is dropped,
// and every other goes on to the handler that was there before.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
}

// The display went away (the X server ended, the session closed): nothing
// more can be shown, so say so and end at once, without unwinding into a
// toolkit whose connection is gone.
int OnDisplayLost(Display*) {
    static const char message[] = "Zudodi CAD Textil Demo: the connection to the display was lost\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

// SDL opens the X input method in the user's locale, and a UTF-8 locale
// makes Xlib parse the whole compose table (about 15 ms of the start). The
// input method serves only text entry, which no window here has, so it is
// opened in the C locale: key events and everything else are the same.
bool InitVideo() {
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "C", 1);
    const bool ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (old) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    return ok;
}

}  // namespace

bool Start() {
    // The window surface goes straight to the X server (shared memory),
    // without an OpenGL texture in between: the first frame comes sooner
    // and only the repainted rectangles are pushed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A desktop or nothing: without a display SDL would fall back to its
    // offscreen driver and the program would run where nobody can see it.
    // (SDL_VIDEODRIVER in the environment still wins; the headless tests
    // choose the offscreen driver that way.)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_DEFAULT);
    // Before SDL opens its connections: SDL chains its own handler to the
    // one it finds and puts that one back when it closes them, which is
    // when the last late wake-up message is answered.
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError) g_previousErrorHandler = previous;
    if (!InitVideo()) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        return false;
    }
    g_wakeEvent = SDL_RegisterEvents(1);
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(OnDisplayLost);
    return true;
}

void Stop() {
    for (auto*& c : g_cursors)
        if (c) {
            SDL_FreeCursor(c);
            c = nullptr;
        }
    g_cursor = 1;
    SDL_Quit();
}

TNativeWindow* CreateWindow(TCustomForm* form, const TWindowParams& p) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (p.border == bsNone) flags |= SDL_WINDOW_BORDERLESS;
    if (p.border == bsSizeable || p.border == bsSizeToolWin) flags |= SDL_WINDOW_RESIZABLE;
    if (p.border == bsToolWindow || p.border == bsSizeToolWin) flags |= SDL_WINDOW_UTILITY;
    if (p.skipTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    SDL_Window* sdl = SDL_CreateWindow(p.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       std::max(1, p.clientWidth), std::max(1, p.clientHeight), flags);
    if (!sdl) throw EOutOfResources(std::string("Cannot create a window: ") + SDL_GetError());
    auto* w = new TNativeWindow;
    w->window = sdl;
    w->form = form;
    w->id = SDL_GetWindowID(sdl);
    w->border = p.border;
    g_windows[w->id] = w;
    AttachX11(w);
    if (w->display) {
        SetMotifHints(w);
        if (p.border == bsDialog) SetWindowType(w, "_NET_WM_WINDOW_TYPE_DIALOG");
    }
    return w;
}

void DestroyWindow(TNativeWindow* w) {
    if (!w) return;
    g_windows.erase(w->id);
    SDL_DestroyWindow(w->window);
    delete w;
}

void SetTitle(TNativeWindow* w, const std::string& title) {
    SDL_SetWindowTitle(w->window, title.c_str());
    if (w->display) SetUtf8Property(w, "_NET_WM_ICON_NAME", title);
}

void SetIcon(TNativeWindow* w, const uint8_t* image, size_t size) {
    if (SDL_Surface* icon = DecodeIcon(image, size)) {
        SDL_SetWindowIcon(w->window, icon);
        SDL_FreeSurface(icon);
    }
}

void SetBlankIcon(TNativeWindow* w) {
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_FillRect(icon, nullptr, 0);
        SDL_SetWindowIcon(w->window, icon);
        SDL_FreeSurface(icon);
    }
}

// SDL places the client area; with the window manager's north-west
// gravity an unmapped window's requested position is where its frame's
// outer corner goes, which is what the caller asks for.
void SetPosition(TNativeWindow* w, int x, int y) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN)
        SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right);
    SDL_SetWindowPosition(w->window, x + left, y + top);
}

void SetClientSize(TNativeWindow* w, int width, int height) {
    int cw, ch;
    SDL_GetWindowSize(w->window, &cw, &ch);
    if (cw != width || ch != height) SDL_SetWindowSize(w->window, std::max(1, width), std::max(1, height));
}

void Show(TNativeWindow* w) { SDL_ShowWindow(w->window); }
void Hide(TNativeWindow* w) { SDL_HideWindow(w->window); }
void Raise(TNativeWindow* w) { SDL_RaiseWindow(w->window); }
void SetMaximized(TNativeWindow* w) { SDL_MaximizeWindow(w->window); }
void SetMinimized(TNativeWindow* w) { SDL_MinimizeWindow(w->window); }

void SetModalFor(TNativeWindow* w, TNativeWindow* owner) {
    SDL_SetWindowModalFor(w->window, owner->window);
    if (w->display && !w->modal) AddNetWmState(w, "_NET_WM_STATE_MODAL");
    w->modal = true;
}

void SetGroupLeader(TNativeWindow* w, TNativeWindow* leader) {
    if (!w->display || !leader || !leader->xid) return;
    if (XWMHints* hints = XGetWMHints(w->display, w->xid)) {
        hints->flags |= WindowGroupHint;
        hints->window_group = leader->xid;
        XSetWMHints(w->display, w->xid, hints);
        XFree(hints);
    }
    XChangeProperty(w->display, w->xid, XAtom(w->display, "WM_CLIENT_LEADER"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&leader->xid), 1);
}

TSurface Surface(TNativeWindow* w) {
    SDL_Surface* s = SDL_GetWindowSurface(w->window);
    if (!s || s->format->BytesPerPixel != 4) return {};
    return {static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4, s->format->Amask};
}

void Present(TNativeWindow* w, const std::vector<TRect>& rects) {
    std::vector<SDL_Rect> r;
    r.reserve(rects.size());
    for (const TRect& t : rects) r.push_back({t.Left, t.Top, t.Width(), t.Height()});
    SDL_UpdateWindowSurfaceRects(w->window, r.data(), static_cast<int>(r.size()));
}

uintptr_t Handle(TNativeWindow* w) { return w->xid ? static_cast<uintptr_t>(w->xid) : w->id; }

void SetCursor(TCursor cursor) {
    if (cursor == g_cursor) return;
    g_cursor = cursor;
    int slot = 0;
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    if (cursor == crHandPoint) {
        slot = 1;
        id = SDL_SYSTEM_CURSOR_HAND;
    } else if (cursor == crIBeam) {
        slot = 2;
        id = SDL_SYSTEM_CURSOR_IBEAM;
    }
    if (!g_cursors[slot]) g_cursors[slot] = SDL_CreateSystemCursor(id);
    if (g_cursors[slot]) SDL_SetCursor(g_cursors[slot]);
}

TRect PrimaryScreen() {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) != 0) return {0, 0, 1024, 768};
    return TRect::Bounds(r.x, r.y, r.w, r.h);
}

TRect MonitorOf(const TRect& rect) {
    TRect best = PrimaryScreen();
    int bestArea = -1;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        const TRect m = TRect::Bounds(r.x, r.y, r.w, r.h);
        const TRect shared = m.Intersect(rect);
        const int area = shared.Empty() ? 0 : shared.Width() * shared.Height();
        if (area > bestArea) {
            bestArea = area;
            best = m;
        }
    }
    return best;
}

int ScreenDpi() {
    if (!g_display) return 96;
    const char* dpi = XGetDefault(g_display, "Xft", "dpi");
    if (!dpi) return 96;
    const int value = static_cast<int>(std::strtod(dpi, nullptr) + 0.5);
    return value >= 48 && value <= 480 ? value : 96;
}

bool DispatchEvent(bool wait) {
    SDL_Event e;
    if (wait ? !SDL_WaitEvent(&e) : !SDL_PollEvent(&e)) return false;
    if (e.type != g_wakeEvent) Dispatch(e);
    return true;
}

void Wake() {
    if (!g_wakeEvent || !SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e{};
    e.type = g_wakeEvent;
    SDL_PushEvent(&e);
}

}  // namespace vcl::backend
