// The class library's buttons on a window of their own: which presses and
// releases click them, how a push button's face looks in each state, and
// handlers that destroy the control (or the window) they were called for.
#include <memory>
#include <string>

#include "program_support.h"

using namespace vcl;

namespace {

constexpr uint32_t kFace = 0xD4D0C8, kLight = 0xD4D0C8, kHighlight = 0xFFFFFF, kShadow = 0x808080,
                   kDark = 0x404040;

// One input message: a press or release of the left or right button, a
// move, inside the control or outside it, or the Return key.
struct Step {
    enum Kind { Down, DownRight, Move, Up, UpRight, Return } kind;
    bool inside = true;
    int clicks = 1;
};

// One window with one control at (20, 20) 75 x 23, and the handlers'
// calls counted.
class OneControl : public ::testing::Test {
protected:
    template <class T>
    T* Make() {
        auto* c = new T(form.get());
        c->SetParent(form.get());
        c->SetBounds(20, 20, 75, 23);
        c->OnClick = [this](TObject*) { ++clicks; };
        c->OnDblClick = [this](TObject*) { ++doubleClicks; };
        return c;
    }
    void SetUp() override { form->SetClientSize(200, 100); }

    // Input the way the desktop delivers it: the pointer moves, then a
    // button goes down or up there. Inside is the control's middle.
    static constexpr TPoint kIn{57, 31}, kOut{150, 80};
    void Down(TPoint p, int clicks = 1, TMouseButton b = mbLeft) {
        form->HandleMouseMove(p.X, p.Y, 0);
        form->HandleMouseDown(b, p.X, p.Y, clicks, ssLeft);
    }
    void Move(TPoint p) { form->HandleMouseMove(p.X, p.Y, ssLeft); }
    void Up(TPoint p, TMouseButton b = mbLeft) { form->HandleMouseUp(b, p.X, p.Y, 0); }
    void Apply(const Step& step) {
        const TPoint p = step.inside ? kIn : kOut;
        switch (step.kind) {
            case Step::Down: Down(p, step.clicks); break;
            case Step::DownRight: Down(p, 1, mbRight); break;
            case Step::Move: Move(p); break;
            case Step::Up: Up(p); break;
            case Step::UpRight: Up(p, mbRight); break;
            case Step::Return: form->HandleKeyDown(vk::Return, 0); break;
        }
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    int clicks = 0, doubleClicks = 0;
};

// ---------------------------------------------------------------- clicks

struct Sequence {
    const char* what;
    std::vector<Step> steps;
    // Per control class: clicks and double clicks it ends with.
    int buttonClicks, buttonDouble, speedClicks, speedDouble, labelClicks, labelDouble;
    // Whether a button looks held down after each step ('x') or not ('-').
    const char* looks;
};

const Sequence kSequences[] = {
    {"press and release inside", {{Step::Down, true}, {Step::Up, true}}, 1, 0, 1, 0, 1, 0, "x-"},
    {"press, drag out, release outside",
     {{Step::Down, true}, {Step::Move, false}, {Step::Up, false}}, 0, 0, 0, 0, 0, 0, "x--"},
    {"press, drag out and back in, release",
     {{Step::Down, true}, {Step::Move, false}, {Step::Move, true}, {Step::Up, true}}, 1, 0, 1, 0, 1, 0,
     "x-x-"},
    {"press outside, release inside", {{Step::Down, false}, {Step::Up, true}}, 0, 0, 0, 0, 0, 0, "--"},
    // A control that takes double clicks gets the second press as one; the
    // label then clicks no more, the speed button's press clicks again; the
    // push button takes no double clicks: its second press is a press.
    {"double click",
     {{Step::Down, true, 1}, {Step::Up, true}, {Step::Down, true, 2}, {Step::Up, true}}, 2, 0, 2, 1, 1, 1,
     "x-x-"},
    {"triple click: its third press is a single one",
     {{Step::Down, true, 1}, {Step::Up, true}, {Step::Down, true, 2}, {Step::Up, true},
      {Step::Down, true, 3}, {Step::Up, true}}, 3, 0, 3, 1, 2, 1, "x-x-x-"},
    {"right button", {{Step::DownRight, true}, {Step::UpRight, true}}, 0, 0, 0, 0, 0, 0, "--"},
    {"right button released while the left is held",
     {{Step::Down, true}, {Step::DownRight, true}, {Step::UpRight, true}, {Step::Up, true}}, 1, 0, 1, 0, 1,
     0, "xxx-"},
};

class Clicks : public OneControl {
protected:
    // Runs `s` and returns the looks it showed.
    std::string Run(const Sequence& s, TControl* c, const std::function<bool()>& held) {
        std::string looks;
        for (const Step& step : s.steps) {
            Apply(step);
            looks += held() ? 'x' : '-';
        }
        EXPECT_EQ(form->Capture(), nullptr) << "the mouse is held after the last release";
        delete c;
        return looks;
    }
};

TEST_F(Clicks, EachControlClassFromPressReleaseSequences) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.what);
        clicks = doubleClicks = 0;
        auto* b = Make<TButton>();
        EXPECT_EQ(Run(s, b, [b] { return b->Pressed(); }), s.looks) << "push button";
        EXPECT_EQ(clicks, s.buttonClicks) << "push button";
        EXPECT_EQ(doubleClicks, s.buttonDouble) << "push button";

        clicks = doubleClicks = 0;
        auto* sb = Make<TSpeedButton>();
        EXPECT_EQ(Run(s, sb, [sb] { return sb->State() == TSpeedButton::TState::Down; }), s.looks)
            << "speed button";
        EXPECT_EQ(clicks, s.speedClicks) << "speed button";
        EXPECT_EQ(doubleClicks, s.speedDouble) << "speed button";

        clicks = doubleClicks = 0;
        auto* l = Make<TLabel>();
        l->SetAutoSize(false);
        l->SetBounds(20, 20, 75, 23);
        Run(s, l, [] { return false; });
        EXPECT_EQ(clicks, s.labelClicks) << "label";
        EXPECT_EQ(doubleClicks, s.labelDouble) << "label";
    }
}

TEST_F(Clicks, ReturnAndSpaceClickTheFocusedPushButtonAndSetTheModalResult) {
    auto* b = Make<TButton>();
    b->ModalResult = mrOk;
    b->SetFocus();
    form->HandleKeyDown(vk::Return, 0);
    form->HandleKeyDown(vk::Space, 0);
    form->HandleKeyDown(vk::Escape, 0);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(form->ModalResult, mrOk);
}

// ---------------------------------------------------------------- faces

// A face ring by ring from its edge inwards: the colour of each ring's top
// and left sides, and of its bottom and right sides.
struct Ring {
    uint32_t topLeft, bottomRight;
};

class PushButtonFace : public OneControl {
protected:
    void SetUp() override {
        OneControl::SetUp();
        button = Make<TButton>();
    }
    void Paint() {
        surface = std::make_unique<TMemorySurface>(75, 23, 0x00FF00);
        TCanvas canvas(*surface);
        button->Paint(canvas);
    }
    // The pixels of ring `i` (the face shrunk by i on each side) that are
    // not of its colours.
    int WrongPixels(int i, Ring ring) const {
        const TRect r = TRect{0, 0, 75, 23}.Inflate(-i);
        int wrong = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                if (x != r.Left && x != r.Right - 1 && y != r.Top && y != r.Bottom - 1) continue;
                const bool farSide = x == r.Right - 1 || y == r.Bottom - 1;
                wrong += surface->At(x, y) != (farSide ? ring.bottomRight : ring.topLeft);
            }
        return wrong;
    }
    // The focus rectangle: every other pixel of ring 4 is the face inverted.
    int WrongFocusPixels(bool focused) const {
        const TRect r = TRect{0, 0, 75, 23}.Inflate(-4);
        int wrong = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                if (x != r.Left && x != r.Right - 1 && y != r.Top && y != r.Bottom - 1) continue;
                const bool dotted = focused && (x + y) % 2 == 0;
                wrong += surface->At(x, y) != (dotted ? kFace ^ 0xFFFFFF : kFace);
            }
        return wrong;
    }
    // The caption's ink: the pixels inside the rings that are not the face.
    std::vector<TPoint> Ink() const {
        std::vector<TPoint> ink;
        for (int y = 5; y < 18; ++y)
            for (int x = 5; x < 70; ++x)
                if (surface->At(x, y) != kFace) ink.push_back({x, y});
        return ink;
    }
    TButton* button = nullptr;
    std::unique_ptr<TMemorySurface> surface;
};

TEST_F(PushButtonFace, RingsOfEachState) {
    const Ring raised[] = {{kHighlight, kDark}, {kLight, kShadow}, {kFace, kFace}, {kFace, kFace}};
    const Ring outlined[] = {{kDark, kDark}, {kHighlight, kDark}, {kLight, kShadow}, {kFace, kFace}};
    const Ring held[] = {{kShadow, kShadow}, {kFace, kFace}, {kFace, kFace}, {kFace, kFace}};
    const Ring outlinedHeld[] = {{kDark, kDark}, {kShadow, kShadow}, {kFace, kFace}, {kFace, kFace}};
    // The window is not shown, so a press does not move the focus: the
    // focused cases are given it.
    const struct {
        const char* state;
        bool isDefault, focused;
        std::vector<Step> input;
        const Ring* rings;
    } cases[] = {
        {"up", false, false, {}, raised},
        {"default", true, false, {}, outlined},
        {"focused", false, true, {}, outlined},
        {"held down", false, false, {{Step::Down, true}}, held},
        {"held down, dragged out", false, false, {{Step::Down, true}, {Step::Move, false}}, raised},
        {"held down and back in", false, false, {{Step::Down, true}, {Step::Move, false}, {Step::Move, true}},
         held},
        {"default, held down", true, false, {{Step::Down, true}}, outlinedHeld},
        {"focused, held down", false, true, {{Step::Down, true}}, outlinedHeld},
        {"focused, held down, dragged out", false, true, {{Step::Down, true}, {Step::Move, false}}, outlined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        button->Default = c.isDefault;
        form->SetActiveControl(c.focused ? button : nullptr);
        for (const Step& s : c.input) Apply(s);
        Paint();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(WrongPixels(i, c.rings[i]), 0) << "ring " << i;
        EXPECT_EQ(WrongFocusPixels(c.focused), 0);
        Up(kOut);
    }
    EXPECT_EQ(clicks, 0);
}

TEST_F(PushButtonFace, CaptionMovesOnePixelRightAndDownWhenHeld) {
    button->TabStop = false;
    button->SetCaption("OK");
    Paint();
    const std::vector<TPoint> up = Ink();
    Down(kIn);
    Paint();
    const std::vector<TPoint> held = Ink();
    ASSERT_FALSE(up.empty());
    ASSERT_EQ(held.size(), up.size());
    for (size_t i = 0; i < up.size(); ++i) {
        EXPECT_EQ(held[i].X, up[i].X + 1);
        EXPECT_EQ(held[i].Y, up[i].Y + 1);
    }
}

// ---------------------------------------------------------------- destroying handlers

// A control whose own MouseUp runs code of the program's (as an OnMouseUp
// event would), here destroying the control.
template <class Base>
struct DestroyedOnMouseUp : Base {
    using Base::Base;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override {
        Base::MouseUp(button, shift, x, y);
        delete this;
    }
};

class DestroyingHandlers : public OneControl {
protected:
    // The handler destroys the control it was called for.
    TNotifyEvent DestroySender() {
        return [this](TObject* sender) {
            ++destroyed;
            delete static_cast<TControl*>(sender);
        };
    }
    TNotifyEvent DestroyWindow() {
        return [this](TObject*) {
            ++destroyed;
            form.reset();
        };
    }
    int destroyed = 0;
};

TEST_F(DestroyingHandlers, TheControlGoesAndTheWindowGoesOn) {
    const std::vector<Step> click{{Step::Down}, {Step::Up}};
    const std::vector<Step> doubleClick{{Step::Down}, {Step::Up}, {Step::Down, true, 2}, {Step::Up}};
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<Step> input;
    } cases[] = {
        {"speed button, from its OnClick",
         [this] { Make<TSpeedButton>()->OnClick = DestroySender(); }, click},
        {"push button, from its OnClick",
         [this] { Make<TButton>()->OnClick = DestroySender(); }, click},
        {"push button, from its OnClick on Return",
         [this] {
             auto* b = Make<TButton>();
             b->OnClick = DestroySender();
             b->SetFocus();
         },
         {{Step::Return}}},
        {"label, from its OnClick",
         [this] { Make<TLabel>()->OnClick = DestroySender(); }, click},
        {"speed button, from its OnDblClick",
         [this] { Make<TSpeedButton>()->OnDblClick = DestroySender(); }, doubleClick},
        {"label, from its OnDblClick",
         [this] { Make<TLabel>()->OnDblClick = DestroySender(); }, doubleClick},
        {"speed button, while its MouseUp runs",
         [this] { Make<DestroyedOnMouseUp<TSpeedButton>>(); }, click},
        {"label, while its MouseUp runs",
         [this] { Make<DestroyedOnMouseUp<TLabel>>(); }, click},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        for (const Step& s : c.input) Apply(s);
        EXPECT_EQ(form->ControlCount(), 0);
        EXPECT_EQ(form->Capture(), nullptr);
        EXPECT_EQ(form->Hovered(), nullptr);
        EXPECT_EQ(form->ActiveControl(), nullptr);
        // The window takes input as before where the control was.
        for (const Step& s : doubleClick) Apply(s);
    }
}

TEST_F(DestroyingHandlers, TheWindowGoesFromAHandlerOfItsControl) {
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<Step> input;
    } cases[] = {
        {"speed button's OnClick", [this] { Make<TSpeedButton>()->OnClick = DestroyWindow(); },
         {{Step::Down}, {Step::Up}}},
        {"label's OnClick", [this] { Make<TLabel>()->OnClick = DestroyWindow(); },
         {{Step::Down}, {Step::Up}}},
        {"speed button's OnDblClick",
         [this] { Make<TSpeedButton>()->OnDblClick = DestroyWindow(); },
         {{Step::Down}, {Step::Up}, {Step::Down, true, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = std::make_unique<TForm>(nullptr);
        form->SetClientSize(200, 100);
        destroyed = 0;
        c.make();
        for (const Step& s : c.input) Apply(s);
        EXPECT_EQ(form, nullptr);
        EXPECT_EQ(destroyed, 1);
    }
}

}  // namespace
