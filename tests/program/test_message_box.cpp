// The simple message box keeps the whole of its text: however long a path
// is, every byte of it is on one of the box's lines, no line is wider than
// the text area, and the box fits the screen's width.
#include <memory>

#include "program_support.h"

using namespace vcl;

namespace {

struct BoxLayout {
    int outerWidth = 0;
    TRect client, text, button;
    std::vector<std::string> lines;
    int lineHeight = 0;
    std::vector<int> lineWidths;
};

BoxLayout LayOut(const std::string& text) {
    std::unique_ptr<TMessageForm> box(new TMessageForm(Application, ptest::kTitle, text));
    BoxLayout layout;
    layout.outerWidth = box->Width();
    layout.client = box->ClientRect();
    layout.text = box->Message->BoundsRect();
    layout.button = box->OkButton->BoundsRect();
    TCanvas measure{TSurface{}};
    measure.Font.Assign(box->Message->Font());
    layout.lines = box->Message->Lines(measure, box->Message->Width());
    layout.lineHeight = measure.TextHeight("Hg");
    for (const auto& line : layout.lines) layout.lineWidths.push_back(measure.TextWidth(line));
    return layout;
}

// The lines put back together: a break at a blank took that blank, any
// other break took nothing.
std::string Rejoined(const std::string& text, const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && joined.size() < text.size() && text[joined.size()] == ' ') joined += ' ';
        joined += lines[i];
    }
    return joined;
}

bool StartsInsideUtf8Sequence(const std::string& line) {
    return !line.empty() && (static_cast<unsigned char>(line.front()) & 0xC0) == 0x80;
}

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

std::string Missing(const std::string& path) { return "Arquivo " + path + " não encontrado"; }

// The 140-character folder of a program unpacked deep in a temporary folder.
const std::string kDeepFolder =
    "/tmp/zudodi-desktop.Q3xT9a/pasta_de_demonstracao_01/pasta_de_demonstracao_02/"
    "pasta_de_demonstracao_03/pasta_de_demonstracao_04/pasta_de_aula";

TEST(MessageBox, ShowsTheWholeTextHoweverLong) {
    ASSERT_EQ(kDeepFolder.size(), 140u);
    const int screen = Screen->Width();
    const int preferred = screen * 5 / 8;
    const std::string wide = Repeat("/subpasta_de_videos_numero", 40) + "/Plotando.avi";
    const std::string unbroken = "/tmp/" + Repeat("ç", 400) + "/Plotando.avi";
    const std::string blanks =
        "/tmp/Vídeos de demonstração/Aulas do curso de modelagem e graduação/"
        "Módulo de plotagem e encaixe de moldes/Criando uma Calça.avi";
    const struct {
        const char* what;
        std::string text;
        bool pathBreaksAfterSlash;  // every line inside the path ends in '/'
        int width;                  // of the text area, 0: anything that fits the screen
    } cases[] = {
        {"a 140-character folder with no blank", Missing(kDeepFolder + "/Plotando.avi"), false, 0},
        {"a path wider than the whole screen", Missing(wide), true, 0},
        {"a folder name with no '/' wider than the screen", Missing(unbroken), false, 0},
        {"a path with blanks", Missing(blanks), false, preferred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BoxLayout box = LayOut(c.text);
        EXPECT_EQ(Rejoined(c.text, box.lines), c.text) << "text lost or changed";
        EXPECT_GT(box.lines.size(), 1u);
        for (size_t i = 0; i < box.lines.size(); ++i) {
            EXPECT_LE(box.lineWidths[i], box.text.Width()) << "line " << i << ": " << box.lines[i];
            EXPECT_FALSE(StartsInsideUtf8Sequence(box.lines[i])) << "line " << i;
            EXPECT_EQ(box.lines[i].find("…"), std::string::npos);
        }
        if (c.pathBreaksAfterSlash) {
            for (size_t i = 1; i + 1 < box.lines.size(); ++i)
                EXPECT_EQ(box.lines[i].back(), '/') << "line " << i << ": " << box.lines[i];
        }
        if (c.width) {
            EXPECT_EQ(box.text.Width(), c.width);
        }
        EXPECT_GE(box.text.Width(), preferred);
        EXPECT_LE(box.outerWidth, screen - 2 * 24) << "wider than the screen less its margin";
        EXPECT_EQ(box.text.Height(), box.lineHeight * static_cast<int>(box.lines.size()));
        EXPECT_GE(box.button.Top, box.text.Bottom);
        EXPECT_GE(box.client.Bottom, box.button.Bottom);
    }
}

// A path that fits the widened box is never broken.
TEST(MessageBox, PathThatFitsTheScreenStaysOnOneLine) {
    const std::string path = kDeepFolder + "/Plotando.avi";
    const BoxLayout box = LayOut(Missing(path));
    EXPECT_EQ(box.lines, (std::vector<std::string>{"Arquivo", path, "não encontrado"}));
    ASSERT_EQ(box.lineWidths.size(), 3u);
    EXPECT_LE(box.lineWidths[1], box.text.Width());
}

// Measured with the code before long texts were taken care of.
TEST(MessageBox, ShortTextKeepsItsLayout) {
    const BoxLayout box = LayOut(Missing("/opt/demo/Custos.avi"));
    ASSERT_EQ(box.lines.size(), 1u);
    EXPECT_EQ(box.lines[0], Missing("/opt/demo/Custos.avi"));
    EXPECT_EQ(box.client, TRect::Bounds(0, 0, 246, 74));
    EXPECT_EQ(box.text, TRect::Bounds(12, 12, 222, 13));
    EXPECT_EQ(box.button, TRect::Bounds(85, 39, 75, 23));
}

}  // namespace
