// The presentation window on a screen of another density: the form scales
// its layout, and the background picture and the exit glyph are drawn at
// the same ratio, so what is painted stays under the hotspots that answer
// for it. The summary window's centred pictures keep their pixel size.
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

constexpr int kLayoutTextHeight = 13;

// Colours closer than `tolerance` in every channel.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Where the pixels of a colour lie: their count and centroid.
struct Patch {
    long long count = 0;
    double x = 0, y = 0;
};

template <typename PixelFn>
Patch FindColour(int width, int height, uint32_t colour, int tolerance, PixelFn pixel) {
    Patch p;
    double sx = 0, sy = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Near(pixel(x, y), colour, tolerance)) {
                ++p.count;
                sx += x;
                sy += y;
            }
    if (p.count) p.x = sx / p.count, p.y = sy / p.count;
    return p;
}

// A face colour of each tile, as the picture paints it, and what a click on
// the tile does.
struct Tile {
    const char* name;
    uint32_t colour;
    const char* firstVideo;  // the module column's first caption; null: the summary
};
const Tile kTiles[] = {
    {"Modelagem", 0x1D3D94, "Criando Camiseta"},
    {"Graduação", 0xE0AE17, "Graduação Automatica"},
    {"Encaixe", 0xB82221, "Exemplo 1 - Encaixe inteligente"},
    {"Risco", 0x3896CA, "Plotando"},
    {"Custos", 0x2C9449, "Custos"},
};
constexpr int kTileTolerance = 40;

class Density : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Screen->SetPixelsPerInch(GetParam());
        MainWindowTest::SetUp();
        TCanvas measure{TSurface{}};
        measure.Font.Assign(Form().Font());
        textHeight = GetParam() == 96 ? kLayoutTextHeight : measure.TextHeight("0");
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        Screen->SetPixelsPerInch(0);
    }

    int Scaled(int layoutValue) const { return MulDiv(layoutValue, textHeight, kLayoutTextHeight); }
    double Scaled(double layoutValue) const { return layoutValue * textHeight / kLayoutTextHeight; }

    // The background at full size, from the file the window's definition
    // was made from, decoded apart from the window's own.
    const TJPEGImage& Picture() {
        if (!picture) {
            std::ifstream file(ZUDODI_SOURCE_DIR "/resources/background.jpg", std::ios::binary);
            const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(file), {}};
            picture = std::make_unique<TJPEGImage>();
            picture->LoadFromBytes(stream.data(), stream.size());
            picture->Decode();
        }
        return *picture;
    }

    int textHeight = kLayoutTextHeight;
    std::unique_ptr<TJPEGImage> picture;
};

// Over the whole window, wherever the picture is smooth enough for a pixel
// of rounding not to matter, the window shows the picture's colour of the
// layout point it stands for. At the layout's own density the window is the
// picture itself, to the bit.
TEST_P(Density, EveryPartOfThePictureLiesWhereTheLayoutPutsIt) {
    const TJPEGImage& pic = Picture();
    const TRect glyphArea = Form().bSair->BoundsRect(), labelArea = Form().Label1->BoundsRect();
    const bool exact = GetParam() == 96;
    int checked = 0, wrong = 0;
    for (int y = 2; y < 595; y += 9)
        for (int x = 2; x < 795; x += 9) {
            bool smooth = true;
            for (int dy = -2; dy <= 2 && smooth; ++dy)
                for (int dx = -2; dx <= 2 && smooth; ++dx)
                    smooth = Near(pic.PixelRGB(x + dx, y + dy), pic.PixelRGB(x, y), 10);
            const int wx = Scaled(x), wy = Scaled(y);
            if (!smooth || glyphArea.Contains(wx, wy) || labelArea.Inflate(2).Contains(wx, wy)) continue;
            ++checked;
            const uint32_t shown = PixelAt(Form(), wx, wy);
            if (exact ? shown != pic.PixelRGB(x, y) : !Near(shown, pic.PixelRGB(x, y), 16)) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "layout " << x << "," << y << " -> window " << wx << "," << wy << ": 0x"
                                  << std::hex << shown << ", picture 0x" << pic.PixelRGB(x, y);
            }
        }
    EXPECT_GT(checked, 2000);
    EXPECT_EQ(wrong, 0) << "of " << checked << " points";
    // The picture reaches the window's far corner; no window colour shows.
    EXPECT_NE(PixelAt(Form(), Form().ClientWidth() - 1, Form().ClientHeight() - 1), ColorToRGB(clBtnFace));
}

// Each painted tile is found by its colour where the layout scales it to,
// and a click on it runs that tile's hotspot. (The exit sign is red too,
// and video buttons have grey edges: the tiles are found in the window as
// it first shows, outside the exit button.)
TEST_P(Density, AClickOnAPaintedTileRunsItsHotspot) {
    const TJPEGImage& pic = Picture();
    const TRect exitButton = Form().bSair->BoundsRect(), layoutExitButton = TRect::Bounds(664, 520, 129, 65);
    const double area = double(textHeight) * textHeight / (kLayoutTextHeight * kLayoutTextHeight);
    std::vector<Patch> painted;
    for (const Tile& tile : kTiles) {
        SCOPED_TRACE(tile.name);
        const Patch laidOut = FindColour(pic.Width(), pic.Height(), tile.colour, kTileTolerance, [&](int x, int y) {
            return layoutExitButton.Contains(x, y) ? 0 : pic.PixelRGB(x, y);
        });
        const Patch shown = FindColour(Form().ClientWidth(), Form().ClientHeight(), tile.colour, kTileTolerance,
                                       [&](int x, int y) { return exitButton.Contains(x, y) ? 0 : PixelAt(Form(), x, y); });
        ASSERT_GT(laidOut.count, 500);
        // Pixel centres scale about the half pixel. Smoothing moves a
        // colour's edge a little; a tile off its place moves by tens.
        EXPECT_NEAR(shown.x, Scaled(laidOut.x + 0.5) - 0.5, std::max(2.0, 0.005 * Form().ClientWidth()));
        EXPECT_NEAR(shown.y, Scaled(laidOut.y + 0.5) - 0.5, std::max(2.0, 0.005 * Form().ClientHeight()));
        EXPECT_NEAR(double(shown.count) / laidOut.count, area, 0.1 * area);
        painted.push_back(shown);
    }
    for (size_t i = 0; i < std::size(kTiles); ++i) {
        const Tile& tile = kTiles[i];
        SCOPED_TRACE(tile.name);
        int showings = 0;
        Application->OnModalBegin = [&](TCustomForm& form) {
            showings += dynamic_cast<TfResumoZodiziVov*>(&form) != nullptr;
            form.ModalResult = mrCancel;
        };
        ClickAt(Form(), int(std::lround(painted[i].x)), int(std::lround(painted[i].y)));
        ExpectNoModalShowing();
        if (tile.firstVideo) {
            const auto buttons = VideoButtons();
            ASSERT_FALSE(buttons.empty()) << "no module column";
            EXPECT_EQ(buttons[0]->Caption(), tile.firstVideo);
            EXPECT_EQ(showings, 0);
        } else {
            EXPECT_EQ(showings, 1) << "the summary window was not shown";
        }
    }
    EXPECT_TRUE(shellRequests.empty());
}

// The sign lies in the exit button as in the layout, at the scaled size,
// and the glyph's blue key shows nowhere: neither drawn nor mixed into the
// sign's edge.
TEST_P(Density, TheExitSignScalesUnderItsButtonWithoutItsKeyColour) {
    const uint32_t signRed = 0xCE161E;
    auto redExtent = [&](const TRect& area, auto pixel) {
        TRect box{area.Right, area.Bottom, area.Left, area.Top};
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x)
                if (Near(pixel(x, y), signRed, 40))
                    box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                           std::max(box.Bottom, y + 1)};
        return box;
    };
    // In the layout: the glyph's top-left corner at 689,513, cut to the
    // 129 x 65 button at 664,520.
    const TBitmap& glyph = Form().bSair->Glyph();
    const TRect layoutButton = TRect::Bounds(664, 520, 129, 65);
    const TRect layoutSign = redExtent(layoutButton, [&](int x, int y) { return glyph.PixelRGB(x - 689, y - 513); });
    const TRect button = Form().bSair->BoundsRect();
    const TRect sign = redExtent(button, [&](int x, int y) { return PixelAt(Form(), x, y); });
    ASSERT_FALSE(layoutSign.Empty());
    for (auto [shown, laidOut] : {std::pair{sign.Left, layoutSign.Left}, {sign.Top, layoutSign.Top},
                                  {sign.Right, layoutSign.Right}, {sign.Bottom, layoutSign.Bottom}})
        EXPECT_NEAR(shown, Scaled(laidOut), 2) << "sign " << sign.Left << "," << sign.Top << " - " << sign.Right
                                               << "," << sign.Bottom;
    long long keyBlue = 0;
    for (int y = button.Top; y < button.Bottom; ++y)
        for (int x = button.Left; x < button.Right; ++x) {
            const uint32_t p = PixelAt(Form(), x, y);
            // Far bluer than the sky-blue waves behind the sign (blue about
            // 50 above green), as any share of the key in a pixel makes it.
            keyBlue += int(p & 0xFF) > int((p >> 8) & 0xFF) + 90;
        }
    EXPECT_EQ(keyBlue, 0);
}

// Video buttons are made at run time with the pixel geometry their code
// gives, whatever the density; the form scaled only what it was built with.
TEST_P(Density, VideoButtonsKeepTheirPixelGeometry) {
    ClickAt(Form(), Scaled(330), Scaled(300));
    const auto buttons = VideoButtons();
    ASSERT_EQ(buttons.size(), 11u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->BoundsRect(), TRect::Bounds(5, 48 + 38 * int(i), 200, 33)) << i;
        EXPECT_EQ(buttons[i]->Font().Height(), 12);
    }
}

// Drawn once, at the first painting, and reused by every later one.
TEST_P(Density, ThePictureIsDecodedOnceAtItsDrawnSize) {
    auto* shown = static_cast<TJPEGImage*>(Form().Image1->Picture().Graphic());
    EXPECT_EQ(shown->DecodeCount(), 1);
    Form().Invalidate();
    Application->ProcessMessages();
    ClickAt(Form(), Scaled(330), Scaled(300));
    Application->ProcessMessages();
    EXPECT_EQ(shown->DecodeCount(), 1);
}

// Decoded ahead from the moment the window is built, at the size it is
// drawn at: the first painting takes that decode and makes no other.
TEST_P(Density, ThePictureIsDecodedAheadAtItsDrawnSize) {
    std::unique_ptr<TfMain> other(TForm::Create<TfMain>(nullptr));  // beside the one shown
    auto* picture = static_cast<TJPEGImage*>(other->Image1->Picture().Graphic());
    EXPECT_TRUE(picture->DecodingAhead());
    other->Show();
    Application->ProcessMessages();
    EXPECT_FALSE(picture->DecodingAhead());
    EXPECT_EQ(picture->DecodeCount(), 1);
    EXPECT_TRUE(Near(PixelAt(*other, Scaled(700), Scaled(290)), PixelAt(Form(), Scaled(700), Scaled(290)), 0));
}

INSTANTIATE_TEST_SUITE_P(Screens, Density, ::testing::Values(96, 120, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

// The summary window's pictures are centred page content: at any density
// they are drawn at their own pixel size, exactly.
TEST(SummaryDensity, PicturesKeepTheirPixelSize) {
    struct Density144 {
        Density144() { Screen->SetPixelsPerInch(144); }
        ~Density144() { Screen->SetPixelsPerInch(0); }
    } density;
    std::unique_ptr<TfResumoZodiziVov> s(TForm::Create<TfResumoZodiziVov>(Application));
    s->Show();
    Application->ProcessMessages();
    auto* picture = static_cast<TJPEGImage*>(s->Image1->Picture().Graphic());
    ASSERT_TRUE(picture->Decoded()) << "drawn at its own size";
    const TPoint origin = s->Image1->FormOrigin(), at = s->Image1->PicturePos();
    const TRect page = TRect::Bounds(origin.X, origin.Y, s->Image1->Width(), s->Image1->Height());
    int checked = 0, wrong = 0;
    for (int y = 0; y < picture->Height(); y += 7)
        for (int x = 0; x < picture->Width(); x += 7) {
            const int wx = origin.X + at.X + x, wy = origin.Y + at.Y + y;
            if (!page.Contains(wx, wy)) continue;
            ++checked;
            wrong += PixelAt(*s, wx, wy) != picture->PixelRGB(x, y);
        }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
