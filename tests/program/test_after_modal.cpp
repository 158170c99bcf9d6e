// What the pointer hovers over once a modal showing that a click started has
// ended: the presentation window saw none of the pointer's moves meanwhile,
// so the place of the click says nothing about where the pointer is now.
#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

class AfterModal : public MainWindowTest {
protected:
    // The top edge of a button: what its hover frame changes.
    std::vector<uint32_t> TopEdge(const TControl& c) {
        Application->ProcessMessages();
        std::vector<uint32_t> pixels;
        const TRect r = c.BoundsRect();
        for (int x = r.Left; x < r.Right; ++x) pixels.push_back(PixelAt(Form(), x, r.Top));
        return pixels;
    }
};

TEST_F(AfterModal, HoverFollowsThePointerNotTheClick) {
    Application->SetExeName("/nonexistent-zudodi/zudodi-cad-demo");  // every video missing
    const struct {
        const char* what;
        std::function<TControl*()> click;  // returns the control clicked
        bool flat;                         // a flat button shows its hover
    } cases[] = {
        {"the summary, closed by a close request",
         [this] {
             ClickAt(Form(), 570, 320);
             return Form().SpeedButton6;
         },
         true},
        {"the missing-file box",
         [this] {
             ClickModule(Form(), kCosting);
             ClickAt(Form(), 100, 60);
             return VideoButtons().at(0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int showings = 0;
        Application->OnModalBegin = [&](TCustomForm& form) {
            ++showings;
            form.HandleCloseRequest();
        };
        Form().HandleMouseMove(250, 500, 0);  // the bare picture
        TControl* clicked = c.click();
        ASSERT_EQ(showings, 1);
        EXPECT_EQ(Form().Hovered(), nullptr) << "the hover stayed where the click was";
        const std::vector<uint32_t> after = TopEdge(*clicked);
        Form().HandleMouseMove(250, 500, 0);
        const std::vector<uint32_t> plain = TopEdge(*clicked);
        if (c.flat) {
            EXPECT_EQ(after, plain) << "its hover frame is still drawn";
        }
        // The next motion puts the hover where the pointer is.
        Form().HandleMouseMove(clicked->Left() + 5, clicked->Top() + 5, 0);
        EXPECT_EQ(Form().Hovered(), clicked);
        if (c.flat) {
            EXPECT_NE(TopEdge(*clicked), plain) << "no hover frame after a motion";
        }
        Form().HandleMouseMove(250, 500, 0);
    }
    Application->SetExeName("");
}

}  // namespace
