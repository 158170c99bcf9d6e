// Font resolution through fontconfig, the size conventions, the measures
// the layouts were made with, and the properties the form reader sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fontface.h"
#include "graphics.h"

using namespace vcl;

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// fontconfig and the face cache live for the process, so cases that need a
// configuration of their own run in a child process: `body` returns the
// file chosen, and the child exits 0 when it is the expected one.
void ExpectInFreshProcess(const std::function<std::string()>& body, const std::string& expected) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string chosen = body();
            if (chosen != expected) std::fprintf(stderr, "chose %s\n", chosen.c_str());
            std::_Exit(chosen == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "expected " << expected;
}

}  // namespace

TEST(Fonts, DialogFontIsLiberationSansAtItsCharacterHeight) {
    TFont font = MakeFont("MS Sans Serif", -11);
    EXPECT_EQ(BaseName(font.FileName()), "LiberationSans-Regular.ttf");
    // An em of 11 pixels: the cell is ceil(0.905 * 11) above the baseline
    // and ceil(-0.212 * 11) below it, 13 in all.
    EXPECT_EQ(font.Handle()->Ascent(), 10);
    EXPECT_EQ(font.Handle()->Descent(), -2);
    EXPECT_EQ(font.Handle()->Height(), 13);
    EXPECT_EQ(MakeFont("MS Sans Serif", -12).Handle()->Height(), 14);
}

TEST(Fonts, PositiveHeightIsTheLargestCellThatFits) {
    TFont font = MakeFont("MS Sans Serif", 12, fsBold);
    EXPECT_EQ(BaseName(font.FileName()), "LiberationSans-Bold.ttf") << "a real bold face";
    EXPECT_EQ(font.Handle()->StyleName(), "Bold");
    EXPECT_EQ(font.Handle()->Height(), 12);
    // The chosen em is 10 pixels, the largest that fits: 11 overflows.
    TFontFace at10(font.FileName(), 0, 10, 0), at11(font.FileName(), 0, 11, 0);
    EXPECT_EQ(font.Handle()->Ascent(), at10.Ascent());
    EXPECT_EQ(at11.Height(), 13);
    for (int cell : {9, 13, 16, 24}) {
        TFont f = MakeFont("Liberation Sans", cell);
        EXPECT_LE(f.Handle()->Height(), cell);
        EXPECT_GE(f.Handle()->Height(), cell - 2) << "cell " << cell;
    }
}

TEST(Fonts, FamiliesResolveThroughFontconfig) {
    EXPECT_EQ(BaseName(MakeFont("Times New Roman", -13).FileName()), "LiberationSerif-Regular.ttf");
    EXPECT_EQ(BaseName(MakeFont("Arial", -13, fsBold | fsItalic).FileName()),
              "LiberationSans-BoldItalic.ttf");
    TFont unknown = MakeFont("No Such Family 0xDEAD", -11);
    ASSERT_NE(unknown.Handle(), nullptr);
    EXPECT_GT(unknown.Handle()->TextWidth("Usable"), 0);
}

// The windows were laid out with these widths and cell heights (the label
// sizes itself to its text, the tabs and the message box are measured), so
// they must not move: each is the width the earlier text engine gave.
TEST(Fonts, TheProgramsTextsKeepTheirMeasures) {
    struct Case {
        const char* family;
        int height;
        TFontStyles style;
        const char* text;
        int width, cellHeight;
    };
    const Case cases[] = {
        {"Times New Roman", -16, 0, "sac@zudodi.com.br", 127, 18},
        {"MS Sans Serif", -19, fsBold, "Introdução", 100, 22},
        {"MS Sans Serif", -19, fsBold, "Finalidade", 96, 22},
        {"MS Sans Serif", -11, 0, "OK", 17, 13},
        {"MS Sans Serif", -11, 0, "Arquivo /tmp/zudodi/Plotando.avi não encontrado", 237, 13},
        {"MS Sans Serif", 12, fsBold, "Otimizando o Encaixe Inteligente", 161, 12},
        {"MS Sans Serif", 12, fsBold, "Graduação Manual Camiseta", 141, 12},
        // Pair kerning pulls A and V, T and y together.
        {"MS Sans Serif", -11, 0, "AVATAR", 39, 13},
        {"MS Sans Serif", -11, 0, "AVATAR Type To Wa Yo fi fl ffi office", 170, 13},
        // The inked box counts where it passes the advances: j reaches left.
        {"MS Sans Serif", -11, 0, "jjj fff", 19, 13},
        {"MS Sans Serif", -11, fsUnderline | fsStrikeOut, "sac@zudodi.com.br", 98, 13},
    };
    for (const Case& c : cases) {
        TFont font = MakeFont(c.family, c.height, c.style);
        EXPECT_EQ(font.Handle()->TextWidth(c.text), c.width) << c.text;
        EXPECT_EQ(font.Handle()->Height(), c.cellHeight) << c.text;
    }
}

TEST(Fonts, UnderlineAndStrikeOutAreDrawnStylesOnTheirOwnFace) {
    TFont plain = MakeFont("MS Sans Serif", -11);
    TFont marked = MakeFont("MS Sans Serif", -11, fsUnderline | fsStrikeOut);
    EXPECT_EQ(marked.Handle()->DrawnStyles(), TFontStyles(fsUnderline | fsStrikeOut));
    EXPECT_EQ(plain.Handle()->DrawnStyles(), 0u)
        << "styles must not leak between fonts sharing a file";
    EXPECT_EQ(plain.Handle(), MakeFont("MS Sans Serif", -11).Handle()) << "faces are cached";
    // The lines are full coverage across the whole text; plain text has no
    // full row at the underline.
    const TTextCoverage lined = marked.Handle()->Render("ii ii");
    const TTextCoverage bare = plain.Handle()->Render("ii ii");
    ASSERT_EQ(lined.Width, bare.Width);
    auto fullRows = [](const TTextCoverage& t) {
        int rows = 0;
        for (int y = 0; y < t.Height; ++y) {
            int full = 0;
            for (int x = 0; x < t.Width; ++x) full += t.Alpha[size_t(y) * t.Width + x] == 255;
            rows += full == t.Width;
        }
        return rows;
    };
    EXPECT_EQ(fullRows(bare), 0);
    EXPECT_EQ(fullRows(lined), 2) << "one underline and one strike-out row";
}

// The program's substitute for "MS Sans Serif" is only a suggestion: a
// user's own alias in their fontconfig configuration wins.
TEST(FontsDeathTest, AUsersAliasForTheDialogFontWins) {
    const std::string home = testing::TempDir() + "fonts-user-alias";
    WriteFile(home + "/fontconfig/fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias><family>MS Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
)");
    ExpectInFreshProcess(
        [&] {
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            return BaseName(MakeFont("MS Sans Serif", -11).FileName());
        },
        "DejaVuSans.ttf");
    // The same configuration named through FONTCONFIG_FILE, on top of the
    // system's own.
    const std::string file = testing::TempDir() + "fonts-user-alias.conf";
    WriteFile(file, R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <alias><family>MS Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
)");
    ExpectInFreshProcess(
        [&] {
            setenv("FONTCONFIG_FILE", file.c_str(), 1);
            return BaseName(MakeFont("MS Sans Serif", -11, fsBold).FileName());
        },
        "DejaVuSans-Bold.ttf");
}

TEST(FontsDeathTest, WithoutAUsersAliasTheDialogFontStaysLiberationSans) {
    const std::string home = testing::TempDir() + "fonts-no-alias";
    std::filesystem::create_directories(home);
    ExpectInFreshProcess(
        [&] {
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            return BaseName(MakeFont("MS Sans Serif", -11).FileName());
        },
        "LiberationSans-Regular.ttf");
}

// Started early (twice, as a careless caller would), the font system is
// waited for by the first lookup.
TEST(FontsDeathTest, AnEarlyStartIsWaitedForAndHarmlessTwice) {
    ExpectInFreshProcess(
        [] {
            StartFontSystem();
            StartFontSystem();
            const std::string file = BaseName(MakeFont("Times New Roman", -16).FileName());
            StartFontSystem();
            return file;
        },
        "LiberationSerif-Regular.ttf");
    // Ending the process while the start may still be under way.
    ExpectInFreshProcess(
        [] {
            StartFontSystem();
            std::exit(0);
            return std::string();
        },
        "");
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
