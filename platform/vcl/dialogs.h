// The simple message box.
#pragma once

#include <string>

#include "forms.h"

namespace vcl {

// Shows `text` in a modal box captioned with the application title, with
// one "OK" button, no icon, sized to the text and centred on the screen.
// Returns when the box is closed, however that happens.
void ShowMessage(const std::string& text);

// The box itself, made of the platform's own controls (no definition).
class TMessageForm : public TForm {
public:
    VCL_CLASSNAME(TMessageForm)
    TMessageForm(TComponent* owner, const std::string& caption, const std::string& text);
    class TLabel* Message = nullptr;
    class TButton* OkButton = nullptr;

protected:
    bool DialogKey(int key, TShiftState shift) override;
};

}  // namespace vcl
