#include "ModuleVideos.h"

// Captions and file names are separate texts: they differ in wording and
// case, two rows of pattern making share a file with other rows, and five
// names are the short 8.3 aliases under which the videos were first
// shipped. Every name is handed on exactly as it stands here.
namespace {

const TVideoRow kPatternMaking[] = {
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

const TVideoRow kGrading[] = {
    {"Graduação Automatica", "Graduando camiseta automaticamente.avi"},
    {"Graduação Manual Camiseta", "Graduando camiseta  ponto a ponto.avi"},  // two blanks
    {"Graduando Manual Calça", "Graduando molde manualmente.avi"},
};

const TVideoRow kNesting[] = {
    {"Exemplo 1 - Encaixe inteligente", "Encaixe Inteligente.avi"},
    {"Exemplo 2 - Encaixe inteligente", "Encaixeinteligente19.avi"},
    {"Exemplo 3 - Encaixe inteligente", "ENCAIX~1.avi"},
    {"Otimizando o Encaixe Inteligente", "MELHOR~1.avi"},
    {"Encaixando manualmente", "Encaixe manual.avi"},
};

const TVideoRow kPlotting[] = {
    {"Plotando", "Plotando.avi"},
};

const TVideoRow kCosting[] = {
    {"Custos", "Custos.avi"},
};

}  // namespace

const std::span<const TVideoRow> PatternMakingVideos{kPatternMaking};
const std::span<const TVideoRow> GradingVideos{kGrading};
const std::span<const TVideoRow> NestingVideos{kNesting};
const std::span<const TVideoRow> PlottingVideos{kPlotting};
const std::span<const TVideoRow> CostingVideos{kCosting};
