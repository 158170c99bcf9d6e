// ShellExecuteA over xdg-open. The program's tables hand us what Windows'
// shell took: quoted file names, bare "www." hosts, mailto: links. Here they
// become the single argument xdg-open takes. Names, folders and links come
// from the tables and from a folder the user may name anything, so they are
// only ever passed as one argv element, never through a shell.
#include "shellapi.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "detached_launch.h"
#include "vcl/encodings.h"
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

// The real file a table's name stands for, or the name as it was when
// nothing matches (xdg-open then fails on it, as Windows' shell would).
std::string ResolveTargetPath(const std::string& name, const std::string& directory) {
    if (name.empty()) return "";
    const std::string path = vcl::JoinPath(directory, name);
    std::string resolved = vcl::ResolveFileName(path);
    if (resolved.empty()) resolved = path;
    // xdg-open reads a leading '-' as an option.
    return resolved.front() == '-' ? "./" + resolved : resolved;
}

// Where the opener runs: `directory` when it names a folder, else where we
// are. The folder's real path and a descriptor on it (-1 for where we are).
struct WorkingFolder {
    std::string path;
    vcl::TDescriptor fd;
    explicit WorkingFolder(const std::string& directory) {
        if (directory.empty()) return;
        for (const std::string& candidate :
             {vcl::ResolveFileName(directory, vcl::TEntryKind::Folder), directory}) {
            if (candidate.empty()) continue;
            fd = vcl::TDescriptor(vcl::OpenPath(candidate, O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (fd.Valid()) {
                path = candidate;
                return;
            }
        }
    }
};

// What xdg-open gets for `target`. A full path is what it can take best,
// but xdg-open cannot take every one: its type lookup fails on a path that
// is not UTF-8 (a folder named in Latin-1 bytes) and nothing can open a
// path of PATH_MAX bytes or more. A target inside the working folder then
// goes as the name relative to it, which the opener and the player it
// starts read against the folder they run in.
std::string OpenerArgument(const std::string& target, const std::string& workingFolder) {
    if (target.size() < PATH_MAX && vcl::IsValidUtf8(target)) return target;
    if (workingFolder.empty()) return target;
    const std::string prefix = workingFolder.back() == '/' ? workingFolder : workingFolder + "/";
    if (target.size() <= prefix.size() || !target.starts_with(prefix)) return target;
    return "./" + target.substr(prefix.size());
}

// Whether the inherited locale can be loaded at all, and reads text as UTF-8.
struct InheritedLocale {
    bool loads = false, utf8 = false;
};

InheritedLocale ReadInheritedLocale() {
    const locale_t inherited = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (inherited == static_cast<locale_t>(0)) return {};
    const bool utf8 = std::string_view(nl_langinfo_l(CODESET, inherited)) == "UTF-8";
    freelocale(inherited);
    return {true, utf8};
}

// Our environment for the opener. File names here are UTF-8, and xdg-open's
// type lookup (a Perl script decoding its arguments by the locale) fails on
// a name with accents in any other locale, after which the video goes to the
// web browser. So the character type becomes C.UTF-8's and the rest stays;
// where LC_ALL overrides it, or the locale cannot be loaded at all (Perl then
// falls back to C for everything), the whole locale becomes C.UTF-8.
std::vector<std::string> OpenerEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    const InheritedLocale inherited = ReadInheritedLocale();
    if (inherited.utf8) return environment;
    const char* all = std::getenv("LC_ALL");
    const bool whole = !inherited.loads || (all && *all);
    const std::string name = whole ? "LC_ALL=" : "LC_CTYPE=";
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    environment.push_back(name + "C.UTF-8");
    return environment;
}

HINSTANCE StartOpener(const std::string& target, const std::string& directory) {
    const std::string opener = vcl::FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    const WorkingFolder folder(directory);
    const std::string argument = OpenerArgument(target, folder.path);
    switch (detail::LaunchDetached(opener, {"xdg-open", argument}, OpenerEnvironment(), folder.fd.Get())) {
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
