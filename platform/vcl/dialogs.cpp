#include "dialogs.h"

#include <memory>

#include "backend.h"
#include "stdctrls.h"

namespace vcl {

namespace {
// The box's layout in pixels at 96 dpi.
constexpr int kMargin = 12, kGap = 14, kButtonWidth = 75, kButtonHeight = 23, kMinTextWidth = 100;
}

TMessageForm::TMessageForm(TComponent* owner, const std::string& caption, const std::string& text)
    : TForm(owner) {
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetCaption(caption);
    // A long text wraps at about five eighths of the screen, as the
    // desktop's own message boxes do.
    const int maxTextWidth = std::max(kMinTextWidth, Screen->Width() * 5 / 8);
    Message = new TLabel(this);
    Message->SetParent(this);
    Message->Transparent = true;
    Message->SetBounds(kMargin, kMargin, maxTextWidth, 13);
    Message->SetCaption(text);
    if (Message->Width() > maxTextWidth) {
        Message->SetAutoSize(false);
        Message->WordWrap = true;
        Message->SetWidth(maxTextWidth);
        Message->SetAutoSize(true);
    }
    const int textWidth = std::max(Message->Width(), kMinTextWidth);
    const int clientWidth = textWidth + 2 * kMargin;
    OkButton = new TButton(this);
    OkButton->SetParent(this);
    OkButton->SetCaption("OK");
    OkButton->Default = true;
    OkButton->Cancel = true;
    OkButton->ModalResult = mrOk;
    const int buttonTop = kMargin + Message->Height() + kGap;
    OkButton->SetBounds((clientWidth - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
    SetClientSize(clientWidth, buttonTop + kButtonHeight + kMargin);
    SetActiveControl(OkButton);
}

bool TMessageForm::DialogKey(int key, TShiftState) {
    if (key == vk::Return || key == vk::Escape) {
        ModalResult = mrOk;
        return true;
    }
    return false;
}

void ShowMessage(const std::string& text) {
    std::unique_ptr<TMessageForm> box(new TMessageForm(Application, Application->Title(), text));
    box->ShowModal();
}

}  // namespace vcl
