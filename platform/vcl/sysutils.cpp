// Runtime-library basics. Most of this file is the name matching that lets
// the program's video tables, written for a Windows folder, find the same
// files in an ordinary Linux folder: letter case is ignored and the short
// 8.3 aliases (NAME~N.EXT) that FAT and NTFS hand out are recomputed from the
// folder's long names.
#include "sysutils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vcl {

void Abort() { throw EAbort("Operation aborted"); }

std::string ExtractFileDir(const std::string& path) {
    const auto last = path.rfind(PathDelim);
    if (last == std::string::npos) return "";
    // The root's delimiter stays: "/prog" lives in "/", not in "".
    const auto firstName = path.find_first_not_of(PathDelim);
    const bool onlyDelimitersBefore = firstName == std::string::npos || firstName > last;
    return path.substr(0, onlyDelimitersBefore ? last + 1 : last);
}

std::string ExecutablePath() {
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

std::string AsciiUpper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return upper;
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

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The name upper-cased, blanks dropped, and every other character that a
// short name cannot hold replaced by '_' (one per character, so "ç", two
// bytes in UTF-8, becomes one '_'). Dots are kept for the caller.
std::string ShortNameCharacters(std::string_view name) {
    std::string out;
    for (char raw : name) {
        const auto c = static_cast<unsigned char>(raw);
        if (c == ' ' || IsUtf8Continuation(c)) continue;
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

// ---- folder matching -------------------------------------------------------

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == PathDelim) return folder + name;
    return folder + PathDelim + name;
}

// The folder's entries (without "." and ".."), in byte order, so that every
// choice below is the same on every run whatever order readdir gives.
std::optional<std::vector<std::string>> SortedEntries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> MatchIgnoringCase(const std::vector<std::string>& entries,
                                             const std::string& wanted) {
    const std::string folded = FoldCase(wanted);
    for (const auto& name : entries)
        if (FoldCase(name) == folded) return name;
    return std::nullopt;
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

// The entry of `folder` that `wanted` names: the exact name first, which
// costs one lstat and is what every correctly spelled path takes; else the
// first entry equal but for letter case; else the long name whose alias it is.
std::optional<std::string> MatchInFolder(const std::string& folder, const std::string& wanted) {
    struct stat info{};
    if (lstat(JoinPath(folder, wanted).c_str(), &info) == 0) return wanted;
    const auto entries = SortedEntries(folder.empty() ? "." : folder);
    if (!entries) return std::nullopt;
    if (auto name = MatchIgnoringCase(*entries, wanted)) return name;
    if (wanted.find('~') == std::string::npos) return std::nullopt;
    return MatchShortAlias(*entries, wanted);
}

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

}  // namespace

std::string ResolveFileName(const std::string& path) {
    if (path.empty()) return "";
    std::string resolved = path.front() == PathDelim ? std::string(1, PathDelim) : "";
    for (const auto& component : PathComponents(path)) {
        const auto match = MatchInFolder(resolved, component);
        if (!match) return "";
        resolved = JoinPath(resolved, *match);
    }
    return resolved;
}

bool FileExists(const std::string& path) {
    const std::string resolved = ResolveFileName(path);
    struct stat info{};
    return !resolved.empty() && stat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vcl
