// Which control a window gives the keyboard focus to when it is shown.
#include "program_support.h"

using namespace vcl;

namespace {

// The bounds are not empty, and tab order and tab stop are set explicitly, so a test's outcome
// depends on those two values.
TWinControl* Child(TWinControl* parent, int tabOrder, bool tabStop) {
    auto* c = new TButton(parent);
    c->SetParent(parent);
    c->SetBounds(0, 0, 20, 20);
    c->TabOrder = tabOrder;
    c->TabStop = tabStop;
    return c;
}

TWinControl* Container(TWinControl* parent, int tabOrder) {
    auto* c = new TWinControl(parent);
    c->SetParent(parent);
    c->SetBounds(0, 0, 100, 100);
    c->TabOrder = tabOrder;
    return c;
}

// The button with tab order 1 is created before the one with 0, so picking by creation order would
// fail here.
TEST(FocusFirst, LooksIntoContainersInTabOrder) {
    TForm form(nullptr);
    TWinControl* page = Container(&form, 0);
    Child(&form, 1, true);
    TWinControl* second = Child(page, 1, true);
    TWinControl* first = Child(page, 0, true);
    form.FocusFirst();
    EXPECT_EQ(form.ActiveControl(), first) << "the container comes first, and inside it tab order counts";

    // With -1 this button sorts before its sibling's 0. The active control is cleared so that the
    // result comes from a new search.
    second->TabOrder = -1;
    form.SetActiveControl(nullptr);
    form.FocusFirst();
    EXPECT_EQ(form.ActiveControl(), second);
}

// Both containers come before the last button in tab order, yet neither offers a candidate, so the
// search must leave each one and go on.
TEST(FocusFirst, PassesOverHiddenContainersAndControlsWithoutTabStop) {
    TForm form(nullptr);
    TWinControl* hidden = Container(&form, 0);
    Child(hidden, 0, true);
    hidden->SetVisible(false);
    TWinControl* page = Container(&form, 1);
    Child(page, 0, false);
    TWinControl* last = Child(&form, 2, true);
    form.FocusFirst();
    EXPECT_EQ(form.ActiveControl(), last);
}

}  // namespace
