// The backend of the headless tests: every window is a memory image, the
// screen a rectangle, and the event queue holds what the tests post.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

#include "headless.h"

namespace vcl::backend {

namespace {

// The interface's window type belongs to the X11 layer, which defines it;
// a headless window passes through the interface as an opaque pointer to
// this type of its own.
struct THeadlessWindow {
    int id = 0;
    // Borrowed: DestroyWindow deletes the window but leaves this object alone. Null is allowed,
    // and events for such a window are dropped.
    TWindowEvents* events = nullptr;
    std::unique_ptr<TMemorySurface> image;
    bool shown = false;
    // Set by DestroyFromOutside and never cleared; from then on Show leaves the window hidden, so
    // Raise can't focus it either.
    bool gone = false;
};

// Only pointers that Native made may come in here, since the cast checks nothing.
THeadlessWindow* Of(TNativeWindow* w) { return reinterpret_cast<THeadlessWindow*>(w); }
TNativeWindow* Native(THeadlessWindow* w) { return reinterpret_cast<TNativeWindow*>(w); }

// Holds the window's id rather than its pointer, so an entry may outlive its window: the lookup at
// dispatch then finds nothing.
struct TQueued {
    int window;  // 0: the desktop's quit request
    std::function<void(TWindowEvents&)> event;
};

class THeadless final : public TBackend {
public:
    TStartResult Start(TDesktopEvents* events) override {
        desktop_ = events;
        return TStartResult::Started;
    }
    // Windows, the screen's size and the id counter survive a stop; only the queue, the desktop's
    // receiver and the focus are reset.
    void Stop() override {
        queue_.clear();
        desktop_ = nullptr;
        focused_ = nullptr;
    }
    TNativeWindow* CreateWindow(TWindowEvents* events, const TWindowParams& p) override {
        auto* w = new THeadlessWindow;
        // Counts up before use, so the first window gets 1 and 0 stays free to mark the quit
        // request.
        w->id = ++lastId_;
        w->events = events;
        // A side of zero or less becomes 1: a 0 x 50 window gets a 1 x 50 image.
        w->image = std::make_unique<TMemorySurface>(std::max(1, p.clientWidth), std::max(1, p.clientHeight));
        windows_[w->id] = w;
        return Native(w);
    }
    void DestroyWindow(TNativeWindow* native) override {
        THeadlessWindow* w = Of(native);
        // Erased while `w` can still be read for its id. Events still queued under that id are
        // dropped when their turn comes.
        windows_.erase(w->id);
        if (focused_ == w) focused_ = nullptr;
        delete w;
    }
    void SetTitle(TNativeWindow*, const std::string&) override {}
    void SetIcon(TNativeWindow*, const uint8_t*, size_t) override {}
    void SetBlankIcon(TNativeWindow*) override {}
    void SetPosition(TNativeWindow*, int, int) override {}
    void SetClientSize(TNativeWindow* native, int width, int height) override {
        THeadlessWindow* w = Of(native);
        const TSurface& s = w->image->Surface();
        // Compares with the clamped size, so asking for 0 x 0 on a 1 x 1 image keeps it. A real
        // change frees the old image and its contents aren't copied over.
        if (s.width != std::max(1, width) || s.height != std::max(1, height))
            w->image = std::make_unique<TMemorySurface>(std::max(1, width), std::max(1, height));
    }
    bool FrameExtents(TNativeWindow*, TRect&) override { return false; }
    void Show(TNativeWindow* native) override { Of(native)->shown = !Of(native)->gone; }
    void Hide(TNativeWindow* native) override {
        Of(native)->shown = false;
        // Focus goes to no other window; it stays null until the next Raise of a shown one.
        if (focused_ == Of(native)) focused_ = nullptr;
    }
    void Raise(TNativeWindow* native) override {
        if (Of(native)->shown) focused_ = Of(native);
    }
    void SetMaximized(TNativeWindow*) override {}
    void SetMinimized(TNativeWindow*) override {}
    void SetModalFor(TNativeWindow*, TNativeWindow*) override {}
    void SetGroupLeader(TNativeWindow*, TNativeWindow*) override {}
    TSurface Surface(TNativeWindow* native) override { return Of(native)->image->Surface(); }
    void Present(TNativeWindow*, const std::vector<TRect>&) override {}
    uintptr_t Handle(TNativeWindow* native) override { return static_cast<uintptr_t>(Of(native)->id); }
    void SetCursor(TCursor) override {}
    TRect PrimaryScreen() override { return screen_; }
    TRect MonitorOf(const TRect&) override { return screen_; }
    int ScreenDpi() override { return 96; }

    // Takes one entry per call, in posting order. True means an entry was taken, even if nobody
    // was there to receive it.
    bool DispatchEvent(bool wait) override {
        if (queue_.empty() && wait) {
            // Nothing can ever arrive: a loop waiting here would hang the
            // test for good (a modal showing that nothing ends).
            std::fputs("headless backend: the message loop waits for an event that nothing will post\n", stderr);
            std::abort();
        }
        if (queue_.empty()) return false;
        // Moved out and popped before it runs, so a handler may itself post, discard or destroy
        // its window without disturbing the entry in use.
        TQueued next = std::move(queue_.front());
        queue_.pop_front();
        if (next.window == 0) {
            // After Stop there is no receiver, and the request is swallowed.
            if (desktop_) desktop_->QuitRequested();
        } else if (auto it = windows_.find(next.window); it != windows_.end() && it->second->events) {
            next.event(*it->second->events);
        }
        return true;
    }
    void Wake() override {}

    void Post(TNativeWindow* native, std::function<void(TWindowEvents&)> event) {
        // The id is read now, so the window must still exist when posting.
        queue_.push_back({Of(native)->id, std::move(event)});
    }
    void PostQuit() { queue_.push_back({0, {}}); }
    // Hides the window at once but reports Destroyed only through the queue. The object itself
    // lives on until DestroyWindow is called.
    void DestroyFromOutside(TNativeWindow* native) {
        Of(native)->gone = true;
        Hide(native);
        Post(native, [](TWindowEvents& e) { e.Destroyed(); });
    }
    int Pending() const { return static_cast<int>(queue_.size()); }
    void Discard() { queue_.clear(); }
    TNativeWindow* Focused() const { return focused_ ? Native(focused_) : nullptr; }
    void SetScreen(const TRect& r) { screen_ = r; }

private:
    TDesktopEvents* desktop_ = nullptr;
    std::map<int, THeadlessWindow*> windows_;
    std::deque<TQueued> queue_;
    THeadlessWindow* focused_ = nullptr;
    TRect screen_ = TRect::Bounds(0, 0, 1024, 768);
    int lastId_ = 0;
};

// One backend for the whole process, built on first use; the test functions and HeadlessBackend
// share its state.
THeadless& Instance() {
    static THeadless backend;
    return backend;
}

}  // namespace

TBackend& HeadlessBackend() { return Instance(); }

namespace headless {
void Post(TNativeWindow* w, std::function<void(TWindowEvents&)> event) { Instance().Post(w, std::move(event)); }
void PostQuit() { Instance().PostQuit(); }
void DestroyFromOutside(TNativeWindow* w) { Instance().DestroyFromOutside(w); }
int PendingEvents() { return Instance().Pending(); }
void DiscardEvents() { Instance().Discard(); }
// Null counts as not shown.
bool Shown(TNativeWindow* w) { return w && Of(w)->shown; }
TNativeWindow* Focused() { return Instance().Focused(); }
void SetScreen(const TRect& screen) { Instance().SetScreen(screen); }
}  // namespace headless

}  // namespace vcl::backend
