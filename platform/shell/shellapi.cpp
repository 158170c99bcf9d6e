// ShellExecuteA over xdg-open. The program's tables hand us what Windows'
// shell took: quoted file names, bare "www." hosts, mailto: links. Here they
// become the single argument xdg-open takes. Names, folders and links come
// from the tables and from a folder the user may name anything, so they are
// only ever passed as one argv element, never through a shell.
#include "shellapi.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "detached_launch.h"
#include "vcl/sysutils.h"

namespace shell {

namespace {

constexpr HINSTANCE kStarted = 42;

struct ObserverSlot {
    std::mutex mutex;
    std::function<void(const ShellRequest&)> observer;
    bool replace = false;
};

ObserverSlot& Observer() {
    static ObserverSlot slot;
    return slot;
}

// Reports the call; true when the observer stands in for the opener.
bool NotifyObserver(const ShellRequest& request) {
    std::function<void(const ShellRequest&)> observer;
    bool replace;
    {
        std::lock_guard lock(Observer().mutex);
        observer = Observer().observer;
        replace = Observer().replace;
    }
    if (observer) observer(request);  // outside the lock: it may call us again
    return replace;
}

std::string OrEmpty(const char* text) { return text ? text : ""; }

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsQuoted(const std::string& file) {
    return file.size() >= 2 && file.front() == '"' && file.back() == '"';
}

// "www.example.com", any case: Windows' shell takes it for a web address.
bool IsBareWebHost(const std::string& file) {
    if (file.size() <= 4 || file[3] != '.') return false;
    for (int i = 0; i < 3; ++i)
        if (file[i] != 'w' && file[i] != 'W') return false;
    return true;
}

// scheme ":" with scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
// Windows names cannot hold ':', so a table entry that looks like this is a
// link and never a file.
bool HasUriScheme(const std::string& file) {
    const auto colon = file.find(':');
    if (colon == std::string::npos || colon == 0 || !IsAsciiAlpha(file[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = file[i];
        if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.front() == '/') return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The real file a table's name stands for, or the name as it was when
// nothing matches (xdg-open then fails on it, as Windows' shell would).
std::string ResolveTargetPath(const std::string& name, const std::string& directory) {
    if (name.empty()) return "";
    const std::string path = JoinPath(directory, name);
    std::string resolved = vcl::ResolveFileName(path);
    if (resolved.empty()) resolved = path;
    // xdg-open reads a leading '-' as an option.
    return resolved.front() == '-' ? "./" + resolved : resolved;
}

bool IsFolder(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the opener runs: `directory` when it names a folder, else where we are.
std::string WorkingFolder(const std::string& directory) {
    if (directory.empty()) return "";
    const std::string resolved = vcl::ResolveFileName(directory);
    if (!resolved.empty() && IsFolder(resolved)) return resolved;
    return IsFolder(directory) ? directory : "";
}

HINSTANCE StartOpener(const std::string& target, const std::string& directory) {
    const std::string opener = detail::FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    switch (detail::LaunchDetached(opener, {"xdg-open", target}, WorkingFolder(directory))) {
        case detail::LaunchResult::Started: return kStarted;
        case detail::LaunchResult::NotFound: return SE_ERR_NOASSOC;
        case detail::LaunchResult::Failed: break;
    }
    return 0;
}

}  // namespace

std::string ShellTarget(const std::string& file, const std::string& directory) {
    if (IsQuoted(file)) return ResolveTargetPath(file.substr(1, file.size() - 2), directory);
    if (IsBareWebHost(file)) return "http://" + file;
    if (HasUriScheme(file)) return file;
    return ResolveTargetPath(file, directory);
}

// `verb` is taken as "Open" whatever it says: the program asks for nothing
// else, and xdg-open knows nothing else.
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file,
                        const char* parameters, const char* directory, int show) {
    const ShellRequest request{owner,        OrEmpty(verb),      OrEmpty(file),
                               OrEmpty(parameters), OrEmpty(directory), show};
    if (NotifyObserver(request)) return kStarted;
    const std::string target = ShellTarget(request.file, request.directory);
    if (target.empty()) return 0;  // nothing to open
    return StartOpener(target, request.directory);
}

// A null observer with `replace` true still keeps every opener from starting.
void SetShellObserver(std::function<void(const ShellRequest&)> observer, bool replace) {
    std::lock_guard lock(Observer().mutex);
    Observer().observer = std::move(observer);
    Observer().replace = replace;
}

}  // namespace shell
