#include "stdctrls.h"

#include "encodings.h"
#include "forms.h"

namespace vcl {

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    width_ = 65;
    height_ = 17;
}

const TPropertyTable& TLabel::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TGraphicControl::ClassProperties());
        t.Bool<TLabel>("AutoSize", [](TLabel& l, bool v) { l.SetAutoSize(v); });
        t.Bool<TLabel>("Transparent", [](TLabel& l, bool v) { l.Transparent = v; });
        t.Bool<TLabel>("WordWrap", [](TLabel& l, bool v) { l.WordWrap = v; });
        t.Enum<TLabel, TAlignment>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                                   [](TLabel& l, TAlignment a) { l.Alignment = a; });
        return t;
    }();
    return table;
}

void TLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustBounds();
}

void TLabel::SetCaption(const std::string& text) {
    TGraphicControl::SetCaption(text);
    AdjustBounds();
}

void TLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

namespace {

// Bytes of `word` that the first line of it takes when it is wider than
// `width`: as many whole characters as fit (at least one), cut back to just
// after its last '/' when there is one, so a path breaks between folders.
size_t WordBreak(TCanvas& canvas, const std::string& word, int width) {
    std::vector<size_t> ends;  // the end of each character
    for (size_t i = 1; i <= word.size(); ++i)
        if (i == word.size() || !IsUtf8Continuation(word[i])) ends.push_back(i);
    size_t low = 0, high = ends.size() - 1;  // ends[low] fits, or it is the first
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (canvas.TextWidth(word.substr(0, ends[mid])) <= width) low = mid;
        else high = mid - 1;
    }
    const size_t fits = ends[low];
    const size_t slash = word.rfind('/', fits - 1);
    return slash != std::string::npos && slash > 0 && slash + 1 < fits ? slash + 1 : fits;
}

}  // namespace

// Lines break at blanks; a word wider than the whole line (a long path)
// breaks inside itself, so that no part of the text is ever cut off.
std::vector<std::string> TLabel::Lines(TCanvas& canvas, int width) const {
    std::vector<std::string> lines;
    if (!WordWrap) {
        lines.push_back(caption_);
        return lines;
    }
    std::string line;
    size_t i = 0;
    while (i < caption_.size()) {
        size_t end = caption_.find(' ', i);
        if (end == std::string::npos) end = caption_.size();
        std::string word = caption_.substr(i, end - i);
        // Only a line that is one word can be too wide: a longer one has
        // just been measured to fit.
        bool oneWord = true;
        if (line.empty()) {
            line = word;
        } else if (const std::string candidate = line + " " + word; canvas.TextWidth(candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
            oneWord = false;
        }
        while (oneWord && !line.empty() && canvas.TextWidth(line) > width) {  // too wide
            const size_t cut = WordBreak(canvas, line, width);
            if (cut >= line.size()) break;
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        }
        i = end + 1;
    }
    lines.push_back(line);
    return lines;
}

// Keeps the left and top edges and takes the size of the text in the
// label's font: one line, or the wrapped lines within the current width.
void TLabel::AdjustBounds() {
    if (!autoSize_ || (ComponentState & csLoading)) return;
    if (const TCustomForm* form = ParentForm(); form && form->SizesToContentWhenShown()) return;
    TCanvas measure{TSurface{}};
    measure.Font.Assign(font_);
    const auto lines = Lines(measure, width_);
    int w = 0;
    for (auto& l : lines) w = std::max(w, measure.TextWidth(l));
    const int h = measure.TextHeight("Hg") * static_cast<int>(lines.size());
    SetBounds(left_, top_, WordWrap ? width_ : w, h);
}

void TLabel::Paint(TCanvas& canvas) {
    if (!Transparent) canvas.FillRect(ClientRect(), color_);
    canvas.Font.Assign(font_);
    if (!enabled_) canvas.Font.SetColor(clGrayText);
    const int lineHeight = canvas.TextHeight("Hg");
    int y = 0;
    for (auto& line : Lines(canvas, width_)) {
        int x = 0;
        if (Alignment == taCenter) x = (width_ - canvas.TextWidth(line)) / 2;
        else if (Alignment == taRightJustify) x = width_ - canvas.TextWidth(line);
        canvas.TextOut(x, y, line);
        y += lineHeight;
    }
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    width_ = 75;
    height_ = 25;
    TabStop = true;
    // It takes no double clicks: a double click's second press is a press.
    ControlStyle = csCaptureMouse | csClickEvents | csOpaque;
}

const TPropertyTable& TButton::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TWinControl::ClassProperties());
        t.Bool<TButton>("Default", [](TButton& b, bool v) { b.Default = v; });
        t.Bool<TButton>("Cancel", [](TButton& b, bool v) { b.Cancel = v; });
        t.Int<TButton>("ModalResult", [](TButton& b, int v) { b.ModalResult = v; });
        return t;
    }();
    return table;
}

void TButton::Click() {
    if (ModalResult != 0)
        if (TCustomForm* form = ParentForm()) form->ModalResult = ModalResult;
    TWinControl::Click();
}

void TButton::Paint(TCanvas& canvas) {
    const bool focused = Focused();
    DrawButtonFace(canvas, ClientRect(), Pressed() ? TButtonLook::Pushed : TButtonLook::Raised,
                   Default || focused);
    canvas.Font.Assign(font_);
    const int shift = Pressed() ? 1 : 0;
    const int tw = canvas.TextWidth(caption_), th = canvas.TextHeight(caption_);
    const int x = (width_ - tw) / 2 + shift, y = (height_ - th) / 2 + shift;
    canvas.TextOut(x, y, caption_);
    if (focused) canvas.DrawFocusRect(ClientRect().Inflate(-4));
}

// The click is the last thing done here: its handler may destroy the button.
void TButton::KeyDown(int key, TShiftState) {
    if (key == vk::Return || key == vk::Space) Click();
}

}  // namespace vcl
