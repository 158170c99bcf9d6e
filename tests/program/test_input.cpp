// Where the pointer lands, what a press, a drag and a double click run, and
// how the flat buttons look on the way.
#include <cstdio>
#include <cstdlib>

#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

// What one click did, as observed from outside: modal showings begun, shell
// requests, and the video column (its size and first caption).
class Routing : public MainWindowTest {
protected:
    // Setting ModalResult as soon as a showing begins ends it as cancelled, so a click that opens
    // a dialog returns to the test without waiting for input.
    void SetUp() override {
        MainWindowTest::SetUp();
        Application->OnModalBegin = [this](TCustomForm& form) {
            effects_ += std::string("modal ") + form.ClassName() + ";";
            form.ModalResult = mrCancel;
        };
    }
    // Joins whatever the click caused in a fixed order: modal showings, shell requests, the video
    // column, termination. The column is read as it stands, not as a change, so a caller must
    // empty it first or an earlier click's buttons are reported again.
    std::string ClickEffect(int x, int y) {
        effects_.clear();
        shellRequests.clear();
        ClickAt(Form(), x, y);
        for (auto& r : shellRequests) effects_ += "shell " + r.file + ";";
        const auto column = VideoButtons();
        if (!column.empty())
            effects_ += column.front()->Caption() + " x" + std::to_string(column.size()) + ";";
        // Termination is part of the text, so a point that wrongly reaches the exit button shows
        // up as a mismatch in its own case.
        if (Application->Terminated()) effects_ += "terminated;";
        return effects_.empty() ? "nothing" : effects_;
    }
    std::string effects_;
};

// The points lie where hotspots overlap or on their outermost rows and columns, where an error of
// one pixel or a wrong stacking order changes the effect: x 608 gives "Custos x1;" and x 609 gives
// "Plotando x1;" on the same row.
TEST_F(Routing, EachPointRunsTheTopmostHotspotUnderIt) {
    const struct {
        int x, y;
        const char* effect;
        const char* why;
    } cases[] = {
        {430, 250, "Graduação Automatica x3;", "SB1 and SB2: the later SB2 lies on top"},
        {608, 400, "Custos x1;", "SB5's last column; SB4 begins at 608"},
        {609, 400, "Plotando x1;", "SB4 lies on SB5"},
        {664, 520, "Plotando x1;", "SB4's last row over bSair's first"},
        {784, 520, "Plotando x1;", "SB4's last row and last column"},
        {620, 300, "modal TfResumoZodiziVov;", "SB6 over SB3"},
        {620, 355, "modal TfResumoZodiziVov;", "SB6 over SB4"},
        {450, 400, "Custos x1;", "SB5 over SB1"},
        {700, 60, "shell www.zudodi.com.br;", "SB7"},
        {660, 125, "shell mailto:sac@zudodi.com.br;", "Label1"},
        {793, 530, "nothing", "only the picture: bSair ends at 792"},
        {250, 500, "nothing", "the bare picture"},
    };
    for (const auto& c : cases) {
        // Each point starts from an empty column.
        Form().ClearVideoButtons();
        EXPECT_EQ(ClickEffect(c.x, c.y), c.effect) << c.x << "," << c.y << ": " << c.why;
    }
}

// No button is pressed, so the cursor follows from the move alone. The last three points are the
// arrow cases, among them (793, 530), one pixel beyond the exit button.
TEST_F(Routing, HandCursorOverEveryHotspotArrowElsewhere) {
    const struct { int x, y; TCursor cursor; } cases[] = {
        {430, 250, crHandPoint}, {700, 560, crHandPoint}, {330, 300, crHandPoint},
        {700, 200, crHandPoint}, {700, 450, crHandPoint}, {500, 500, crHandPoint},
        {560, 320, crHandPoint}, {700, 60, crHandPoint}, {660, 125, crHandPoint},
        {793, 530, crDefault},   {250, 500, crDefault},   {0, 0, crDefault},
    };
    for (const auto& c : cases) {
        Form().HandleMouseMove(c.x, c.y, 0);
        EXPECT_EQ(Form().CurrentCursor(), c.cursor) << c.x << "," << c.y;
    }
}

// The exit button ends the program, so it runs in a process of its own:
// nothing resets the application's terminated state.
TEST(RoutingDeathTest, ExitButtonClosesTheMainWindowAndTheLoopEnds) {
    // The block runs in a child process, and both its exit code and its stderr text must match.
    // The flag is read before Run, so it tells what the click did. _Exit leaves at once, without
    // running static destructors in the child.
    EXPECT_EXIT(
        {
            Application->CreateForm(fMain);
            fMain->Show();
            ClickAt(*fMain, 700, 560);
            const bool terminated = Application->Terminated();
            Application->Run();  // returns at once: the loop has ended
            std::fprintf(stderr, "terminated=%d components=%d\n", terminated, fMain->ComponentCount());
            std::_Exit(terminated ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "terminated=1 components=10");
}

// ---------------------------------------------------------------- looks

// The pixels of a rectangle's one-pixel border, clockwise from the top-left.
std::vector<TPoint> BorderOf(const TRect& r) {
    // Right and Bottom are exclusive. Each loop starts one pixel past the corner that the previous
    // one ended on, so no corner comes twice: a 3 by 3 rectangle gives 3 + 2 + 2 + 1 = 8 points.
    // This needs a rectangle at least two pixels wide and high.
    std::vector<TPoint> points;
    for (int x = r.Left; x < r.Right; ++x) points.push_back({x, r.Top});
    for (int y = r.Top + 1; y < r.Bottom; ++y) points.push_back({r.Right - 1, y});
    for (int x = r.Right - 2; x >= r.Left; --x) points.push_back({x, r.Bottom - 1});
    for (int y = r.Bottom - 2; y > r.Top; --y) points.push_back({r.Left, y});
    return points;
}

// The classic edge: `topLeft` along the top row and left column but for the
// corners that the bottom/right edge owns (top-right and bottom-left).
uint32_t EdgeColour(const TRect& r, TPoint p, uint32_t topLeft, uint32_t bottomRight) {
    // For a rectangle from (0, 0) to (3, 3), the point (2, 0) has the last column and (0, 2) the
    // last row, so both take the bottom/right colour, while (0, 0) takes the top/left one.
    const bool bottomOrRight = p.X == r.Right - 1 || p.Y == r.Bottom - 1;
    return bottomOrRight ? bottomRight : topLeft;
}

class Looks : public MainWindowTest {
protected:
    // The colours come in the order of the points, so two snapshots can be compared directly if
    // both were taken with the same list.
    std::vector<uint32_t> Pixels(const std::vector<TPoint>& points) {
        std::vector<uint32_t> out;
        for (auto p : points) out.push_back(PixelAt(Form(), p.X, p.Y));
        return out;
    }
    // Mismatches are counted and checked once, so a wrong edge gives one failure instead of one
    // for every border pixel.
    void ExpectEdge(const TRect& r, uint32_t topLeft, uint32_t bottomRight) {
        int wrong = 0;
        for (auto p : BorderOf(r))
            if (PixelAt(Form(), p.X, p.Y) != EdgeColour(r, p, topLeft, bottomRight)) ++wrong;
        EXPECT_EQ(wrong, 0) << "border pixels of the wrong colour";
    }
    // Runs the message loop so that pending repaints reach the pixels. Tests that look at the
    // dirty rectangles do so before calling this.
    void Paint() { Application->ProcessMessages(); }
    TRect SB2() const { return fMain->SpeedButton2->BoundsRect(); }
};

// The four one-pixel sides of a rectangle: all that a flat button's hover
// changes.
static std::vector<TRect> EdgeStrips(const TRect& r) {
    // The side strips leave out the top and bottom rows, so no pixel is covered twice and the
    // areas add up to the border's pixel count. The order matters too, because the list is
    // compared element by element with the form's dirty rectangles.
    return {{r.Left, r.Top, r.Right, r.Top + 1},
            {r.Left, r.Bottom - 1, r.Right, r.Bottom},
            {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1},
            {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}};
}

TEST_F(Looks, HoverRaisesOnlyTheButtonOnTopAndRepaintsOnlyIt) {
    const TRect sb1 = Form().SpeedButton1->BoundsRect();
    // Border points of SpeedButton1 that SpeedButton2 covers are left out: they show the upper
    // button, whose own edge may change their colour.
    std::vector<TPoint> sb1Border;
    for (auto p : BorderOf(sb1))
        if (!SB2().Contains(p.X, p.Y)) sb1Border.push_back(p);
    const std::vector<uint32_t> sb1Before = Pixels(sb1Border);
    const std::vector<uint32_t> sb2Before = Pixels(BorderOf(SB2()));
    const long long paintedBefore = Form().PaintedPixels();

    Form().HandleMouseMove(430, 250, 0);
    EXPECT_EQ(Form().DirtyRects(), EdgeStrips(SB2()));
    Paint();
    // The button is 161 wide and 153 high: two full rows make 322 pixels and two columns without
    // their corners 302, together 624. Repainting anything more than the edge would exceed that.
    EXPECT_EQ(Form().PaintedPixels() - paintedBefore, 2LL * 161 + 2LL * (153 - 2));
    ExpectEdge(SB2(), kHighlight, kShadow);
    EXPECT_EQ(Pixels(sb1Border), sb1Before) << "SpeedButton1 under the pointer too, but covered";

    // Moving inside the same button changes nothing on the screen.
    Form().HandleMouseMove(440, 260, 0);
    EXPECT_TRUE(Form().DirtyRects().empty());

    // Off the button onto the bare picture: the edge goes, nothing else is
    // repainted.
    Form().HandleMouseMove(250, 500, 0);
    EXPECT_EQ(Form().DirtyRects(), EdgeStrips(SB2()));
    Paint();
    EXPECT_EQ(Pixels(BorderOf(SB2())), sb2Before);
}

// Sorts each glyph pixel into one of three groups: outside the button, transparent, or opaque. The
// first two must show the background picture's pixel and the third the glyph's own.
TEST_F(Looks, ExitGlyphAtRestShowsThePictureThroughItsBlue) {
    TBitmap& glyph = Form().bSair->Glyph();
    auto* background = static_cast<TJPEGImage*>(Form().Image1->Picture().Graphic());
    ASSERT_TRUE(background->Decoded());
    const TRect button = Form().bSair->BoundsRect();
    const uint32_t blue = 0x0000FF;
    ASSERT_EQ(static_cast<uint32_t>(glyph.TransparentColor()), 0xFF0000u) << "clBlue is stored BGR";
    int glyphPixels = 0, seeThrough = 0, cut = 0, wrong = 0;
    for (int gy = 0; gy < glyph.Height(); ++gy)
        for (int gx = 0; gx < glyph.Width(); ++gx) {
            // The glyph's top left corner lies at (689, 513) on the form, which is above the
            // button, so its first rows fall outside.
            const int x = 689 + gx, y = 513 + gy;
            const uint32_t g = glyph.PixelRGB(gx, gy), screen = PixelAt(Form(), x, y);
            const uint32_t behind = background->PixelRGB(x, y);
            // Being outside the button is tested before the colour, since a cut pixel must show
            // the picture whatever the glyph holds there.
            if (!button.Contains(x, y)) {
                ++cut;
                wrong += screen != behind;
            } else if (g == blue) {
                ++seeThrough;
                wrong += screen != behind;
            } else {
                ++glyphPixels;
                wrong += screen != g;
            }
        }
    EXPECT_EQ(wrong, 0);
    // Seven rows above and eight below, each the glyph's full 80 pixels, make 1200. The equality
    // also shows that no column is cut at the sides.
    EXPECT_EQ(cut, (7 + 8) * 80) << "the rows beyond the button's top and bottom are cut";
    // Without these two checks the comparison could pass with a glyph that is wholly blue or has
    // no blue at all.
    EXPECT_GT(glyphPixels, 0);
    EXPECT_GT(seeThrough, 0);
}

TEST_F(Looks, PressedExitButtonIsSunkenWithItsGlyphMovedOnePixel) {
    TBitmap& glyph = Form().bSair->Glyph();
    const TRect button = Form().bSair->BoundsRect();
    Form().HandleMouseMove(700, 560, 0);
    Form().HandleMouseDown(mbLeft, 700, 560, 1, ssLeft);
    Paint();
    EXPECT_EQ(Form().bSair->State(), TSpeedButton::TState::Down);
    ExpectEdge(button, kShadow, kHighlight);
    // The one-pixel edge is drawn in its own colours, so only the area inside it is compared with
    // the glyph.
    const TRect face = button.Inflate(-1);
    int checked = 0, wrong = 0;
    for (int gy = 0; gy < glyph.Height(); ++gy)
        for (int gx = 0; gx < glyph.Width(); ++gx) {
            // The added 1 in each direction is the shift of the pressed state, measured from the
            // resting position (689, 513).
            const int x = 689 + gx + 1, y = 513 + gy + 1;
            if (glyph.PixelRGB(gx, gy) == 0x0000FF || !face.Contains(x, y)) continue;
            ++checked;
            wrong += PixelAt(Form(), x, y) != glyph.PixelRGB(gx, gy);
        }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(wrong, 0);
    // Released outside: nothing runs (the exit would end this process).
    Form().HandleMouseMove(250, 500, ssLeft);
    Form().HandleMouseUp(mbLeft, 250, 500, 0);
    EXPECT_FALSE(Application->Terminated());
}

// The pressed button keeps the pointer while it is held: dragged off, it returns to the raised
// edge rather than the bare picture, and the button now under the pointer neither lights up nor
// gets the click.
TEST_F(Looks, DragOutShowsTheRaisedEdgeAgainAndNoOtherButtonLightsUp) {
    const TRect sb7 = Form().SpeedButton7->BoundsRect();
    const TRect sb3 = Form().SpeedButton3->BoundsRect();
    // Taken before the first move, so it holds SpeedButton3's border at rest.
    const std::vector<uint32_t> sb3Before = Pixels(BorderOf(sb3));
    Form().HandleMouseMove(700, 60, 0);
    Form().HandleMouseDown(mbLeft, 700, 60, 1, ssLeft);
    Paint();
    ExpectEdge(sb7, kShadow, kHighlight);
    Form().HandleMouseMove(700, 250, ssLeft);  // over SpeedButton3, the button held
    Paint();
    EXPECT_EQ(Form().SpeedButton7->State(), TSpeedButton::TState::Up);
    ExpectEdge(sb7, kHighlight, kShadow);
    EXPECT_EQ(Pixels(BorderOf(sb3)), sb3Before) << "SpeedButton3 lit while SpeedButton7 is held";
    Form().HandleMouseUp(mbLeft, 700, 250, 0);
    EXPECT_TRUE(shellRequests.empty());
    EXPECT_TRUE(VideoButtons().empty()) << "the release over SpeedButton3 clicked it";
}

// ---------------------------------------------------------------- clicks

struct Step {
    // The count matters only for a press, where 2 marks the second press of a double click. A
    // negative value on a press or release selects the right button instead.
    enum Kind { Down, Move, Up } kind;
    int x, y, clicks;
};

// Each case replays its steps and counts the shell requests that result. The same double click
// sequence gives two requests on the web link but one on the mail label, so the two hotspots treat
// the second press differently.
TEST_F(MainWindowTest, ClicksFromPressReleaseSequences) {
    const struct {
        const char* what;
        std::vector<Step> steps;
        size_t requests;
    } cases[] = {
        {"press and release on the web link",
         {{Step::Down, 700, 60, 1}, {Step::Up, 700, 60, 0}}, 1},
        {"press, drag out, release outside",
         {{Step::Down, 700, 60, 1}, {Step::Move, 250, 500, 0}, {Step::Up, 250, 500, 0}}, 0},
        {"press, drag out and back in, release",
         {{Step::Down, 700, 60, 1}, {Step::Move, 250, 500, 0}, {Step::Move, 710, 70, 0},
          {Step::Up, 710, 70, 0}}, 1},
        {"press outside, release on the link",
         {{Step::Down, 250, 500, 1}, {Step::Up, 700, 60, 0}}, 0},
        {"double click on the web link: two clicks",
         {{Step::Down, 700, 60, 1}, {Step::Up, 700, 60, 0}, {Step::Down, 700, 60, 2},
          {Step::Up, 700, 60, 0}}, 2},
        {"double click on the mail label: one click",
         {{Step::Down, 660, 125, 1}, {Step::Up, 660, 125, 0}, {Step::Down, 660, 125, 2},
          {Step::Up, 660, 125, 0}}, 1},
        {"right button on the link",
         {{Step::Down, 700, 60, -1}, {Step::Up, 700, 60, -1}}, 0},
    };
    for (const auto& c : cases) {
        shellRequests.clear();
        for (const Step& s : c.steps) {
            const TMouseButton button = s.clicks < 0 ? mbRight : mbLeft;
            switch (s.kind) {
                case Step::Down:
                    // A press is preceded by a move to the same point, as the pointer has to be
                    // there before a button can go down.
                    Form().HandleMouseMove(s.x, s.y, 0);
                    // The -1 that marks the right button is not a click count, so it is passed on
                    // as a single click.
                    Form().HandleMouseDown(button, s.x, s.y, s.clicks < 0 ? 1 : s.clicks, ssLeft);
                    break;
                case Step::Move: Form().HandleMouseMove(s.x, s.y, ssLeft); break;
                case Step::Up: Form().HandleMouseUp(button, s.x, s.y, 0); break;
            }
        }
        EXPECT_EQ(shellRequests.size(), c.requests) << c.what;
        // Checked after every sequence, including those released elsewhere: a capture left behind
        // would send the next case's input to the wrong control.
        EXPECT_EQ(Form().Capture(), nullptr) << c.what;
    }
}

}  // namespace
