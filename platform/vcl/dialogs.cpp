#include "dialogs.h"

#include <algorithm>
#include <memory>

#include "backend.h"
#include "stdctrls.h"

namespace vcl {

namespace {
// The box's layout in pixels at 96 dpi.
constexpr int kMargin = 12, kGap = 14, kButtonWidth = 75, kButtonHeight = 23, kMinTextWidth = 100;
// What the box leaves free of the screen on either side at its widest.
constexpr int kScreenMargin = 24;

// The width of the widest blank-separated word of `text` in the label's font.
int WidestWord(const TLabel& label, const std::string& text) {
    TCanvas measure{TSurface{}};
    measure.Font.Assign(label.Font());
    int widest = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        widest = std::max(widest, measure.TextWidth(text.substr(start, end - start)));
        start = end + 1;
    }
    return widest;
}
}

TMessageForm::TMessageForm(TComponent* owner, const std::string& caption, const std::string& text)
    : TForm(owner) {
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetCaption(caption);
    // A long text wraps at about five eighths of the screen, as the
    // desktop's own message boxes do. A word wider than that (a path) widens
    // the box up to the screen's width less a margin, and what is wider
    // still breaks inside the word. Every line is shown: the box grows
    // downwards for as many as it takes; one taller than the screen keeps
    // its top edge on the screen (the centring clamps there) and is closed
    // by Enter or Escape as well as by its button.
    const int preferredWidth = std::max(kMinTextWidth, Screen->Width() * 5 / 8);
    const int frameWidth = Width() - ClientWidth();
    const int widestText =
        std::max(preferredWidth, Screen->Width() - 2 * kScreenMargin - frameWidth - 2 * kMargin);
    Message = new TLabel(this);
    Message->SetParent(this);
    Message->Transparent = true;
    Message->SetBounds(kMargin, kMargin, preferredWidth, 13);
    Message->SetCaption(text);
    if (Message->Width() > preferredWidth) {
        Message->SetAutoSize(false);
        Message->WordWrap = true;
        Message->SetWidth(std::clamp(WidestWord(*Message, text), preferredWidth, widestText));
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
