// The presentation window: the picture with its hotspots, the exit button,
// the e-mail label and the column of video buttons at the left.
#pragma once

#include <cstdint>
#include <string>

#include "buttons.h"
#include "extctrls.h"
#include "forms.h"
#include "stdctrls.h"

class TfMain : public vcl::TForm {
public:
    VCL_CLASSNAME(TfMain)
    using vcl::TForm::TForm;

    vcl::TImage* Image1 = nullptr;
    vcl::TSpeedButton* bSair = nullptr;
    vcl::TSpeedButton* SpeedButton1 = nullptr;
    vcl::TSpeedButton* SpeedButton2 = nullptr;
    vcl::TSpeedButton* SpeedButton3 = nullptr;
    vcl::TSpeedButton* SpeedButton4 = nullptr;
    vcl::TSpeedButton* SpeedButton5 = nullptr;
    vcl::TSpeedButton* SpeedButton6 = nullptr;
    vcl::TSpeedButton* SpeedButton7 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    // Top edge of the video button added last; 10 once the column has been
    // cleared, so that the first button lands at 48.
    int32_t LastButtonTop = 0;

    // Published: the definition binds them by name.
    void bSairClick(vcl::TObject* Sender);
    void SpeedButton1Click(vcl::TObject* Sender);
    void SpeedButton2Click(vcl::TObject* Sender);
    void SpeedButton3Click(vcl::TObject* Sender);
    void SpeedButton5Click(vcl::TObject* Sender);
    void SpeedButton4Click(vcl::TObject* Sender);
    void SpeedButton7Click(vcl::TObject* Sender);
    void Label1Click(vcl::TObject* Sender);
    void SpeedButton6Click(vcl::TObject* Sender);

    void ClearVideoButtons();
    void AddVideoButton(const std::string& title, const std::string& fileName);
    void VideoButtonClick(vcl::TObject* Sender);

    vcl::TNotifyEvent MethodAddress(const std::string& name) override;
    bool SetFieldAddress(const std::string& name, vcl::TComponent* c) override;
};

extern TfMain* fMain;

// The program folder: the folder of the running executable, derived afresh
// at every use.
std::string ProgramFolder();
