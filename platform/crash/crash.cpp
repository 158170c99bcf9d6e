/*
 * Turns failures that nothing else caught into a line on stderr, along two paths. C++ exceptions,
 * arriving through the runtime library's reporter hook or std::terminate, go to Report, which
 * counts them, formats them with Describe and hands the text to a dialog if one is set. Fatal
 * signals bypass all of that and write a fixed text straight to the descriptor. The hook returns
 * to its caller, while std::terminate and signals end the process with status 3.
 */
#include "crash.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "sysutils.h"

namespace crash {

namespace {

std::function<void(const std::string&)> g_dialog;
int g_reports = 0;

// Exit status of a process that a failure ended.
constexpr int kFailureStatus = 3;

void OnFatalSignal(int sig) {
    // Only async-signal-safe calls here.
    const char* what = sig == SIGSEGV || sig == SIGBUS ? "Access violation"
                       : sig == SIGFPE                ? "Arithmetic fault"
                       : sig == SIGILL                ? "Illegal instruction"
                                                      : "Abnormal termination";
    const char prefix[] = "Fatal failure: ";
    // The array holds 16 bytes with its terminating zero, so 15 are written.
    ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = write(STDERR_FILENO, what, strlen(what));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    // Skips exit handlers and stdio flushing, which could touch state the fault left half changed.
    _exit(kFailureStatus);
}

// The runtime library's place for what nothing else handles.
class TReporter final : public vcl::TFailureReporter {
public:
    void Report(std::exception_ptr failure) override { crash::Report(failure); }
};

TReporter g_reporter;

void OnTerminate() {
    if (std::exception_ptr failure = std::current_exception()) {
        Report(failure);
    } else {
        std::fputs("Fatal failure: terminate called\n", stderr);
    }
    std::_Exit(kFailureStatus);
}

}  // namespace

// Rethrows so that the catch clauses sort the failure by type. The pointer must not be null, which
// OnTerminate checks beforehand. bad_alloc has to precede its base std::exception, or that clause
// would never be reached.
std::string Describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const vcl::Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message;
    } catch (const std::bad_alloc&) {
        return "EOutOfMemory: Out of memory";
    } catch (const std::exception& e) {
        return std::string("Exception: ") + e.what();
    } catch (...) {
        return "Exception: unknown failure";
    }
}

void Report(std::exception_ptr failure) {
    ++g_reports;
    const std::string text = Describe(failure);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (g_dialog) {
        try {
            g_dialog(text);
        } catch (...) {
            // The report has been written; a dialog that fails adds nothing.
        }
    }
}

std::function<void(const std::string&)> SetDialog(std::function<void(const std::string&)> dialog) {
    return std::exchange(g_dialog, std::move(dialog));
}

int ReportCount() { return g_reports; }

void Install() {
    vcl::SetFailureReporter(&g_reporter);
    std::set_terminate(OnTerminate);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handlers report faults with more to say.
    return;
#endif
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    // The default action is restored on entry, so a repeat of the same signal ends the process
    // instead of running the handler again.
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
}

}  // namespace crash
