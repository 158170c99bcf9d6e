#include "Main.h"

#include "ModuleVideos.h"
#include "ResumoZodiziVov.h"
#include "dialogs.h"
#include "shellapi.h"
#include "sysutils.h"

using namespace vcl;

TfMain* fMain = nullptr;

namespace {

// Where the maker is reached: a bare host that the shell takes as a web
// address, and the customer-service address that Label1 shows.
constexpr const char* kWebSite = "www.zudodi.com.br";
constexpr const char* kMailTarget = "mailto:sac@zudodi.com.br";

// Tag of the buttons that the video column is made of; the window's own
// buttons keep tag 0.
constexpr int kVideoButtonTag = 2;

void OpenWithShell(const std::string& target) {
    const std::string workingFolder = ProgramFolder();
    const std::string parameters = ProgramFolder();
    shell::ShellExecuteA(Application->Handle(), "Open", target.c_str(), parameters.c_str(),
                         workingFolder.c_str(), shell::SW_SHOWNORMAL);
}

void ListVideos(TfMain& form, std::span<const TVideoRow> rows) {
    form.ClearVideoButtons();
    for (const TVideoRow& row : rows) form.AddVideoButton(row.Caption, row.FileName);
}

}  // namespace

std::string ProgramFolder() { return ExtractFileDir(Application->ExeName()); }

TNotifyEvent TfMain::MethodAddress(const std::string& name) {
    static const TMethodTable<TfMain> methods{{
        {"bSairClick", &TfMain::bSairClick},
        {"SpeedButton1Click", &TfMain::SpeedButton1Click},
        {"SpeedButton2Click", &TfMain::SpeedButton2Click},
        {"SpeedButton3Click", &TfMain::SpeedButton3Click},
        {"SpeedButton5Click", &TfMain::SpeedButton5Click},
        {"SpeedButton4Click", &TfMain::SpeedButton4Click},
        {"SpeedButton7Click", &TfMain::SpeedButton7Click},
        {"Label1Click", &TfMain::Label1Click},
        {"SpeedButton6Click", &TfMain::SpeedButton6Click},
    }};
    return methods.Find(this, name);
}

bool TfMain::SetFieldAddress(const std::string& name, TComponent* c) {
    static const TFieldTable<TfMain> fields = [] {
        TFieldTable<TfMain> t;
        t.Add("Image1", &TfMain::Image1);
        t.Add("bSair", &TfMain::bSair);
        t.Add("SpeedButton1", &TfMain::SpeedButton1);
        t.Add("SpeedButton2", &TfMain::SpeedButton2);
        t.Add("SpeedButton3", &TfMain::SpeedButton3);
        t.Add("SpeedButton4", &TfMain::SpeedButton4);
        t.Add("SpeedButton5", &TfMain::SpeedButton5);
        t.Add("SpeedButton6", &TfMain::SpeedButton6);
        t.Add("SpeedButton7", &TfMain::SpeedButton7);
        t.Add("Label1", &TfMain::Label1);
        return t;
    }();
    return fields.Set(*this, name, c);
}

void TfMain::bSairClick(TObject*) { Close(); }

void TfMain::SpeedButton1Click(TObject*) { ListVideos(*this, PatternMakingVideos); }
void TfMain::SpeedButton2Click(TObject*) { ListVideos(*this, GradingVideos); }
void TfMain::SpeedButton3Click(TObject*) { ListVideos(*this, NestingVideos); }
void TfMain::SpeedButton4Click(TObject*) { ListVideos(*this, PlottingVideos); }
void TfMain::SpeedButton5Click(TObject*) { ListVideos(*this, CostingVideos); }

void TfMain::SpeedButton7Click(TObject*) { OpenWithShell(kWebSite); }
void TfMain::Label1Click(TObject*) { OpenWithShell(kMailTarget); }

void TfMain::SpeedButton6Click(TObject*) {
    fResumoZodiziVov = TForm::Create<TfResumoZodiziVov>(this);
    fResumoZodiziVov->ShowModal();
    delete fResumoZodiziVov;
    fResumoZodiziVov = nullptr;
}

// Each removal restarts the scan at the first component, since destroying
// one moves every component behind it a place forward.
void TfMain::ClearVideoButtons() {
    for (int i = 0; i <= ComponentCount() - 1; ++i) {
        auto* button = dynamic_cast<TSpeedButton*>(Components(i));
        if (button && button->Tag == kVideoButtonTag) {
            delete button;
            i = -1;
        }
    }
    LastButtonTop = 10;
}

// The font is changed before the button gets its parent, so it keeps its
// own bold 12-pixel font instead of following the window's.
void TfMain::AddVideoButton(const std::string& title, const std::string& fileName) {
    auto* button = new TSpeedButton(this);
    button->Tag = kVideoButtonTag;
    button->SetCaption(title);
    button->ShowHint = false;
    button->Font().SetHeight(12);
    button->Hint = fileName;
    button->Font().SetStyle(fsBold);
    button->SetHeight(33);
    button->SetTop(LastButtonTop + 5 + button->Height());
    button->SetParent(fMain);
    button->SetWidth(200);
    button->SetLeft(5);
    button->OnClick = [this](TObject* sender) { VideoButtonClick(sender); };
    button->Cursor = crHandPoint;
    LastButtonTop = button->Top();
}

void TfMain::VideoButtonClick(TObject* Sender) {
    const std::string folder = ProgramFolder();
    const std::string& name = static_cast<TControl*>(Sender)->Hint;
    // Without a program folder (the executable's path could not be found)
    // the name is reported as it stands, and nothing is looked for in "/"
    // or wherever the program happens to run.
    const std::string path = folder.empty() ? name : folder + PathDelim + name;
    if (folder.empty() || !FileExists(path)) {
        ShowMessage("Arquivo " + path + " não encontrado");
        Abort();
    }
    OpenWithShell("\"" + path + "\"");
}
