// The presentation window as its definition builds it, and the same layout
// rebuilt for a denser screen.
#include <algorithm>

#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

// Checks the main window as built from its definition, then built again at other screen densities.
// The table below, in creation order, is the shared reference: the first test walks it by index
// against the window's components, and the scaling tests use its rows again, unchanged at 96 dpi
// and multiplied by a text-height ratio at 120. Building tests get their window from the common
// fixture, while Scaling tests set the screen density first and only then create the form, because
// the layout is scaled during creation. The last test uses a plain form to check when a label
// takes its measured size.
struct ExpectedComponent {
    const char* name;
    const char* className;
    int left, top, width, height;
    TCursor cursor;
};

// Label1's size comes from its text and is checked on its own.
const ExpectedComponent kComponents[] = {
    {"Image1", "TImage", 0, 0, 797, 597, crDefault},
    {"bSair", "TSpeedButton", 664, 520, 129, 65, crHandPoint},
    {"SpeedButton1", "TSpeedButton", 312, 240, 161, 177, crHandPoint},
    {"SpeedButton2", "TSpeedButton", 424, 120, 161, 153, crHandPoint},
    {"SpeedButton3", "TSpeedButton", 608, 176, 161, 169, crHandPoint},
    {"SpeedButton4", "TSpeedButton", 608, 352, 177, 169, crHandPoint},
    {"SpeedButton5", "TSpeedButton", 440, 384, 169, 177, crHandPoint},
    {"SpeedButton6", "TSpeedButton", 512, 280, 121, 81, crHandPoint},
    {"SpeedButton7", "TSpeedButton", 656, 16, 137, 97, crHandPoint},
    {"Label1", "TLabel", 648, 120, -1, -1, crHandPoint},
};

using Building = MainWindowTest;

TEST_F(Building, TenComponentsInCreationOrderWithTheirPlaces) {
    ASSERT_EQ(Form().ComponentCount(), 10);
    ASSERT_EQ(Form().ControlCount(), 10);
    // One index reads the table, the components and the controls, so a component added or moved
    // needs the same change in the table, and in the counts above.
    for (int i = 0; i < 10; ++i) {
        const ExpectedComponent& e = kComponents[i];
        SCOPED_TRACE(e.name);
        auto* c = dynamic_cast<TControl*>(Form().Components(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Name(), e.name);
        EXPECT_STREQ(c->ClassName(), e.className);
        EXPECT_EQ(Form().Controls(i), c) << "paint order differs from creation order";
        EXPECT_EQ(c->Parent(), &Form());
        EXPECT_EQ(c->Left(), e.left);
        EXPECT_EQ(c->Top(), e.top);
        // A negative width marks a row without a fixed size; its height is then skipped too.
        if (e.width >= 0) {
            EXPECT_EQ(c->Width(), e.width);
            EXPECT_EQ(c->Height(), e.height);
        }
        EXPECT_EQ(c->Cursor, e.cursor);
        EXPECT_EQ(c->Tag, 0);
        EXPECT_FALSE(c->ShowHint);
        if (auto* b = dynamic_cast<TSpeedButton*>(c)) {
            EXPECT_TRUE(b->Flat());
        }
    }
}

TEST_F(Building, FieldsAndHandlersAreBoundByName) {
    TfMain& f = Form();
    const std::pair<TComponent*, const char*> fields[] = {
        {f.Image1, "Image1"}, {f.bSair, "bSair"}, {f.SpeedButton1, "SpeedButton1"},
        {f.SpeedButton2, "SpeedButton2"}, {f.SpeedButton3, "SpeedButton3"},
        {f.SpeedButton4, "SpeedButton4"}, {f.SpeedButton5, "SpeedButton5"},
        {f.SpeedButton6, "SpeedButton6"}, {f.SpeedButton7, "SpeedButton7"}, {f.Label1, "Label1"}};
    for (auto [field, name] : fields) {
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field, f.FindComponent(name)) << name;
        // Image1 passes here with or without a handler; the check after the loop demands that it
        // has none. The cast relies on each listed field being a control.
        EXPECT_TRUE(static_cast<TControl*>(field)->OnClick || field == f.Image1) << name;
    }
    EXPECT_FALSE(f.Image1->OnClick);
}

TEST_F(Building, Label1SizesItselfToItsSerifText) {
    TLabel& label = *Form().Label1;
    EXPECT_EQ(label.Caption(), "sac@zudodi.com.br");
    EXPECT_EQ(label.Font().Name(), "Times New Roman");
    EXPECT_EQ(label.Font().Height(), -16);
    EXPECT_FALSE(label.ParentFont());
    EXPECT_NE(label.Font().FileName().find("LiberationSerif"), std::string::npos)
        << label.Font().FileName();
    EXPECT_TRUE(label.Transparent);
    EXPECT_TRUE(label.AutoSize());

    // This canvas has no surface to draw on: it only measures text, in the label's own font.
    TCanvas measure{TSurface{}};
    measure.Font.Assign(label.Font());
    EXPECT_EQ(label.Left(), 648);
    EXPECT_EQ(label.Top(), 120);
    EXPECT_EQ(label.Width(), measure.TextWidth("sac@zudodi.com.br"));
    // The width depends on the caption, but the height is compared with that of "Hg", a capital
    // and a descender, whatever the caption says.
    EXPECT_EQ(label.Height(), measure.TextHeight("Hg"));
}

TEST_F(Building, BorderlessFixedWindowCentredOnTheScreen) {
    TfMain& f = Form();
    EXPECT_EQ(f.BorderStyle(), bsNone);
    EXPECT_EQ(f.ClientWidth(), 797);
    EXPECT_EQ(f.ClientHeight(), 597);
    // Without a border the outer size equals the client size.
    EXPECT_EQ(f.Width(), 797);
    EXPECT_EQ(f.Height(), 597);
    EXPECT_EQ(f.Position, poScreenCenter);
    EXPECT_EQ(f.Caption(), "Zudodi Cad Apresentacao");
    // Integer division drops the half pixel: 1024 x 768 gives 227 / 2 = 113 and 171 / 2 = 85. On a
    // screen smaller than the window the difference is negative, and max keeps the corner at 0.
    EXPECT_EQ(f.Left(), std::max(0, (Screen->Width() - 797) / 2));
    EXPECT_EQ(f.Top(), std::max(0, (Screen->Height() - 597) / 2));
    EXPECT_EQ(f.LastButtonTop, 0);

    auto* background = dynamic_cast<TJPEGImage*>(f.Image1->Picture().Graphic());
    ASSERT_NE(background, nullptr);
    // Two pixels wider than the client area. With Center off the picture starts at the left edge,
    // so its last two columns fall outside.
    EXPECT_EQ(background->Width(), 799);
    EXPECT_EQ(background->Height(), 597);
    EXPECT_FALSE(f.Image1->Center);
    EXPECT_EQ(f.bSair->Glyph().Width(), 80);
    EXPECT_EQ(f.bSair->Glyph().Height(), 80);
}

// ---------------------------------------------------------------- scaling

// The library's MulDiv: rounds half away from zero.
int Scaled(int value, int m, int d) {
    const long long p = static_cast<long long>(value) * m;
    // Division truncates towards zero, so half the divisor is added with the product's sign: -16 *
    // 16 / 13 is (-256 - 6) / 13 = -20, where plain division would give -19.
    return static_cast<int>((p >= 0 ? p + d / 2 : p - d / 2) / d);
}

class Scaling : public ::testing::Test {
protected:
    void TearDown() override {
        delete form;
        // Screen outlives the test, so a density left set would carry over into later ones.
        Screen->SetPixelsPerInch(0);
    }
    // Overwrites `form` without deleting the previous one: a test that builds twice must delete
    // the first itself.
    TfMain* Build(int ppi) {
        Screen->SetPixelsPerInch(ppi);
        form = TForm::Create<TfMain>(Application);
        return form;
    }
    TfMain* form = nullptr;
};

TEST_F(Scaling, AtTheLayoutsDensityNothingChanges) {
    TfMain* f = Build(96);
    EXPECT_EQ(f->ClientWidth(), 797);
    EXPECT_EQ(f->ClientHeight(), 597);
    EXPECT_EQ(f->Font().Height(), -11);
    // Stops before Label1, the last row, whose -1 sizes cannot be compared.
    for (int i = 0; i < 9; ++i) {
        const auto* c = static_cast<TControl*>(f->Components(i));
        const ExpectedComponent& e = kComponents[i];
        EXPECT_EQ(c->BoundsRect(), TRect::Bounds(e.left, e.top, e.width, e.height)) << e.name;
    }
    EXPECT_EQ(f->Label1->Font().Height(), -16);
}

// The window font follows the density with the platform's rounding, half
// away from zero: -11 * 120 / 96 = -13.75 is -14, -16.5 at 144 is -17.
TEST_F(Scaling, WindowFontRoundsHalfAwayFromZero) {
    // Only 144 lands on an exact half; 72 gives -8.25, so -8, and 192 gives exactly -22.
    const std::pair<int, int> cases[] = {{120, -14}, {144, -17}, {192, -22}, {72, -8}};
    for (auto [ppi, height] : cases) {
        EXPECT_EQ(Build(ppi)->Font().Height(), height) << ppi << " dpi";
        delete form;
        // Cleared so that TearDown does not delete the same form again.
        form = nullptr;
    }
}

TEST_F(Scaling, DenserScreenScalesByTheRatioOfTextHeights) {
    TfMain* f = Build(120);
    // The ratio is whatever the window font measures at the new density.
    ASSERT_LT(f->Font().Height(), -11) << "the window font did not follow the density";
    TCanvas measure{TSurface{}};
    measure.Font.Assign(f->Font());
    const int textHeight = measure.TextHeight("0");
    // 13 is the text height the layout was made at. Were the new height also 13, every place would
    // equal the table's and the checks below would prove nothing. With a height of 16, a left of
    // 312 becomes 384, whereas the dpi ratio 120 / 96 would give 390.
    ASSERT_NE(textHeight, 13) << "no scaling to observe at this density";
    EXPECT_EQ(f->PixelsPerInch, 120);

    // Image1 is left out here and compared with the client rectangle below.
    for (int i = 1; i < 9; ++i) {
        const auto* c = static_cast<TControl*>(f->Components(i));
        const ExpectedComponent& e = kComponents[i];
        EXPECT_EQ(c->BoundsRect(),
                  TRect::Bounds(Scaled(e.left, textHeight, 13), Scaled(e.top, textHeight, 13),
                                Scaled(e.width, textHeight, 13), Scaled(e.height, textHeight, 13)))
            << e.name;
    }
    // The client size rounds like the controls in it.
    EXPECT_EQ(f->ClientWidth(), Scaled(797, textHeight, 13));
    EXPECT_EQ(f->ClientHeight(), Scaled(597, textHeight, 13));
    EXPECT_EQ(f->Image1->BoundsRect(), f->ClientRect()) << "the picture fills the client";
    EXPECT_EQ(f->Label1->Left(), Scaled(648, textHeight, 13));
    EXPECT_EQ(f->Label1->Top(), Scaled(120, textHeight, 13));
    EXPECT_EQ(f->Label1->Font().Height(), Scaled(-16, textHeight, 13));

    // The pictures themselves keep their size; the window draws them at
    // its scale (test_density.cpp).
    EXPECT_EQ(f->Image1->Picture().Width(), 799);
    EXPECT_EQ(f->Image1->Picture().Height(), 597);
    EXPECT_EQ(f->bSair->Glyph().Width(), 80);
    EXPECT_EQ(f->bSair->Glyph().Height(), 80);
}

// The main window's label is measured when the window is first shown, so
// that the window is mapped while the font system starts; until then it
// keeps the size its definition gives. Any other form measures at once.
TEST(SizingToContent, PutOffUntilTheFormIsFirstShownWhenAsked) {
    TCanvas measure{TSurface{}};
    for (bool putOff : {false, true}) {
        SCOPED_TRACE(putOff ? "put off" : "at once");
        TForm form(nullptr);
        // Must come before the caption is set, which otherwise measures the label at once.
        if (putOff) form.SizeToContentWhenShown();
        auto* label = new TLabel(&form);
        label->SetParent(&form);
        // A size unlike the measured one shows which of the two the label has.
        label->SetBounds(10, 20, 143, 19);
        label->SetCaption("sac@zudodi.com.br");
        measure.Font.Assign(label->Font());
        const TRect measured = TRect::Bounds(10, 20, measure.TextWidth("sac@zudodi.com.br"),
                                             measure.TextHeight("Hg"));
        EXPECT_EQ(label->BoundsRect(), putOff ? TRect::Bounds(10, 20, 143, 19) : measured);
        form.Show();
        // For the label measured at once, this checks that showing the form changes nothing.
        EXPECT_EQ(label->BoundsRect(), measured);
        // Showing ends the delay for good, so the next caption resizes the label immediately.
        EXPECT_FALSE(form.SizesToContentWhenShown());
        label->SetCaption("OK");
        EXPECT_EQ(label->Width(), measure.TextWidth("OK")) << "after the showing it follows its text again";
        form.Hide();
    }
}

}  // namespace
