// What the desktop reports, taken through the message loop as the program
// takes it: input posted to the native window reaches the handlers, and a
// window that someone else destroys ends its modal showing as a close
// request would, with the presentation window active and working again.
#include <memory>

#include "headless.h"
#include "program_support.h"

namespace {

using namespace vcl;
namespace headless = vcl::backend::headless;

class DesktopEvents : public ptest::MainWindowTest {
protected:
    void TearDown() override {
        headless::DiscardEvents();
        MainWindowTest::TearDown();
    }
    // A click as the desktop delivers it: queued, taken by the loop.
    static void PostClick(TCustomForm& form, int x, int y) {
        headless::Post(form.Native(), [=](backend::TWindowEvents& e) {
            e.PointerMove(x, y, 0);
            e.PointerDown(mbLeft, x, y, 1, ssLeft);
            e.PointerUp(mbLeft, x, y, 0);
        });
    }
    size_t VideoCount() const { return VideoButtons().size(); }
};

TEST_F(DesktopEvents, PostedInputReachesTheHandlers) {
    PostClick(Form(), 360, 300);   // pattern making
    Application->ProcessMessages();
    EXPECT_EQ(VideoCount(), 11u);
    EXPECT_EQ(headless::PendingEvents(), 0);
}

TEST_F(DesktopEvents, ASummaryDestroyedFromOutsideEndsItsShowingAndTheProgramGoesOn) {
    const auto before = ComponentList();
    TModalResult result = mrNone;
    int showings = 0;
    Application->OnModalBegin = [&](TCustomForm& form) {
        ++showings;
        // Queued behind the destruction: dropped, since the window is gone.
        PostClick(form, 100, 20);
        headless::DestroyFromOutside(form.Native());
    };
    std::unique_ptr<TfResumoZodiziVov> summary(TForm::Create<TfResumoZodiziVov>(&Form()));
    ptest::Deliver([&] { result = summary->ShowModal(); });
    EXPECT_EQ(showings, 1);
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(summary->Visible());
    EXPECT_EQ(summary->Native(), nullptr);
    EXPECT_EQ(headless::Focused(), Form().Native());
    summary.reset();
    EXPECT_EQ(ComponentList(), before);
    ExpectNoModalShowing();
    PostClick(Form(), 360, 300);
    Application->ProcessMessages();
    EXPECT_EQ(VideoCount(), 11u);
}

// Through the real hotspot, twice: the second showing builds its window anew.
TEST_F(DesktopEvents, TheSummaryOpensAgainAfterItsWindowWasDestroyed) {
    int showings = 0;
    Application->OnModalBegin = [&](TCustomForm& form) {
        ++showings;
        EXPECT_TRUE(headless::Shown(form.Native()));
        if (showings == 1) headless::DestroyFromOutside(form.Native());
        else form.HandleCloseRequest();
    };
    ptest::ClickAt(Form(), 570, 320);
    ptest::ClickAt(Form(), 570, 320);
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(fResumoZodiziVov, nullptr);
    EXPECT_TRUE(Form().Enabled());
}

TEST_F(DesktopEvents, CloseRequestOfTheDesktopCancelsAModalShowing) {
    std::unique_ptr<TfResumoZodiziVov> summary(TForm::Create<TfResumoZodiziVov>(&Form()));
    Application->OnModalBegin = [](TCustomForm& form) {
        headless::Post(form.Native(), [](backend::TWindowEvents& e) { e.CloseRequested(); });
    };
    EXPECT_EQ(summary->ShowModal(), mrCancel);
    EXPECT_EQ(headless::Focused(), Form().Native());
}

}  // namespace
