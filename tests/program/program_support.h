// What the program tests share: a freshly built presentation window per
// test, input delivered the way the message loop delivers it, and the shell
// and modal showings observed instead of reaching the desktop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Main.h"
#include "ResumoZodiziVov.h"
#include "buttons.h"
#include "crash.h"
#include "dialogs.h"
#include "extctrls.h"
#include "forms.h"
#include "module_input.h"
#include "shellapi.h"
#include "stdctrls.h"

namespace ptest {

inline constexpr const char* kTitle = "Zudodi CAD Textil Demo";
inline constexpr int kVideoTag = 2;

using testsupport::ClickAt;
using testsupport::ClickModule;
using testsupport::Deliver;
using testsupport::ModulePoint;
using testsupport::kCosting;
using testsupport::kGrading;
using testsupport::kNesting;
using testsupport::kPatternMaking;
using testsupport::kPlotting;

inline void DoubleClickAt(vcl::TCustomForm& form, int x, int y) {
    ClickAt(form, x, y, 1);
    ClickAt(form, x, y, 2);
}

inline uint32_t PixelAt(const vcl::TCustomForm& form, int x, int y) {
    vcl::TCanvas canvas(form.Surface());
    return canvas.GetPixel(x, y);
}

inline constexpr uint32_t kHighlight = 0xFFFFFF;  // 255,255,255
inline constexpr uint32_t kShadow = 0x808080;     // 128,128,128

// The crash reporter's box replaced by a list of what it would have shown.
class CrashDialogRecorder {
public:
    CrashDialogRecorder()
        : shown_(crash::SetDialog([this](const std::string& text) { texts.push_back(text); })) {}
    ~CrashDialogRecorder() { crash::SetDialog(std::move(shown_)); }
    std::vector<std::string> texts;

private:
    std::function<void(const std::string&)> shown_;  // the dialog it stands in for
};

// A fresh presentation window, shown, for every test. No shell request
// reaches the desktop, and a modal showing that a test did not expect is a
// failure (and is closed so the test goes on).
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::SetShellObserver([this](const shell::ShellRequest& r) { shellRequests.push_back(r); },
                                true);
        ExpectNoModalShowing();
        fMain = vcl::TForm::Create<TfMain>(vcl::Application);
        fMain->Show();
        vcl::Application->ProcessMessages();
    }

    void TearDown() override {
        delete fMain;
        fMain = nullptr;
        vcl::Application->OnModalBegin = nullptr;
        shell::SetShellObserver([](const shell::ShellRequest&) {}, true);
    }

    TfMain& Form() { return *fMain; }

    static void ExpectNoModalShowing() {
        vcl::Application->OnModalBegin = [](vcl::TCustomForm& form) {
            ADD_FAILURE() << "unexpected modal showing of " << form.ClassName() << " '"
                          << form.Caption() << "'";
            form.ModalResult = vcl::mrCancel;
        };
    }

    // The video buttons in fMain's component order.
    std::vector<vcl::TSpeedButton*> VideoButtons() const {
        std::vector<vcl::TSpeedButton*> buttons;
        for (int i = 0; i < fMain->ComponentCount(); ++i)
            if (auto* b = dynamic_cast<vcl::TSpeedButton*>(fMain->Components(i)); b && b->Tag == kVideoTag)
                buttons.push_back(b);
        return buttons;
    }

    std::vector<vcl::TComponent*> ComponentList() const {
        std::vector<vcl::TComponent*> list;
        for (int i = 0; i < fMain->ComponentCount(); ++i) list.push_back(fMain->Components(i));
        return list;
    }

    std::vector<shell::ShellRequest> shellRequests;
};

}  // namespace ptest
