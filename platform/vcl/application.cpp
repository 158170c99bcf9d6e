#include "application.h"

#include <cctype>
#include <cstdio>

#include <unistd.h>

#include "backend.h"
#include "forms.h"
#include "resources.h"
#include "stdclasses.h"

namespace vcl {

// ---------------------------------------------------------------- TApplication

TApplication* Application = nullptr;

std::string DefaultTitle(const std::string& exePath) {
    std::string name = exePath.substr(exePath.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
    title_ = DefaultTitle(ExeName());
    backend::TWindowParams p;
    p.title = title_;
    p.frame = backend::TFrame::None;
    p.clientWidth = 1;
    p.clientHeight = 1;
    p.skipTaskbar = true;
    appWindow_ = backend::CreateWindow(nullptr, p);
    if (const TResource* icon = FindResource("1", rt::ICON))
        backend::SetIcon(appWindow_, icon->data, icon->size);
}

TApplication::~TApplication() {
    ComponentState |= csDestroying;
    // Forms go before the application's own window.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    if (appWindow_) backend::DestroyWindow(appWindow_);
    appWindow_ = nullptr;
}

void TApplication::Initialize() {}

void TApplication::FormDestroyed(TCustomForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    if (appWindow_) backend::SetTitle(appWindow_, title);
    if (mainForm_ && mainForm_->Native()) backend::SetTitle(mainForm_->Native(), title);
}

std::string TApplication::ExeName() const { return exeName_.empty() ? ExecutablePath() : exeName_; }

uintptr_t TApplication::Handle() const { return appWindow_ ? backend::Handle(appWindow_) : 0; }

void TApplication::MainFormCreated() {
    mainForm_->WindowState = wsNormal;
}

void TApplication::Run() {
    if (!mainForm_) return;
    if (ShowCmd == 3) mainForm_->WindowState = wsMaximized;
    else if (ShowCmd == 7) mainForm_->WindowState = wsMinimized;
    // The first frame is painted inside Show: a failure there (a picture
    // that does not decode) is reported like any other, and the frame it
    // cut short is painted again.
    try {
        mainForm_->Show();
    } catch (...) {
        HandleException(std::current_exception());
        if (mainForm_) mainForm_->InvalidateClient(mainForm_->ClientRect());
    }
    while (!terminated_) HandleMessage();
}

void TApplication::Terminate() {
    terminated_ = true;
    backend::Wake();
}

void TApplication::PaintAll() {
    if (!Screen) return;
    for (TCustomForm* f : Screen->Forms) f->PaintDirty();
}

void TApplication::HandleMessage() {
    try {
        if (!backend::DispatchEvent(false)) {
            PaintAll();
            if (!terminated_) backend::DispatchEvent(true);
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::ProcessMessages() {
    for (;;) {
        try {
            if (!backend::DispatchEvent(false)) break;
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    PaintAll();
}

void TApplication::HandleException(std::exception_ptr failure) {
    if (Screen)
        for (TCustomForm* f : Screen->Forms) f->ReleaseCapture();
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        // The silent abort: its raiser has said what there was to say.
    } catch (...) {
        // A failure while a failure is being reported is not reported again.
        if (handlingException_) return;
        handlingException_ = true;
        try {
            ReportUnhandled(std::current_exception());
        } catch (...) {
        }
        handlingException_ = false;
    }
}

// ---------------------------------------------------------------- start and end

namespace {

// What the desktop as a whole asks of the program.
class TPlatformEvents final : public backend::TDesktopEvents {
public:
    // The program consents to a quit request without asking the user.
    void QuitRequested() override {
        if (Application) Application->Terminate();
    }
    // Nothing more can be shown, so say so and end at once, without
    // unwinding through windows whose connection is gone.
    [[noreturn]] void DisplayLost() override {
        const std::string name = Application ? Application->Title() : std::string("the program");
        std::fprintf(stderr, "%s: the connection to the display was lost\n", name.c_str());
        std::fflush(stderr);
        _exit(1);
    }
};

TPlatformEvents g_platformEvents;

}  // namespace

void StartClassLibrary() {
    // fontconfig reads its configuration while the display opens: the
    // label measures its text while the first window is built.
    StartFontSystem();
    switch (backend::Start(&g_platformEvents)) {
        case backend::TStartResult::Started: break;
        // Nothing can be shown without a display; say so and end.
        case backend::TStartResult::NoDisplay: throw EOSError("Cannot open the display");
        case backend::TStartResult::WaylandOnly:
            throw EOSError(
                "Cannot open the display: this program needs an X server "
                "(XWayland on a Wayland desktop), and only a Wayland display was found");
    }
    RegisterControlClasses();
    RegisterStandardClasses();
    Screen = new TScreen(nullptr);
    Application = new TApplication(nullptr);
}

void StopClassLibrary() {
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
    backend::Stop();
}

}  // namespace vcl
