// Protocol errors on a real X server (run by desktop/test_x11.sh): the ones
// a race with a destroyed window produces leave the program running, the
// rest still end it as Xlib does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backend.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others declare.
#include <X11/Xlib.h>

namespace {

struct Started {
    Started() { EXPECT_TRUE(vcl::backend::Start()); }
    ~Started() { vcl::backend::Stop(); }
};

// A window of another connection, created and destroyed.
Window GoneWindow(Display* d) {
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, w);
    XSync(d, False);
    return w;
}

// Sends messages to a window that is gone, the way SDL wakes its event
// wait a moment too late, and waits for the server's answers.
void MessageTheGone() {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window gone = GoneWindow(other);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.format = 8;
    e.xclient.message_type = XInternAtom(other, "_ZUDODI_TEST", False);
    for (int i = 0; i < 3; ++i) XSendEvent(other, gone, False, NoEventMask, &e);
    XMapWindow(other, gone);
    XCloseDisplay(other);  // the errors come back here
}

TEST(XErrors, MessageToAWindowThatIsGoneLeavesTheProgramRunning) {
    Started started;
    MessageTheGone();
}

// SDL's last wake-up message is answered while it closes its connections,
// after it has put back the handler it found.
TEST(XErrors, TheSameHoldsWhileAndAfterTheDisplayIsClosed) {
    { Started started; }
    MessageTheGone();
    { Started again; }
    MessageTheGone();
}

TEST(XErrorsDeathTest, OtherProtocolErrorsStillEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Started started;
            Display* d = XOpenDisplay(nullptr);
            if (!d) std::exit(2);
            XGetAtomName(d, 0x7fffffff);  // no such atom
            XSync(d, False);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "BadAtom");
}

}  // namespace
