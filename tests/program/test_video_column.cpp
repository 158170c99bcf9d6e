// The column of video buttons that a module click lays out at the left.
#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

struct Row {
    const char* caption;
    const char* file;
};

// The texts as the buttons must carry them, byte for byte. Written out here
// once, apart from the program's tables, so that a changed letter in those
// tables fails a test; every other test takes the program's own.
const std::vector<Row> kPatternMakingRows = {
    {"Criando Camiseta", "Criando uma camiseta.avi"},
    {"Criando Calça", "Criando uma Calça.avi"},
    {"Adicionando piques e bainha", "Adicionando Pique e Bainha.avi"},
    {"Criando Costa baseado na frente", "Criando Costa Baseado na frente.avi"},
    {"Digitalizando um Molde", "DigitalizacaoAutomatica.avi"},
    {"Recortando um Molde", "Recordando Molde.avi"},
    {"Medindo Moldes", "MEDIND~1.avi"},
    {"Inserindo Texto", "INSERI~1.avi"},
    {"Adicionando Pique e Bainha", "Adicionando Pique e Bainha.avi"},
    {"Inserindo um fio", "INSERI~1.avi"},
    {"Fazendo varios recortes", "FAZEND~1.avi"},
};
const std::vector<Row> kGradingRows = {
    {"Graduação Automatica", "Graduando camiseta automaticamente.avi"},
    {"Graduação Manual Camiseta", "Graduando camiseta  ponto a ponto.avi"},
    {"Graduando Manual Calça", "Graduando molde manualmente.avi"},
};
const std::vector<Row> kNestingRows = {
    {"Exemplo 1 - Encaixe inteligente", "Encaixe Inteligente.avi"},
    {"Exemplo 2 - Encaixe inteligente", "Encaixeinteligente19.avi"},
    {"Exemplo 3 - Encaixe inteligente", "ENCAIX~1.avi"},
    {"Otimizando o Encaixe Inteligente", "MELHOR~1.avi"},
    {"Encaixando manualmente", "Encaixe manual.avi"},
};
const std::vector<Row> kPlottingRows = {{"Plotando", "Plotando.avi"}};
const std::vector<Row> kCostingRows = {{"Custos", "Custos.avi"}};

struct Module {
    const ModulePoint& at;
    const std::vector<Row>& rows;
};
const Module kModules[] = {
    {kPatternMaking, kPatternMakingRows}, {kGrading, kGradingRows}, {kNesting, kNestingRows},
    {kPlotting, kPlottingRows},           {kCosting, kCostingRows},
};

class VideoColumn : public MainWindowTest {
protected:
    void ExpectColumn(const std::vector<Row>& rows) {
        const auto buttons = VideoButtons();
        ASSERT_EQ(buttons.size(), rows.size());
        ASSERT_EQ(Form().ComponentCount(), 10 + static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            TSpeedButton& b = *buttons[i];
            EXPECT_EQ(Form().Components(10 + static_cast<int>(i)), &b) << "out of row order";
            EXPECT_EQ(Form().Controls(10 + static_cast<int>(i)), &b) << "out of paint order";
            EXPECT_STREQ(b.ClassName(), "TSpeedButton");
            EXPECT_EQ(b.Caption(), rows[i].caption);
            EXPECT_EQ(b.Hint, rows[i].file);
            EXPECT_EQ(b.Owner(), &Form());
            EXPECT_EQ(b.Parent(), &Form());
            EXPECT_EQ(b.BoundsRect(), TRect::Bounds(5, 48 + 38 * static_cast<int>(i), 200, 33));
            EXPECT_FALSE(b.Flat());
            EXPECT_FALSE(b.ShowHint);
            EXPECT_FALSE(b.ParentFont());
            EXPECT_EQ(b.Font().Height(), 12);
            EXPECT_EQ(b.Font().Style(), static_cast<TFontStyles>(fsBold));
            EXPECT_EQ(b.Cursor, crHandPoint);
            EXPECT_TRUE(b.Visible() && b.Enabled());
        }
    }
};

TEST_F(VideoColumn, EachModuleLaysOutItsRows) {
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.at.module);
        ClickModule(Form(), m.at);
        ExpectColumn(m.rows);
        EXPECT_EQ(Form().LastButtonTop, m.at.lastTop);
    }
}

TEST_F(VideoColumn, NewColumnReplacesTheOldOneWhateverItsLength) {
    ClickModule(Form(), kPatternMaking);
    ClickModule(Form(), kPlotting);
    ExpectColumn(kPlottingRows);
    ClickModule(Form(), kNesting);
    ClickModule(Form(), kNesting);  // the same module again: no doubles
    ExpectColumn(kNestingRows);
    EXPECT_EQ(Form().LastButtonTop, 200);
}

TEST_F(VideoColumn, OnlyTaggedSpeedButtonsAreCleared) {
    // A picture with the video tag and a speed button of a derived class:
    // the clear is by class and tag, not by exact class.
    struct TDerivedButton : TSpeedButton {
        using TSpeedButton::TSpeedButton;
    };
    auto* taggedImage = new TImage(&Form());
    taggedImage->Tag = kVideoTag;
    taggedImage->SetParent(&Form());
    taggedImage->SetBounds(5, 550, 20, 20);
    auto* derived = new TDerivedButton(&Form());
    derived->Tag = kVideoTag;
    derived->SetParent(&Form());
    derived->SetBounds(250, 550, 20, 20);
    const auto before = ComponentList();

    ClickModule(Form(), kCosting);
    ASSERT_EQ(Form().ComponentCount(), 12);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Form().Components(i), before[i]);
    EXPECT_EQ(Form().Components(10), taggedImage);
    EXPECT_EQ(VideoButtons().size(), 1u);
    EXPECT_EQ(VideoButtons()[0]->Caption(), "Custos");
    EXPECT_EQ(Form().ControlCount(), 12) << "the derived button is still painted";
}

TEST_F(VideoColumn, AClearedColumnLeavesTheHoverAndPaintingSound) {
    // The pointer rests on a video button while another module's click
    // destroys it: the routing must forget it.
    ClickModule(Form(), kGrading);
    Form().HandleMouseMove(100, 60, 0);
    ASSERT_EQ(Form().Hovered(), VideoButtons()[0]);
    Form().ClearVideoButtons();
    EXPECT_EQ(Form().Hovered(), nullptr);
    Application->ProcessMessages();
    Form().HandleMouseMove(101, 61, 0);
    EXPECT_EQ(Form().Hovered(), Form().Image1);
    EXPECT_EQ(Form().LastButtonTop, 10);
}

}  // namespace
