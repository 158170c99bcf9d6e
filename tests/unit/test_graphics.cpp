// Colours, rectangles and the canvas's pixel work on surfaces in memory.
#include <gtest/gtest.h>

#include <memory>

#include "graphics.h"

using namespace vcl;

namespace {

// With `opaque` left at 0 a stored pixel is plain 0x00RRGGBB; passing 0xFF000000 makes a surface
// whose pixels keep their top byte set.
std::unique_ptr<TMemorySurface> MakeSurface(int w, int h, uint32_t rgb, uint32_t opaque = 0) {
    return std::make_unique<TMemorySurface>(w, h, rgb, opaque);
}

// Use this where the top byte matters, as it hands back the stored word with the opaque bits still
// in it.
uint32_t Raw(const TMemorySurface* s, int x, int y) { return s->Raw(x, y); }
uint32_t At(const TMemorySurface* s, int x, int y) { return s->At(x, y); }

// These are pixel values, red in the high byte, to compare with what a surface holds. A TColor has
// red in the low byte, so kRed is ColorToRGB(clRed), not clRed itself.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

}  // namespace

TEST(Colors, RgbOrderAndClassicSystemColors) {
    EXPECT_EQ(ColorToRGB(clRed), 0xFF0000u);
    EXPECT_EQ(ColorToRGB(clBlue), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(0x00336699), 0x996633u);  // 0x00BBGGRR in, 0x00RRGGBB out
    const std::pair<TColor, uint32_t> classic[] = {
        {clScrollBar, 0xD4D0C8},   {clBtnFace, 0xD4D0C8},    {clBtnShadow, 0x808080},
        {clBtnHighlight, 0xFFFFFF}, {cl3DDkShadow, 0x404040}, {cl3DLight, 0xD4D0C8},
        {clWindow, 0xFFFFFF},      {clWindowText, 0x000000}, {clBtnText, 0x000000},
        {clGrayText, 0x808080},    {clHighlight, 0x0A246A},  {clHighlightText, 0xFFFFFF},
        {clInfoBk, 0xFFFFE1},
    };
    for (auto [color, rgb] : classic)
        EXPECT_EQ(ColorToRGB(color), rgb) << std::hex << "system colour " << (color & 0xFF);
    EXPECT_EQ(ColorToRGB(SysColor(200)), 0u) << "an index past the scheme must not read past it";
}

TEST(Colors, IdentifiersResolveAndUnknownOnesFail) {
    // The literals are in TColor order, so clMaroon, a dark red, is 0x000080 and clNavy is
    // 0x800000. System names resolve to their symbolic constant, not to a scheme colour; that step
    // is left to ColorToRGB.
    const std::pair<const char*, TColor> names[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clOlive", 0x008080},
        {"clNavy", 0x800000},  {"clTeal", 0x808000},   {"clSilver", 0xC0C0C0},
        {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF}, {"clFuchsia", 0xFF00FF},
        {"clAqua", 0xFFFF00},  {"clBtnFace", clBtnFace}, {"cl3DDkShadow", cl3DDkShadow},
        {"clInfoBk", clInfoBk}, {"clNone", clNone},    {"clDefault", clDefault},
    };
    for (auto [name, expected] : names) {
        // Starts at a value no row expects, so a lookup that returned true without storing a
        // colour would fail, even for clBlack, which is 0.
        TColor color = 12345;
        EXPECT_TRUE(IdentToColor(name, color)) << name;
        EXPECT_EQ(color, expected) << name;
    }
    TColor untouched = 7;
    // The match is case-sensitive, and a failed lookup must leave the caller's colour as it was.
    EXPECT_FALSE(IdentToColor("clbtnface", untouched));
    EXPECT_FALSE(IdentToColor("clPink", untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(Rects, IntersectAndUnion) {
    // Right and bottom are exclusive. The intersection takes the larger left and top and the
    // smaller right and bottom: 5, 5, min(10, 20) = 10, min(10, 8) = 8.
    const TRect a{0, 0, 10, 10}, b{5, 5, 20, 8}, far{30, 30, 40, 40};
    EXPECT_EQ(a.Intersect(b), (TRect{5, 5, 10, 8}));
    EXPECT_TRUE(a.Intersect(far).Empty());
    EXPECT_TRUE(a.Intersect(TRect{10, 0, 20, 10}).Empty()) << "touching edges share no pixel";
    EXPECT_EQ(a.Union(b), (TRect{0, 0, 20, 10}));
    // This rectangle is 10 high but has no width. If it counted, the union would stretch to 50,
    // 60.
    EXPECT_EQ(a.Union(TRect{50, 50, 50, 60}), a) << "an empty side is ignored";
    EXPECT_EQ(TRect{}.Union(b), b);
}

// Rounding by magnitude scales a height and its negative alike: 11 * 144 / 96 is 16.5, giving 17
// and -17. The signs of all three operands count, so -5 * -1 / -2 is -2.5 and gives -3.
TEST(Scaling, MulDivRoundsHalfAwayFromZero) {
    struct Case { int value, m, d, expected; };
    const Case cases[] = {
        {-11, 120, 96, -14},  // -13.75
        {11, 120, 96, 14},
        {-11, 144, 96, -17},  // -16.5: a half goes away from zero
        {11, 144, 96, 17},
        {-11, 72, 96, -8},    // -8.25
        {797, 16, 13, 981},   // 980.92
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {5, -1, 2, -3},
        {-5, -1, -2, -3},
        {2000000000, 3, 4, 1500000000},  // the product passes 32 bits
        {7, 1, 0, -1},        // no divisor
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.value, c.m, c.d), c.expected) << c.value << " * " << c.m << " / " << c.d;
}

TEST(Canvas, FillRectHonoursOriginAndClip) {
    auto s = MakeSurface(20, 20, kWhite);
    TCanvas canvas(*s);
    // The clip is in surface coordinates and does not move with the origin set after it; if it
    // did, the red would start at column 7 instead of 5.
    canvas.SetClipRect({5, 5, 15, 15});
    canvas.SetOrigin(2, 3);
    canvas.FillRect({0, 0, 8, 8}, clRed);  // surface 2..9 x 3..10, clipped to 5..9 x 5..10
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 10 && y >= 5 && y < 11;
            ASSERT_EQ(At(s.get(), x, y), inside ? kRed : kWhite) << x << "," << y;
        }
    canvas.FillRect({-100, -100, 100, 100}, clNone);
    EXPECT_EQ(At(s.get(), 6, 6), kRed) << "clNone paints nothing";
}

TEST(Canvas, ClipIsKeptInsideTheSurfaceAndArgbStaysOpaque) {
    auto s = MakeSurface(8, 6, 0, 0xFF000000u);
    TCanvas canvas(*s);
    canvas.SetClipRect({-5, -5, 100, 100});
    EXPECT_EQ(canvas.ClipRect(), (TRect{0, 0, 8, 6}));
    canvas.FillRect({-50, -50, 50, 50}, clBtnFace);  // would write outside without the clip
    // SetPixel takes 0xRRGGBB, unlike FillRect, which takes a TColor: 0x123456 is stored with its
    // bytes in the same order. GetPixel returns it without the opaque byte.
    canvas.SetPixel(7, 5, 0x123456);
    EXPECT_EQ(Raw(s.get(), 0, 0), 0xFFD4D0C8u);
    EXPECT_EQ(Raw(s.get(), 7, 5), 0xFF123456u);
    EXPECT_EQ(canvas.GetPixel(7, 5), 0x123456u);
}

TEST(Canvas, Frame3DEdgesAndCorners) {
    struct Case {
        const char* name;
        TColor topLeft, bottomRight;
    };
    const Case cases[] = {{"raised", clBtnHighlight, clBtnShadow}, {"sunken", clBtnShadow, clBtnHighlight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = MakeSurface(12, 10, 0x00FF00);
        TCanvas canvas(*s);
        // The frame is one pixel thick and covers columns 2 to 8 and rows 2 to 6. Both shared
        // corners, (8, 2) and (2, 6), belong to the bottom-right colour; swapping the colours in
        // the second case shows that this follows position, not shade.
        canvas.Frame3D({2, 2, 9, 7}, c.topLeft, c.bottomRight);
        const uint32_t tl = ColorToRGB(c.topLeft), br = ColorToRGB(c.bottomRight), bg = 0x00FF00;
        EXPECT_EQ(At(s.get(), 2, 2), tl) << "top-left corner";
        EXPECT_EQ(At(s.get(), 5, 2), tl) << "top edge";
        EXPECT_EQ(At(s.get(), 7, 2), tl) << "top edge, last pixel before the corner";
        EXPECT_EQ(At(s.get(), 8, 2), br) << "top-right corner";
        EXPECT_EQ(At(s.get(), 2, 4), tl) << "left edge";
        EXPECT_EQ(At(s.get(), 2, 6), br) << "bottom-left corner";
        EXPECT_EQ(At(s.get(), 5, 6), br) << "bottom edge";
        EXPECT_EQ(At(s.get(), 8, 4), br) << "right edge";
        EXPECT_EQ(At(s.get(), 8, 6), br) << "bottom-right corner";
        // Two points just inside the frame and five just outside it, which catch a filled interior
        // or an edge drawn one pixel too far.
        for (auto [x, y] : {std::pair{3, 3}, {7, 5}, {1, 2}, {9, 2}, {2, 1}, {2, 7}, {9, 7}})
            EXPECT_EQ(At(s.get(), x, y), bg) << "untouched " << x << "," << y;
    }
}

TEST(Canvas, FocusRectIsDottedAndDrawingItTwiceRemovesIt) {
    auto s = MakeSurface(10, 10, kWhite);
    TCanvas canvas(*s);
    // The dots checked here fall where x + y is even: (1, 1), (3, 1) and (1, 3) change, while (2,
    // 1) and (1, 2) stay white.
    canvas.DrawFocusRect({1, 1, 7, 6});
    EXPECT_NE(At(s.get(), 1, 1), kWhite);
    EXPECT_EQ(At(s.get(), 2, 1), kWhite) << "every other pixel";
    EXPECT_NE(At(s.get(), 3, 1), kWhite);
    EXPECT_NE(At(s.get(), 1, 3), kWhite);
    EXPECT_EQ(At(s.get(), 1, 2), kWhite);
    EXPECT_EQ(At(s.get(), 3, 3), kWhite) << "inside stays";
    // The same rectangle must restore the pixels, so a caller can erase the focus mark without
    // saving what was under it. The sweep covers the whole surface to catch stray dots as well.
    canvas.DrawFocusRect({1, 1, 7, 6});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(s.get(), x, y), kWhite) << x << "," << y;
}

TEST(Canvas, TextOutPaintsInFontColourInsideTheClipOnly) {
    auto s = MakeSurface(200, 40, kWhite);
    TCanvas canvas(*s);
    canvas.Font.SetColor(clRed);
    canvas.SetClipRect({20, 0, 60, 40});
    // The text starts at column 4, left of the clip, and is long enough to run past its right
    // edge, so both sides get cut.
    canvas.TextOut(4, 10, "WWWWWWWWWWWWWWWW");
    const int cell = canvas.TextHeight("W");
    int painted = 0, reddish = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t p = At(s.get(), x, y);
            if (p == kWhite) continue;
            ++painted;
            ASSERT_TRUE(x >= 20 && x < 60) << "outside the clip at " << x << "," << y;
            ASSERT_TRUE(y >= 10 && y < 10 + cell) << "outside the text cell at row " << y;
            // Red over white lowers green and blue together as coverage grows. Blue under 0x60 (96
            // of 255) means roughly 62% coverage or more, a stroke's core and not its soft edge.
            if ((p >> 16) == 0xFF && (p & 0xFF) < 0x60) ++reddish;
            ASSERT_EQ((p >> 8) & 0xFF, p & 0xFF) << "a blend of red over white keeps G == B";
        }
    // Without this minimum the loop's checks would pass on a canvas that painted nothing.
    EXPECT_GT(painted, 50);
    EXPECT_GT(reddish, 10) << "glyph strokes come out in the font's colour";
}

TEST(Canvas, TextMeasuresFollowTheFont) {
    TCanvas canvas{TSurface{}};  // measuring needs no surface
    canvas.Font.SetHeight(-11);
    const int narrow = canvas.TextWidth("il"), wide = canvas.TextWidth("WWWW");
    EXPECT_GT(narrow, 0);
    // Compares average letter widths: four letters against two, so `wide` must exceed twice
    // `narrow`.
    EXPECT_GT(wide, 4 * narrow / 2);
    EXPECT_EQ(canvas.TextWidth(""), 0);
    EXPECT_EQ(canvas.TextHeight("x"), 13) << "the cell of the 11-pixel dialog font";
    // Changing the height after measuring must take effect on the next measure. Doubling the em
    // should about double the width; asking for more than 3/2 leaves room for rounding of the
    // glyph widths.
    canvas.Font.SetHeight(-22);
    EXPECT_GT(canvas.TextWidth("WWWW"), wide * 3 / 2);
    // Drawing without a surface must do nothing; these two calls pass simply by returning.
    canvas.TextOut(0, 0, "no surface, no crash");
    canvas.FillRect({0, 0, 10, 10}, clRed);
}
