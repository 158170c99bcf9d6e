// The application object: the program's hidden window, its title, the
// main form, the message loop and the handler of the failures that escape
// it; and the class library's own start and end.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "backend.h"
#include "classes.h"

namespace vcl {

class TCustomForm;

class TApplication : public TComponent {
public:
    VCL_CLASSNAME(TApplication)
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    void Initialize();
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    std::string ExeName() const;
    // Test seam: the executable's path as the program sees it, so tests
    // choose the program folder.
    void SetExeName(const std::string& path) { exeName_ = path; }

    // Makes a form of class T, stores it in `var` before building it, and
    // builds it with the application as owner. The first form made becomes
    // the main form. When building fails `var` is emptied and the failure
    // goes on.
    template <class T>
    void CreateForm(T*& var) {
        var = new T(this);
        // The main window is shown by Run right after it is made: its
        // window goes to the screen while the font system is still
        // starting, and its text is measured once that is done.
        if (!mainForm_) var->SizeToContentWhenShown();
        try {
            var->InitInheritedComponent();
        } catch (...) {
            delete var;
            var = nullptr;
            throw;
        }
        if (!mainForm_) {
            mainForm_ = var;
            MainFormCreated();
        }
    }
    TCustomForm* MainForm() const { return mainForm_; }
    // A destroyed main form leaves no dangling main window behind.
    void FormDestroyed(TCustomForm* form);

    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles one message, waiting for it when none is pending (painting
    // what needs it first); failures go to HandleException.
    void HandleMessage();
    // Handles every pending message without waiting.
    void ProcessMessages();
    void HandleException(std::exception_ptr failure);

    // The launch's show command (SW_SHOWMAXIMIZED 3, SW_SHOWMINNOACTIVE 7;
    // anything else is normal). This desktop gives none; tests set it.
    int ShowCmd = 1;

    // The hidden window that stands for the program (group leader, title,
    // icon); owner of shell requests.
    uintptr_t Handle() const;
    // That window itself: the group leader of every form's window.
    backend::TNativeWindow* NativeWindow() const { return appWindow_; }

    // Test seam: runs whenever a modal showing has begun (the form is
    // visible); a test closes the form from here.
    std::function<void(TCustomForm&)> OnModalBegin;

private:
    void MainFormCreated();
    void PaintAll();

    std::string title_;
    std::string exeName_;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool handlingException_ = false;
    backend::TNativeWindow* appWindow_ = nullptr;
};

// The application's title until the program sets one: the executable's
// name without its folder, cut before its first dot, every character after
// the first in lower case.
std::string DefaultTitle(const std::string& exePath);

extern TApplication* Application;

// The class library's own start, once the runtime library and the crash
// reporter are up: the display, the classes a form definition may name,
// then the screen and the application objects. Stopping takes them down
// again in reverse.
void StartClassLibrary();
void StopClassLibrary();

}  // namespace vcl
