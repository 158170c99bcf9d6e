// The summary window: two pages, each one centred picture. Everything it
// does is its controls' own; it has no code of its own.
#pragma once

#include "comctrls.h"
#include "extctrls.h"
#include "forms.h"

class TfResumoZodiziVov : public vcl::TForm {
public:
    VCL_CLASSNAME(TfResumoZodiziVov)
    using vcl::TForm::TForm;

    vcl::TPageControl* PageControl1 = nullptr;
    vcl::TTabSheet* TabSheet1 = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TTabSheet* TabSheet2 = nullptr;
    vcl::TImage* Image2 = nullptr;

    bool SetFieldAddress(const std::string& name, vcl::TComponent* c) override;
};

extern TfResumoZodiziVov* fResumoZodiziVov;
