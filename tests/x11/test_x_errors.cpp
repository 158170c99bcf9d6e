// The X11 backend on a real X server (run by desktop/test_x11.sh): a window
// destroyed by another client, the protocol errors that leave the program
// running and those that end it, titles as window managers read them, and
// the quit signals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "x11.h"

namespace {

using namespace vcl::backend;

struct TRecorder final : TWindowEvents, TDesktopEvents {
    void PointerMove(int, int, vcl::TShiftState) override {}
    void PointerDown(vcl::TMouseButton, int, int, int, vcl::TShiftState) override {}
    void PointerUp(vcl::TMouseButton, int, int, vcl::TShiftState) override {}
    void PointerLeave() override {}
    void KeyPressed(int, vcl::TShiftState) override {}
    void Exposed(const vcl::TRect&) override {}
    void Resized(int, int) override {}
    void CloseRequested() override {}
    void Activated() override {}
    void Destroyed() override { ++destroyed; }
    void QuitRequested() override { ++quits; }
    [[noreturn]] void DisplayLost() override { std::_Exit(9); }
    int destroyed = 0, quits = 0;
};

struct Started {
    explicit Started(TDesktopEvents* events) {
        Select(TBackendKind::X11);
        EXPECT_EQ(Start(events), TStartResult::Started);
    }
    ~Started() { Stop(); }
};

// Another client, as xdotool or a window manager would be.
struct Other {
    Other() : c(xcb_connect(nullptr, nullptr)) { EXPECT_FALSE(xcb_connection_has_error(c)); }
    ~Other() { xcb_disconnect(c); }
    void Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    std::string Property(xcb_window_t w, const char* name, std::string& type) {
        auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, a->atom, XCB_ATOM_ANY, 0, 1024), nullptr);
        std::string value(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        auto* t = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, r->type), nullptr);
        type.assign(xcb_get_atom_name_name(t), xcb_get_atom_name_name_length(t));
        std::free(t);
        std::free(r);
        std::free(a);
        return value;
    }
    xcb_connection_t* c;
};

void DispatchPending() {
    // The server's answers to what was sent, then everything they brought.
    std::free(xcb_get_input_focus_reply(x11::Instance().Connection(),
                                        xcb_get_input_focus(x11::Instance().Connection()), nullptr));
    while (DispatchEvent(false)) {
    }
}

TWindowParams Params(const char* title = "test") {
    TWindowParams p;
    p.title = title;
    p.frame = TFrame::Dialog;
    p.clientWidth = 200;
    p.clientHeight = 100;
    return p;
}

// Requests still on their way to a window that someone else destroyed come
// back as BadWindow and BadDrawable: they are dropped, and the window's end
// is reported once.
TEST(X11Backend, AWindowDestroyedFromOutsideIsReportedAndLateRequestsDoNotEndTheProgram) {
    TRecorder events;
    Started started(&events);
    TNativeWindow* w = CreateWindow(&events, Params());
    Show(w);
    DispatchPending();
    Other other;
    xcb_destroy_window(other.c, static_cast<xcb_window_t>(Handle(w)));
    other.Sync();
    // Not yet known here: every one of these reaches the server.
    SetTitle(w, "late");
    SetPosition(w, 10, 10);
    Present(w, {vcl::TRect::Bounds(0, 0, 200, 100)});
    Raise(w);
    DispatchPending();
    EXPECT_EQ(events.destroyed, 1);
    // Known now: calls on it do nothing, and it can still be let go.
    SetTitle(w, "later");
    Show(w);
    EXPECT_FALSE(Surface(w));
    DestroyWindow(w);
    DispatchPending();
    EXPECT_EQ(events.destroyed, 1);
}

TEST(X11BackendDeathTest, OtherProtocolErrorsStillEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TRecorder events;
            Started started(&events);
            xcb_get_atom_name_unchecked(x11::Instance().Connection(), 0x7fffffff);  // no such atom
            for (int i = 0; i < 100; ++i) DispatchPending();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "BadAtom");
}

// WM_NAME is ISO 8859-1 text of type STRING, _NET_WM_NAME UTF-8.
TEST(X11Backend, TitlesReadRightAsLatin1AndAsUtf8) {
    TRecorder events;
    Started started(&events);
    TNativeWindow* w = CreateWindow(&events, Params("Resumo do Zudodi CAD Têxtil"));
    DispatchPending();
    Other other;
    const auto id = static_cast<xcb_window_t>(Handle(w));
    std::string type;
    EXPECT_EQ(other.Property(id, "WM_NAME", type), "Resumo do Zudodi CAD T\xEAxtil");
    EXPECT_EQ(type, "STRING");
    EXPECT_EQ(other.Property(id, "_NET_WM_NAME", type), "Resumo do Zudodi CAD Têxtil");
    EXPECT_EQ(type, "UTF8_STRING");
    // Beyond Latin-1 a character cannot be a STRING's: it is a question mark.
    SetTitle(w, "Zudodi \u20AC");
    DispatchPending();
    EXPECT_EQ(other.Property(id, "WM_NAME", type), "Zudodi ?");
    DestroyWindow(w);
}

TEST(X11Backend, TerminationSignalsAreQuitRequests) {
    TRecorder events;
    Started started(&events);
    for (int sig : {SIGTERM, SIGINT}) {
        const int before = events.quits;
        std::raise(sig);
        EXPECT_TRUE(DispatchEvent(true));
        EXPECT_EQ(events.quits, before + 1) << "signal " << sig;
    }
}

TEST(X11Backend, TextConversions) {
    EXPECT_EQ(x11::Latin1("Introdução"), "Introdu\xE7\xE3o");
    EXPECT_EQ(x11::Latin1("\xC3"), "?");   // cut short
    EXPECT_EQ(x11::XftDpi("Xft.antialias:\t1\nXft.dpi:\t144\n"), 144);
    EXPECT_EQ(x11::XftDpi("Xft.dpi:\t95.6\n"), 96);
    EXPECT_EQ(x11::XftDpi("Xft.dpi:\t9000\n"), 0);
    EXPECT_EQ(x11::XftDpi("Xft.hinting:\t1\n"), 0);
}

}  // namespace
