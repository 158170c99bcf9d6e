// Font resolution through fontconfig, the size conventions, and the
// properties the form reader sets.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "graphics.h"

using namespace vcl;

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The same file opened here at a known point size, to compare metrics with.
struct DirectFace {
    DirectFace(const std::string& file, int points) : font(TTF_OpenFont(file.c_str(), points)) {}
    ~DirectFace() {
        if (font) TTF_CloseFont(font);
    }
    TTF_Font* font;
};

TFont MakeFont(const std::string& name, int height, TFontStyles style = 0) {
    TFont f;
    f.SetName(name);
    f.SetHeight(height);
    f.SetStyle(style);
    return f;
}

TPropValue Ident(const std::string& name) {
    TPropValue v;
    v.type = TValueType::vaIdent;
    v.text = name;
    return v;
}

TPropValue Integer(int64_t n) {
    TPropValue v;
    v.type = TValueType::vaInt32;
    v.integer = n;
    return v;
}

void SetProperty(TFont& font, const std::string& name, const TPropValue& value) {
    std::vector<std::function<void()>> fixups;
    TReadContext context{nullptr, "Form.Font." + name, &fixups};
    const TPropSetter* setter = TFont::ClassProperties().FindSetter(name);
    ASSERT_NE(setter, nullptr) << name;
    (*setter)(font, value, context);
}

}  // namespace

TEST(Fonts, DialogFontIsLiberationSansAtItsCharacterHeight) {
    TFont font = MakeFont("MS Sans Serif", -11);
    EXPECT_EQ(BaseName(font.FileName()), "LiberationSans-Regular.ttf");
    DirectFace at11(font.FileName(), 11), at12(font.FileName(), 12);
    ASSERT_NE(at11.font, nullptr);
    EXPECT_EQ(TTF_FontAscent(font.Handle()), TTF_FontAscent(at11.font));
    EXPECT_EQ(TTF_FontHeight(font.Handle()), TTF_FontHeight(at11.font));
    EXPECT_NE(TTF_FontAscent(font.Handle()), TTF_FontAscent(at12.font));
}

TEST(Fonts, PositiveHeightIsTheLargestCellThatFits) {
    TFont font = MakeFont("MS Sans Serif", 12, fsBold);
    EXPECT_EQ(BaseName(font.FileName()), "LiberationSans-Bold.ttf") << "a real bold face";
    EXPECT_EQ(TTF_FontHeight(font.Handle()), 12);
    EXPECT_STREQ(TTF_FontFaceStyleName(font.Handle()), "Bold");
    // The chosen size is the largest that fits: one point more overflows.
    DirectFace at10(font.FileName(), 10), at11(font.FileName(), 11);
    EXPECT_EQ(TTF_FontAscent(font.Handle()), TTF_FontAscent(at10.font));
    EXPECT_GT(TTF_FontHeight(at11.font), 12);
    for (int cell : {9, 13, 16, 24}) {
        TFont f = MakeFont("Liberation Sans", cell);
        EXPECT_LE(TTF_FontHeight(f.Handle()), cell);
        EXPECT_GE(TTF_FontHeight(f.Handle()), cell - 2) << "cell " << cell;
    }
}

TEST(Fonts, FamiliesResolveThroughFontconfig) {
    EXPECT_EQ(BaseName(MakeFont("Times New Roman", -13).FileName()), "LiberationSerif-Regular.ttf");
    EXPECT_EQ(BaseName(MakeFont("Arial", -13, fsBold | fsItalic).FileName()),
              "LiberationSans-BoldItalic.ttf");
    TFont unknown = MakeFont("No Such Family 0xDEAD", -11);
    ASSERT_NE(unknown.Handle(), nullptr);
    int w = 0, h = 0;
    EXPECT_EQ(TTF_SizeUTF8(unknown.Handle(), "Usable", &w, &h), 0);
    EXPECT_GT(w, 0);
}

TEST(Fonts, UnderlineAndStrikeOutAreDrawnStylesOnTheirOwnFace) {
    TFont plain = MakeFont("MS Sans Serif", -11);
    TFont marked = MakeFont("MS Sans Serif", -11, fsUnderline | fsStrikeOut);
    EXPECT_EQ(TTF_GetFontStyle(marked.Handle()), TTF_STYLE_UNDERLINE | TTF_STYLE_STRIKETHROUGH);
    EXPECT_EQ(TTF_GetFontStyle(plain.Handle()), TTF_STYLE_NORMAL)
        << "styles must not leak between fonts sharing a file";
    EXPECT_EQ(plain.Handle(), MakeFont("MS Sans Serif", -11).Handle()) << "faces are cached";
}

TEST(Fonts, SizeAndHeightConvertAtPixelsPerInch) {
    TFont font;
    font.SetSize(8);
    EXPECT_EQ(font.Height(), -11);
    font.SetSize(10);
    EXPECT_EQ(font.Height(), -13);
    EXPECT_EQ(font.Size(), 10);
    font.PixelsPerInch = 120;
    font.SetSize(9);
    EXPECT_EQ(font.Height(), -15);
}

TEST(Fonts, EverySetterNotifies) {
    TFont other = MakeFont("Arial", -20);
    const std::pair<const char*, std::function<void(TFont&)>> setters[] = {
        {"SetName", [](TFont& f) { f.SetName("Arial"); }},
        {"SetHeight", [](TFont& f) { f.SetHeight(-13); }},
        {"SetSize", [](TFont& f) { f.SetSize(12); }},
        {"SetStyle", [](TFont& f) { f.SetStyle(fsBold); }},
        {"SetColor", [](TFont& f) { f.SetColor(clRed); }},
        {"Assign", [&](TFont& f) { f.Assign(other); }},
        {"Charset property", [](TFont& f) { SetProperty(f, "Charset", Integer(0)); }},
        {"Pitch property", [](TFont& f) { SetProperty(f, "Pitch", Ident("fpFixed")); }},
        {"Color property", [](TFont& f) { SetProperty(f, "Color", Ident("clNavy")); }},
    };
    for (const auto& [name, set] : setters) {
        TFont font;
        int calls = 0;
        font.OnChange = [&] { ++calls; };
        set(font);
        EXPECT_EQ(calls, 1) << name;
    }
}

TEST(Fonts, PublishedPropertiesReadDefinitionValues) {
    TFont font;
    SetProperty(font, "Name", [] { TPropValue v; v.type = TValueType::vaString; v.text = "Tahoma"; return v; }());
    SetProperty(font, "Height", Integer(-14));
    SetProperty(font, "Color", Ident("clBtnText"));
    SetProperty(font, "Charset", Ident("SYMBOL_CHARSET"));
    SetProperty(font, "Pitch", Ident("fpVariable"));
    TPropValue style;
    style.type = TValueType::vaSet;
    style.set = {"fsBold", "fsUnderline"};
    SetProperty(font, "Style", style);
    EXPECT_EQ(font.Name(), "Tahoma");
    EXPECT_EQ(font.Height(), -14);
    EXPECT_EQ(font.Color(), clBtnText);
    EXPECT_EQ(font.Charset, SYMBOL_CHARSET);
    EXPECT_EQ(font.Pitch, fpVariable);
    EXPECT_EQ(font.Style(), TFontStyles(fsBold | fsUnderline));
    SetProperty(font, "Color", Integer(0x00C0FFEE));
    EXPECT_EQ(font.Color(), 0x00C0FFEE);
    SetProperty(font, "Size", Integer(8));
    EXPECT_EQ(font.Height(), -11);
    EXPECT_THROW(SetProperty(font, "Color", Ident("clNoSuchColour")), EReadError);
    EXPECT_THROW(SetProperty(font, "Charset", Ident("KLINGON_CHARSET")), EReadError);
}

// Runs in a fresh process (fontconfig and the face cache live for the
// process): with a configuration that lists no fonts at all, asking for a
// face must raise instead of crashing or handing out a null face.
TEST(FontsDeathTest, NoFontAnywhereRaisesOutOfResources) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string conf = testing::TempDir() + "no-fonts.conf";
            FILE* f = std::fopen(conf.c_str(), "w");
            std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
            std::fclose(f);
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
            TFont font;
            try {
                font.Handle();
            } catch (const EOutOfResources&) {
                std::_Exit(7);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(7), "");
}
