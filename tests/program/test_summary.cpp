// The summary window: a modal showing owned by the presentation window,
// built afresh from its definition each time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "comctrls.h"
#include "resources.h"
#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

// A click on the summary's hotspot does not return until the modal showing has ended, so the
// window is examined from within: OpenSummary installs an OnModalBegin hook that hands the window
// to the test's function and then makes sure a result is set. Checks on the window belong in that
// function, because the window is gone once OpenSummary returns. What follows the call looks at
// what remains: the component list, the global pointer and the enabled state of the main window.
// Tests that end the showing in another way install a hook of their own.
constexpr int kSummaryX = 560, kSummaryY = 320;  // SpeedButton6 alone

class Summary : public MainWindowTest {
protected:
    // Opens the summary from its hotspot; `inside` runs while it is shown
    // and the window is closed afterwards unless `inside` closed it.
    void OpenSummary(const std::function<void(TfResumoZodiziVov&)>& inside) {
        int depth = 0;
        Application->OnModalBegin = [&](TCustomForm& form) {
            // A second modal starting inside the first is failed and cancelled at once, so the
            // test goes on instead of waiting in it. It is not counted in `showings`.
            if (depth > 0) {
                ADD_FAILURE() << "nested showing of " << form.ClassName();
                form.ModalResult = mrCancel;
                return;
            }
            ++depth;
            ++showings;
            auto* summary = dynamic_cast<TfResumoZodiziVov*>(&form);
            if (summary) inside(*summary);
            else ADD_FAILURE() << "a " << form.ClassName() << " was shown";
            // Keeps a result that `inside` brought about, such as mrCancel from a close request;
            // with mrNone left, the showing would not end.
            if (form.ModalResult == mrNone) form.ModalResult = mrOk;
            --depth;
        };
        ClickAt(Form(), kSummaryX, kSummaryY);
        ExpectNoModalShowing();
    }

    // Halves are rounded down. A tab's centre can be used as a point of the form because the page
    // control fills the client area from its origin.
    static TPoint Center(const TRect& r) { return {r.Left + r.Width() / 2, r.Top + r.Height() / 2}; }

    // The borders take 813 - 797 = 16 in width and 648 - 612 = 36 in height.
    static void ExpectFreshLayout(TfResumoZodiziVov& s) {
        EXPECT_EQ(s.PageControl1->ActivePageIndex(), 0);
        EXPECT_EQ(s.PageControl1->ActivePage(), s.TabSheet1);
        EXPECT_EQ(s.Width(), 813);
        EXPECT_EQ(s.Height(), 648);
        EXPECT_EQ(s.ClientWidth(), 797);
        EXPECT_EQ(s.ClientHeight(), 612);
        // Centred, but never off the left edge: a screen 1024 wide gives (1024 - 813) / 2 = 105,
        // one 800 wide gives 0.
        EXPECT_EQ(s.Left(), std::max(0, (Screen->Width() - 813) / 2));
        EXPECT_EQ(s.Top(), std::max(0, (Screen->Height() - 648) / 2));
    }

    // Counts the outermost showings, so 0 tells that none began and 2 that two calls each had
    // theirs.
    int showings = 0;
};

TEST_F(Summary, ShownModallyAsTheDefinitionLaysItOut) {
    ClickModule(Form(), kNesting);
    // Taken after the module's click, because the video buttons are components too and would
    // otherwise look like leftovers of the showing.
    const auto before = ComponentList();
    OpenSummary([&](TfResumoZodiziVov& s) {
        // Guards the index below. A failed ASSERT leaves just this lambda, and OpenSummary still
        // closes the window.
        ASSERT_EQ(Form().ComponentCount(), static_cast<int>(before.size()) + 1);
        EXPECT_EQ(Form().Components(Form().ComponentCount() - 1), &s);
        EXPECT_EQ(fResumoZodiziVov, &s);
        EXPECT_TRUE(s.Modal());
        EXPECT_TRUE(s.Visible());
        EXPECT_EQ(s.Caption(), "Resumo do Zudodi CAD Têxtil");
        EXPECT_EQ(s.BorderStyle(), bsSizeToolWin);
        EXPECT_EQ(ColorToRGB(s.Color()), 0xE3E7EAu);
        ExpectFreshLayout(s);
        EXPECT_EQ(s.PageControl1->BoundsRect(), s.ClientRect());
        for (TTabSheet* page : {s.TabSheet1, s.TabSheet2}) {
            EXPECT_EQ(page->Width(), 789);
            EXPECT_EQ(page->Height(), 570);
        }
        EXPECT_EQ(s.TabSheet1->Caption(), "Introdução");
        EXPECT_EQ(s.TabSheet2->Caption(), "Finalidade");
        EXPECT_TRUE(s.TabSheet1->Visible());
        EXPECT_FALSE(s.TabSheet2->Visible());
        // The pictures are centred in their pages: (789 - 673) / 2 = 58 across for the first, (570
        // - 568) / 2 = 1 down for the second.
        const TPoint p1 = s.Image1->PicturePos(), p2 = s.Image2->PicturePos();
        EXPECT_EQ(p1.X, 58);
        EXPECT_EQ(p1.Y, 44);
        EXPECT_EQ(p2.X, 77);
        EXPECT_EQ(p2.Y, 1);
        EXPECT_EQ(s.Image1->Picture().Width(), 673);
        EXPECT_EQ(s.Image2->Picture().Height(), 568);
    });
    EXPECT_EQ(showings, 1);
    // The summary has left its owner's list, and the main window's own components and video
    // buttons are the same as before.
    EXPECT_EQ(ComponentList(), before);
    EXPECT_EQ(fResumoZodiziVov, nullptr);
    EXPECT_TRUE(Form().Enabled());
    EXPECT_EQ(Form().LastButtonTop, 200);
}

TEST_F(Summary, HandOverTheTabsArrowOverThePage) {
    OpenSummary([&](TfResumoZodiziVov& s) {
        const TPoint tab = Center(s.PageControl1->TabRects()[1]);
        // Level with the tabs but to the right of them: the hand belongs to the whole page
        // control, not to the tabs alone.
        const TPoint beyondTabs{700, tab.Y};
        const TPoint page{400, 300};
        const struct { TPoint at; TControl* control; TCursor cursor; } cases[] = {
            {tab, s.PageControl1, crHandPoint},
            {beyondTabs, s.PageControl1, crHandPoint},
            {page, s.Image1, crDefault},
        };
        for (const auto& c : cases) {
            TControl* hit = s.ControlAtPos(c.at.X, c.at.Y);
            EXPECT_EQ(hit, c.control) << c.at.X << "," << c.at.Y;
            // CursorAt takes the control's own coordinates, so the control's origin is subtracted
            // from the form's point.
            const TPoint o = hit->FormOrigin();
            EXPECT_EQ(hit->CursorAt(c.at.X - o.X, c.at.Y - o.Y), c.cursor);
            // The same answer is now asked through the form's mouse routing, which has to agree
            // with the control asked directly.
            s.HandleMouseMove(c.at.X, c.at.Y, 0);
            EXPECT_EQ(s.CurrentCursor(), c.cursor) << c.at.X << "," << c.at.Y;
        }
    });
}

TEST_F(Summary, ThePresentationWindowIgnoresInputMeanwhile) {
    ClickModule(Form(), kPlotting);
    const auto column = VideoButtons();
    OpenSummary([&](TfResumoZodiziVov&) {
        EXPECT_FALSE(Form().Enabled());
        // The first point names its type so that the braced ones after it are taken as pairs. The
        // points include both links, the first video row and the summary's hotspot, whose click
        // would fail in the hook as a nested showing.
        for (auto [x, y] : {std::pair{700, 60}, {660, 125}, {330, 300}, {100, 60}, {700, 560},
                            {kSummaryX, kSummaryY}})
            ClickAt(Form(), x, y);
        EXPECT_TRUE(shellRequests.empty());
        EXPECT_EQ(VideoButtons(), column);
        EXPECT_FALSE(Application->Terminated());
        // A close request that reaches it (the desktop may focus it) is
        // dropped too: only the window in front closes.
        Form().HandleCloseRequest();
        EXPECT_TRUE(Form().Visible());
    });
    EXPECT_EQ(showings, 1);
    EXPECT_TRUE(Form().Enabled());
    // And takes it again afterwards.
    ClickAt(Form(), 700, 60);
    // Exactly one request: the click on this link during the showing was dropped, not saved up for
    // later.
    EXPECT_EQ(shellRequests.size(), 1u);
}

TEST_F(Summary, EveryShowingStartsOnTheFirstPageAtTheDefinedSize) {
    OpenSummary([&](TfResumoZodiziVov& s) {
        const TPoint tab = Center(s.PageControl1->TabRects()[1]);
        s.HandleMouseDown(mbLeft, tab.X, tab.Y, 1, ssLeft);
        s.HandleMouseUp(mbLeft, tab.X, tab.Y, 0);
        EXPECT_EQ(s.PageControl1->ActivePage(), s.TabSheet2);
        EXPECT_TRUE(s.TabSheet2->Visible());
        // The arguments are the client size; the outer width adds the borders, 600 + 16 = 616.
        s.HandleResize(600, 500);
        EXPECT_EQ(s.ClientWidth(), 600);
        EXPECT_EQ(s.Width(), 616);
        EXPECT_EQ(s.PageControl1->Width(), 600);
        // A narrower page cuts the picture evenly, never scales it.
        EXPECT_EQ(s.Image2->Width(), s.TabSheet2->Width());
        // Turns negative once the page is narrower than the picture's 634: a page 592 wide gives
        // -21, so 21 pixels are cut at each side.
        EXPECT_EQ(s.Image2->PicturePos().X, (s.TabSheet2->Width() - 634) / 2);
    });
    // The second window is a new one, so neither the chosen page nor the changed size carries
    // over.
    OpenSummary([&](TfResumoZodiziVov& s) { ExpectFreshLayout(s); });
    EXPECT_EQ(showings, 2);
}

// The first page's picture is decoded ahead while the window is built; the
// second page's is decoded only when its page is shown.
TEST_F(Summary, OnlyTheShownPagesPictureIsDecodedAhead) {
    OpenSummary([&](TfResumoZodiziVov& s) {
        // The casts are not checked at run time: both pictures have to be JPEG images in the
        // definition.
        auto* first = static_cast<TJPEGImage*>(s.Image1->Picture().Graphic());
        auto* second = static_cast<TJPEGImage*>(s.Image2->Picture().Graphic());
        // Lets pending work run before the state is read. A count of 1 afterwards shows that the
        // picture was not decoded again.
        Application->ProcessMessages();
        EXPECT_TRUE(first->Decoded());
        EXPECT_EQ(first->DecodeCount(), 1);
        // Not even begun, which Decoded alone would not tell.
        EXPECT_FALSE(second->DecodingAhead());
        EXPECT_FALSE(second->Decoded());
        const TPoint tab = Center(s.PageControl1->TabRects()[1]);
        s.HandleMouseDown(mbLeft, tab.X, tab.Y, 1, ssLeft);
        s.HandleMouseUp(mbLeft, tab.X, tab.Y, 0);
        Application->ProcessMessages();
        EXPECT_TRUE(second->Decoded());
        EXPECT_EQ(second->DecodeCount(), 1);
    });
}

TEST_F(Summary, CtrlTabSwitchesPagesEscapeDoesNothingCloseRequestCancels) {
    OpenSummary([&](TfResumoZodiziVov& s) {
        TPageControl& pages = *s.PageControl1;
        // The rows build on each other: `page` is the index expected after that key, starting from
        // 0. With two pages, Ctrl+Tab goes to 1 and wraps to 0, and with Shift it wraps back to 1
        // first. Escape and a plain Tab then have to leave 0 in place.
        const struct { int key; TShiftState shift; int page; } keys[] = {
            {vk::Tab, ssCtrl, 1}, {vk::Tab, ssCtrl, 0},
            {vk::Tab, ssCtrl | ssShift, 1}, {vk::Tab, ssCtrl | ssShift, 0},
            {vk::Escape, 0, 0}, {vk::Tab, 0, 0},
        };
        for (const auto& k : keys) {
            s.HandleKeyDown(k.key, k.shift);
            EXPECT_EQ(pages.ActivePageIndex(), k.page) << "key " << k.key << " shift " << k.shift;
        }
        EXPECT_EQ(s.ModalResult, mrNone) << "a key ended the showing";
        EXPECT_TRUE(s.Visible());
        // Sets the result but does not destroy the window yet, so the result can still be read
        // here.
        s.HandleCloseRequest();
        EXPECT_EQ(s.ModalResult, mrCancel);
    });
    EXPECT_EQ(showings, 1);
    EXPECT_EQ(fResumoZodiziVov, nullptr);
}

TEST_F(Summary, CloseRequestIsTheShowingsResult) {
    // Held by the test, so the window can still be examined after ShowModal returns, unlike one
    // opened from the hotspot.
    std::unique_ptr<TfResumoZodiziVov> summary(TForm::Create<TfResumoZodiziVov>(&Form()));
    Application->OnModalBegin = [](TCustomForm& form) { form.HandleCloseRequest(); };
    EXPECT_EQ(summary->ShowModal(), mrCancel);
    EXPECT_FALSE(summary->Visible());
    EXPECT_TRUE(Form().Enabled());
}

TEST_F(Summary, MissingDefinitionIsReportedAndNothingIsShown) {
    // Has to be there before the click, so that the report's text ends up in it.
    CrashDialogRecorder dialog;
    const auto before = ComponentList();
    const int reports = crash::ReportCount();
    HideResource("TFRESUMOZODIZIVOV");
    OpenSummary([](TfResumoZodiziVov&) {});
    // Brought back at once, as the second opening below needs the definition.
    ShowResource("TFRESUMOZODIZIVOV");
    EXPECT_EQ(showings, 0);
    EXPECT_EQ(crash::ReportCount(), reports + 1);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"EResNotFound: Resource TfResumoZodiziVov not found"});
    // A window that failed while being built must not stay in its owner's list.
    EXPECT_EQ(ComponentList(), before);
    EXPECT_EQ(fResumoZodiziVov, nullptr);
    EXPECT_TRUE(Form().Enabled());
    // The failure came in the middle of a click, which must not leave the mouse captured.
    EXPECT_EQ(Form().Capture(), nullptr);
    // The loop goes on: the next click shows the window.
    OpenSummary([](TfResumoZodiziVov&) {});
    EXPECT_EQ(showings, 1);
}

// Nothing resets the application's terminated state, so these run in
// processes of their own.
TEST(SummaryDeathTest, TerminateDuringTheShowingEndsItWithCancel) {
    // The block runs in a child process, and its stderr is matched against the pattern. The hook
    // sets no ModalResult, so the showing has to end through Terminate; the 2 is mrCancel. _Exit
    // ends the child without running destructors.
    EXPECT_EXIT(
        {
            Application->CreateForm(fMain);
            fMain->Show();
            std::unique_ptr<TfResumoZodiziVov> summary(TForm::Create<TfResumoZodiziVov>(fMain));
            Application->OnModalBegin = [](TCustomForm&) { Application->Terminate(); };
            const int result = summary->ShowModal();
            std::fprintf(stderr, "result=%d enabled=%d\n", result, fMain->Enabled());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "result=2 enabled=1");
}

TEST(SummaryDeathTest, TerminateDuringTheShowingThenEndsTheProgram) {
    // No module was clicked, so the 10 components are the window's own, without video buttons or
    // summary. "(nil)" is how the C library prints a null pointer, its brackets escaped for the
    // pattern. The exit code is 0 just when the application is still terminated after Run.
    EXPECT_EXIT(
        {
            Application->CreateForm(fMain);
            fMain->Show();
            int showings = 0;
            Application->OnModalBegin = [&](TCustomForm&) {
                ++showings;
                Application->Terminate();
            };
            ClickAt(*fMain, kSummaryX, kSummaryY);
            Application->Run();  // returns at once: the loop has ended
            std::fprintf(stderr, "showings=%d components=%d summary=%p\n", showings,
                         fMain->ComponentCount(), static_cast<void*>(fResumoZodiziVov));
            std::_Exit(Application->Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "showings=1 components=10 summary=\\(nil\\)");
}

}  // namespace
