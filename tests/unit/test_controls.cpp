// Ownership, the search for the control under a point, and the centring
// rule; no display needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls.h"
#include "forms.h"

using namespace vcl;

namespace {

// A component that says when it goes.
struct TTracked : TComponent {
    // The list must be declared before the owner in a test: locals go in reverse order, and an
    // owner leaving scope still destroys components that write to it.
    TTracked(TComponent* owner, std::vector<const TTracked*>& gone) : TComponent(owner), gone_(gone) {}
    // The stored pointer refers to an object that is going, so tests may compare it but not follow
    // it.
    ~TTracked() override { gone_.push_back(this); }
    std::vector<const TTracked*>& gone_;
};

std::vector<TComponent*> Owned(const TComponent& owner) {
    std::vector<TComponent*> list;
    for (int i = 0; i < owner.ComponentCount(); ++i) list.push_back(owner.Components(i));
    return list;
}

TEST(Ownership, DestroyingAComponentTakesItOutOfItsOwnersList) {
    std::vector<const TTracked*> gone;
    TComponent owner(nullptr);
    auto* a = new TTracked(&owner, gone);
    auto* b = new TTracked(&owner, gone);
    auto* c = new TTracked(&owner, gone);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // Deleted directly, not through the owner: b's own destruction has to close the gap, which
    // moves c from index 2 to 1.
    delete b;
    EXPECT_EQ(Owned(owner), (std::vector<TComponent*>{a, c}));
    EXPECT_EQ(c->ComponentIndex(), 1);
    // Two components are left, so 2 is the first index out of range.
    EXPECT_THROW(owner.Components(2), EInvalidOperation);
}

TEST(Ownership, OwnerDestroysWhatItStillOwnsAndNothingElse) {
    std::vector<const TTracked*> gone;
    auto owner = std::make_unique<TComponent>(nullptr);
    TComponent other(nullptr);
    auto* kept = new TTracked(owner.get(), gone);
    auto* moved = new TTracked(owner.get(), gone);
    // Owned by kept, so it never appears in the owner's list and can only go through kept's
    // destruction.
    auto* grandchild = new TTracked(kept, gone);
    other.InsertComponent(moved);  // changes owner: leaves the first list
    EXPECT_EQ(moved->Owner(), &other);
    EXPECT_EQ(owner->ComponentCount(), 1);
    owner.reset();
    // These are kept and grandchild. Had moved stayed in the first list as well, it would have
    // gone too and made three.
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_NE(std::find(gone.begin(), gone.end(), kept), gone.end());
    EXPECT_NE(std::find(gone.begin(), gone.end(), grandchild), gone.end());
    EXPECT_EQ(Owned(other), std::vector<TComponent*>{moved});
}

TEST(Ownership, WindowedParentTakesItsChildrenWithItWhoeverOwnsThem) {
    TComponent owner(nullptr);
    auto* panel = new TWinControl(&owner);
    auto* child = new TGraphicControl(&owner);
    // Owner and parent are separate links: the owner lists both controls, while the child also
    // hangs on the panel. Deleting the panel must therefore destroy the child and clear both
    // entries from the owner's list.
    child->SetParent(panel);
    EXPECT_EQ(panel->ControlCount(), 1);
    delete panel;
    EXPECT_EQ(owner.ComponentCount(), 0) << "the child stayed in its owner's list";
}

TEST(Ownership, NamesAreUniqueAmongAnOwnersComponents) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Button1");
    auto* b = new TComponent(&owner);
    EXPECT_THROW(b->SetName("Button1"), EInvalidOperation);
    b->SetName("Button2");
    EXPECT_EQ(owner.FindComponent("Button2"), b);
    // Differs from "Button1" only in the case of its first letter, so a search that ignored case
    // would find a.
    EXPECT_EQ(owner.FindComponent("button1"), nullptr) << "names compare exactly";
}

// ---------------------------------------------------------------- ControlAtPos

class ControlAtPosTest : public ::testing::Test {
protected:
    // In root coordinates a covers 0 to 49 on both axes, b 25 to 74, box 60 to 99 and inner 65 to
    // 74, its 5 being counted from box's corner. So a and b overlap from 25 to 49, and b and box
    // from 60 to 74.
    void SetUp() override {
        root.SetBounds(0, 0, 100, 100);
        a = Add(new TGraphicControl(nullptr), &root, 0, 0, 50, 50);
        b = Add(new TGraphicControl(nullptr), &root, 25, 25, 50, 50);
        box = static_cast<TWinControl*>(Add(new TWinControl(nullptr), &root, 60, 60, 40, 40));
        inner = Add(new TGraphicControl(nullptr), box, 5, 5, 10, 10);
    }
    // The order of these calls is the order of the parent's children, which decides the winner
    // where controls overlap.
    static TControl* Add(TControl* c, TWinControl* parent, int l, int t, int w, int h) {
        c->SetParent(parent);
        c->SetBounds(l, t, w, h);
        return c;
    }
    // The controls are made without an owner, so it is root, as their parent, that destroys them
    // with the fixture.
    TWinControl root{nullptr};
    TControl *a = nullptr, *b = nullptr, *inner = nullptr;
    TWinControl* box = nullptr;
};

TEST_F(ControlAtPosTest, LastVisibleEnabledHolderWins) {
    // Left and top edges belong to a control, right and bottom edges do not. Root is the answer
    // when no child holds the point, even outside its own area, as at (100, 100) and (-1, 0).
    const struct { int x, y; TControl* expected; } cases[] = {
        {10, 10, a},
        {30, 30, b},       // in a and b: the later one
        {49, 49, b},
        {25, 24, a},       // b begins one row lower
        {50, 10, &root},   // a's right edge is excluded
        {62, 62, box},     // in b and box: the later one, no child of box there
        {66, 66, inner},   // searched into the windowed child
        {74, 74, inner},   // inner's last pixel in root coordinates
        {75, 75, box},
        {99, 99, box},
        {100, 100, &root},
        {-1, 0, &root},
    };
    for (const auto& c : cases) EXPECT_EQ(root.ControlAtPos(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(ControlAtPosTest, InvisibleAndDisabledControlsAreLookedThrough) {
    b->SetVisible(false);
    EXPECT_EQ(root.ControlAtPos(30, 30), a);
    b->SetVisible(true);
    b->SetEnabled(false);
    EXPECT_EQ(root.ControlAtPos(30, 30), a);
    a->SetEnabled(false);
    EXPECT_EQ(root.ControlAtPos(30, 30), &root);
    // b covers (66, 66) as well, but it is still disabled from the steps above; otherwise the
    // answer here would be b and not root.
    box->SetVisible(false);
    EXPECT_EQ(root.ControlAtPos(66, 66), &root) << "a hidden container hides its children";
    box->SetVisible(true);
    // The search still enters box and, finding no child to take the point, answers with box
    // itself.
    inner->SetVisible(false);
    EXPECT_EQ(root.ControlAtPos(66, 66), box);
}

// ---------------------------------------------------------------- centring

TEST(CenteredOnScreen, HalvesTheSpareRoomAndClampsAtTheCorner) {
    // Rectangles are given as left, top, right, bottom. In the first case (1024 - 797) / 2 = 113
    // and (768 - 597) / 2 = 85, both rounded down. A window larger than the screen gets the corner
    // instead of a negative place. In the last case the spare 483 halves to 241, which is added to
    // the screen's left edge at 1920.
    const struct { TRect screen; int w, h, x, y; } cases[] = {
        {{0, 0, 1024, 768}, 797, 597, 113, 85},
        {{0, 0, 800, 600}, 797, 597, 1, 1},
        {{0, 0, 640, 480}, 797, 597, 0, 0},
        {{0, 0, 1024, 768}, 813, 648, 105, 60},
        {{0, 0, 800, 600}, 813, 648, 0, 0},
        {{0, 0, 798, 598}, 797, 597, 0, 0},   // one spare pixel: truncated away
        {{0, 0, 797, 597}, 797, 597, 0, 0},
        {{1920, 0, 3200, 1024}, 797, 597, 1920 + 241, 213},  // a screen not at the origin
    };
    for (const auto& c : cases) {
        const TPoint p = CenteredOnScreen(c.screen, c.w, c.h);
        EXPECT_EQ(p.X, c.x) << c.screen.Width() << "x" << c.screen.Height() << " " << c.w << "x" << c.h;
        EXPECT_EQ(p.Y, c.y) << c.screen.Width() << "x" << c.screen.Height() << " " << c.w << "x" << c.h;
    }
}

// The name starts after the last slash. Its first character stays as it is and the rest turns to
// lower case: "MyProg" gives "Myprog", while "zudodi-cad-demo" gets no capital. A name that begins
// with a dot, or a path with no name, gives an empty title.
TEST(Application, DefaultTitleIsTheExecutablesNameCutAtItsFirstDot) {
    struct Case {
        const char* path;
        const char* title;
    } cases[] = {
        {"/opt/demo/ZUDODI.Demo.exe", "Zudodi"},
        {"/usr/lib/zudodi-cad-demo/zudodi-cad-demo", "zudodi-cad-demo"},
        {"/x/MyProg", "Myprog"},
        {"Relative.bin", "Relative"},
        {"/x/.hidden", ""},
        {"/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultTitle(c.path), c.title) << c.path;
}

}  // namespace
