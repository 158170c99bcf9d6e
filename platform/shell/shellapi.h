// The desktop shell: opening a document or a link with the program that the
// desktop associates with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace shell {

using HWND = uintptr_t;   // a native window handle (an X11 window id here)
using HINSTANCE = intptr_t;

constexpr int SW_SHOWNORMAL = 1;

// What ShellExecuteA returns when no opener could be started (xdg-open is
// not on PATH).
constexpr HINSTANCE SE_ERR_NOASSOC = 31;

// Opens `file` with `verb` ("Open"). A file argument in double quotes is the
// file itself; a bare "www." host is taken as a web address; anything else is
// handed on as it is. The target is resolved like FileExists resolves names,
// then handed to xdg-open as one argument (never through a shell), run in
// `directory`, detached: the call does not wait for the program it starts
// and leaves no zombie. `parameters` is accepted and, as xdg-open takes
// none, not passed on. Returns a value > 32 when the opener was started,
// <= 32 otherwise (SE_ERR_* style); callers may ignore it.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file,
                        const char* parameters, const char* directory, int show);

// What one call received, for tests.
struct ShellRequest {
    HWND owner;
    std::string verb, file, parameters, directory;
    int show;
};

// Test seam: when set, every call is reported here. When `replace` is true the
// opener is not started and the call returns 42.
void SetShellObserver(std::function<void(const ShellRequest&)> observer, bool replace);

// The argument that would be handed to xdg-open for `file` (quotes removed,
// web scheme added, names resolved). Exposed for tests.
std::string ShellTarget(const std::string& file, const std::string& directory);

}  // namespace shell
