// Runtime-library basics. Most of this file is the name matching that lets
// the program's video tables, written for a Windows folder, find the same
// files in an ordinary Linux folder: letter case is ignored and the short
// 8.3 aliases (NAME~N.EXT) that FAT and NTFS hand out are recomputed from the
// folder's long names.
#include "sysutils.h"

#include "encodings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vcl {

void Abort() { throw EAbort("Operation aborted"); }

namespace {
TFailureReporter* g_failureReporter = nullptr;
}

TFailureReporter* SetFailureReporter(TFailureReporter* reporter) {
    return std::exchange(g_failureReporter, reporter);
}

void ReportUnhandled(std::exception_ptr failure) {
    if (g_failureReporter) {
        g_failureReporter->Report(failure);
        return;
    }
    // Taken up again, so the terminate handler sees what ended the process.
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        std::terminate();
    }
}

std::string ExtractFileDir(const std::string& path) {
    const auto last = path.rfind(PathDelim);
    if (last == std::string::npos) return "";
    // The root's delimiter stays: "/prog" lives in "/", not in "".
    const auto firstName = path.find_first_not_of(PathDelim);
    const bool onlyDelimitersBefore = firstName == std::string::npos || firstName > last;
    return path.substr(0, onlyDelimitersBefore ? last + 1 : last);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || (!name.empty() && name.front() == PathDelim)) return name;
    if (folder.back() == PathDelim) return folder + name;
    return folder + PathDelim + name;
}

std::string AsciiUpper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return upper;
}

namespace {

// ---- letter case -----------------------------------------------------------

// Lower-cases ASCII letters and the Latin-1 letters as UTF-8 encodes them
// (U+00C0..U+00DE, "À".."Þ" without "×", are C3 80..C3 9E; their small forms
// are 0x20 higher in the second byte). That covers the Portuguese names of
// the videos; other scripts are compared as they are.
std::string FoldCase(std::string_view name) {
    std::string folded(name);
    for (size_t i = 0; i < folded.size(); ++i) {
        auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c + 0x20);
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                folded[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return folded;
}

// ---- short 8.3 names -------------------------------------------------------

// Characters a short name may hold once upper-cased, besides letters and
// digits. Everything else, and every byte outside printable ASCII, is not.
bool IsShortNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool IsShortNamePart(std::string_view part, size_t maxLength) {
    return !part.empty() && part.size() <= maxLength &&
           std::all_of(part.begin(), part.end(), IsShortNameChar);
}

// A long name that already is a valid 8.3 name (after upper-casing) is its
// own short name and gets no numeric alias.
bool IsValidShortName(std::string_view upper) {
    const auto dot = upper.find('.');
    if (dot == std::string_view::npos) return IsShortNamePart(upper, 8);
    return IsShortNamePart(upper.substr(0, dot), 8) &&
           IsShortNamePart(upper.substr(dot + 1), 3);
}

// The name upper-cased, blanks dropped, and every other character that a
// short name cannot hold replaced by '_' (one per character, so "ç", two
// bytes in UTF-8, becomes one '_'). Dots are kept for the caller.
std::string ShortNameCharacters(std::string_view name) {
    std::string out;
    for (char raw : name) {
        const auto c = static_cast<unsigned char>(raw);
        if (c == ' ' || IsUtf8Continuation(raw)) continue;
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : raw;
        out += (upper == '.' || IsShortNameChar(upper)) ? upper : '_';
    }
    return out;
}

// The base (at most 6 characters) and extension (at most 3) from which a
// long name's numeric alias is made.
struct ShortBasis {
    std::string base, ext;
    auto operator<=>(const ShortBasis&) const = default;
};

ShortBasis ShortBasisOf(std::string_view name) {
    std::string chars = ShortNameCharacters(name);
    chars.erase(0, chars.find_first_not_of('.'));  // leading dots go first
    std::string base = chars, ext;
    if (const auto lastDot = chars.rfind('.'); lastDot != std::string::npos) {
        base = chars.substr(0, lastDot);
        ext = chars.substr(lastDot + 1);
    }
    std::erase(base, '.');
    return {base.substr(0, 6), ext.substr(0, 3)};
}

// BASE~N.EXT; from N = 10 on the base gives up characters so that base and
// "~N" still fit in eight.
std::string ShortAlias(const ShortBasis& basis, int n) {
    // Appended rather than "~" + to_string(n): GCC 12 warns falsely
    // (-Wrestrict) on a literal prepended to a temporary string.
    std::string tail = "~";
    tail += std::to_string(n);
    std::string alias = basis.base.substr(0, 8 - std::min<size_t>(tail.size(), 8)) + tail;
    if (!basis.ext.empty()) alias += "." + basis.ext;
    return alias;
}

// ---- descriptors -----------------------------------------------------------

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::vector<std::string> PathComponents(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(PathDelim, start);
        if (end == std::string::npos) end = path.size();
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The folder a path's walk starts from: the root or the working folder.
TDescriptor OpenWalkStart(const std::string& path) {
    const bool absolute = !path.empty() && path.front() == PathDelim;
    return TDescriptor(open(absolute ? "/" : ".", kFolderFlags));
}

bool IsKind(int folder, const std::string& name, TEntryKind kind) {
    struct stat info{};
    if (fstatat(folder, name.c_str(), &info, 0) != 0) return false;  // a dangling link too
    return kind == TEntryKind::File ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
}

// ---- folder matching -------------------------------------------------------

// The folder's entries (without "." and ".."), in byte order, so that every
// choice below is the same on every run whatever order readdir gives.
std::optional<std::vector<std::string>> SortedEntries(int folder) {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Among the entries equal to `wanted` but for letter case: the first of the
// wanted kind, else the first of any kind.
std::optional<std::string> MatchIgnoringCase(int folder, const std::vector<std::string>& entries,
                                             const std::string& wanted, TEntryKind kind) {
    const std::string folded = FoldCase(wanted);
    std::optional<std::string> first;
    for (const auto& name : entries) {
        if (FoldCase(name) != folded) continue;
        if (IsKind(folder, name, kind)) return name;
        if (!first) first = name;
    }
    return first;
}

// Windows numbers the long names that share a basis in the order they were
// created; a Linux folder keeps no creation order, so they are numbered in
// byte order of their names instead. For the program's own folder, whose
// videos were copied in alphabetical order, the two orders agree.
std::optional<std::string> MatchShortAlias(const std::vector<std::string>& entries,
                                           const std::string& wanted) {
    const std::string upper = AsciiUpper(wanted);
    std::map<ShortBasis, int> taken;
    for (const auto& name : entries) {
        if (IsValidShortName(AsciiUpper(name))) continue;
        const ShortBasis basis = ShortBasisOf(name);
        if (ShortAlias(basis, ++taken[basis]) == upper) return name;
    }
    return std::nullopt;
}

// The entry of `folder` that `wanted` names. The exact name of the wanted
// kind costs one stat and is what every correctly spelled path takes; else
// the first entry equal but for letter case of that kind, then the exact
// name of another kind, then any entry equal but for case; else the long
// name whose alias it is.
std::optional<std::string> MatchInFolder(int folder, const std::string& wanted, TEntryKind kind) {
    if (IsKind(folder, wanted, kind)) return wanted;
    struct stat info{};
    const bool exact = fstatat(folder, wanted.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    const auto entries = SortedEntries(folder);
    if (!entries) return exact ? std::optional<std::string>(wanted) : std::nullopt;
    auto match = MatchIgnoringCase(folder, *entries, wanted, kind);
    if (match && (IsKind(folder, *match, kind) || !exact)) return match;
    if (exact) return wanted;
    if (wanted.find('~') == std::string::npos) return std::nullopt;
    return MatchShortAlias(*entries, wanted);
}

// A path walked one name at a time from descriptor to descriptor, so that
// its length never matters: the real path, the folder holding its last
// name and that name ("" for the root or an empty path).
struct TResolved {
    std::string path;
    TDescriptor folder;
    std::string name;
};

std::optional<TResolved> Resolve(const std::string& path, TEntryKind want) {
    if (path.empty()) return std::nullopt;
    TResolved r{path.front() == PathDelim ? std::string(1, PathDelim) : "", OpenWalkStart(path), ""};
    if (!r.folder.Valid()) return std::nullopt;
    const auto components = PathComponents(path);
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        const auto match =
            MatchInFolder(r.folder.Get(), components[i], last ? want : TEntryKind::Folder);
        if (!match) return std::nullopt;
        r.path = JoinPath(r.path, *match);
        if (last) {
            r.name = *match;
            break;
        }
        TDescriptor next(openat(r.folder.Get(), match->c_str(), kFolderFlags));
        if (!next.Valid()) return std::nullopt;
        r.folder = std::move(next);
    }
    return r;
}

// ---- the executable --------------------------------------------------------

struct TStartup {
    bool recorded = false;
    std::string argv0, folder;
};

TStartup& Startup() {
    static TStartup startup;
    return startup;
}

std::string CurrentFolder() {
    // glibc walks the folders itself where the kernel's answer would pass
    // PATH_MAX, so any working folder can be read.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return "";
    std::string folder = cwd;
    free(cwd);
    return folder;
}

bool IsExecutableFile(const std::string& path) {
    TDescriptor file(OpenPath(path, O_PATH | O_CLOEXEC));
    struct stat info{};
    return file.Valid() && fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
           faccessat(file.Get(), "", X_OK, AT_EMPTY_PATH) == 0;
}

std::string ReadExecutableLink() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly truncated: try again
    }
}

// `path` made absolute against `folder`; "" when it is relative and there
// is no folder to read it against.
std::string AgainstFolder(const std::string& path, const std::string& folder) {
    if (!path.empty() && path.front() == PathDelim) return path;
    return folder.empty() ? "" : JoinPath(folder, path);
}

// FindOnPath with relative entries read against `startFolder`, or against
// the start-up folder when it is "".
std::string FindOnPathFrom(const std::string& name, const std::string& startFolder) {
    if (name.empty()) return "";
    if (name.find(PathDelim) != std::string::npos) return IsExecutableFile(name) ? name : "";
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::string folder = startFolder;  // read once, and only for a relative entry
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // An empty entry would mean the current folder: not a place to take
        // a program from. A relative one is read where the program started,
        // since whoever runs the program found may be in another folder.
        std::string entry = path.substr(start, end - start);
        if (!entry.empty() && entry.front() != PathDelim) {
            if (folder.empty()) folder = StartupFolder();
            entry = AgainstFolder(entry, folder);
        }
        if (!entry.empty()) {
            const std::string candidate = JoinPath(entry, name);
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace

void OpenMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is `fd` itself.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) close(null);
    }
}

void RecordStartup(const char* argv0) {
    Startup() = {true, argv0 ? argv0 : "", CurrentFolder()};
}

std::string StartupFolder() {
    return Startup().recorded ? Startup().folder : CurrentFolder();
}

std::string ExecutablePath() {
    std::string path = ReadExecutableLink();
    if (path.empty()) path = ExecutableFromArgv0(Startup().argv0, StartupFolder());
    return path;
}

std::string ExecutableFromArgv0(const std::string& name, const std::string& startFolder) {
    if (name.empty()) return "";
    if (name.find(PathDelim) == std::string::npos) return FindOnPathFrom(name, startFolder);
    // "./prog" lives in the start folder itself, not in a "." beneath it.
    std::string relative = name;
    while (relative.starts_with("./")) relative.erase(0, relative.find_first_not_of(PathDelim, 1));
    const std::string path = AgainstFolder(relative, startFolder);
    return !path.empty() && IsExecutableFile(path) ? path : "";
}

std::string FindOnPath(const std::string& name) { return FindOnPathFrom(name, ""); }

int OpenPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) {
        const int fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    }
    const auto components = PathComponents(path);
    if (components.empty()) return open(path.c_str(), flags);
    TDescriptor folder = OpenWalkStart(path);
    for (size_t i = 0; folder.Valid() && i + 1 < components.size(); ++i)
        folder = TDescriptor(openat(folder.Get(), components[i].c_str(), kFolderFlags));
    if (!folder.Valid()) return -1;
    return openat(folder.Get(), components.back().c_str(), flags);
}

std::string ResolveFileName(const std::string& path, TEntryKind want) {
    auto resolved = Resolve(path, want);
    return resolved ? resolved->path : "";
}

bool FileExists(const std::string& path) {
    const auto resolved = Resolve(path, TEntryKind::File);
    return resolved && !resolved->name.empty() &&
           IsKind(resolved->folder.Get(), resolved->name, TEntryKind::File);
}

}  // namespace vcl
