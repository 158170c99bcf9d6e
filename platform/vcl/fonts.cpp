// Fonts: the family is found through fontconfig and opened with FreeType.
// Opened faces are kept for the life of the process; a program uses a few.
#include "fontface.h"
#include "graphics.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace vcl {

namespace {

// The old bitmap font of the dialogs has no file here; fontconfig's own
// choice for it is whatever sans face it prefers (DejaVu Sans, whose wider
// letters no longer fit the captions laid out for it), so the program
// suggests the metric twin of the face it was laid out with. The alias is
// weak and goes after the system's and the user's configuration: a family
// a user puts before "MS Sans Serif" comes first in the list and wins.
constexpr const char* kProgramRules = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="weak">
    <family>MS Sans Serif</family>
    <prefer><family>Liberation Sans</family></prefer>
  </alias>
</fontconfig>
)";

// fontconfig's start (reading every configuration file and the font
// caches) is the slow part of the first lookup, so it can run on a thread
// while the program does other things; every lookup waits for it.
// Released at exit, which keeps leak checkers quiet; the faces opened from
// its answers do not depend on it.
class FontSystem {
public:
    void Start() {
        std::lock_guard lock(mutex_);
        if (begun_) return;
        begun_ = true;
        RegisterExit();
        starter_ = std::thread([this] { started_ = Initialise(); });
    }

    void WaitUntilStarted() {
        std::lock_guard lock(mutex_);
        if (!begun_) {
            begun_ = true;
            RegisterExit();
            started_ = Initialise();
        }
        if (starter_.joinable()) starter_.join();
        if (!started_) throw EOutOfResources("Cannot start fontconfig");
    }

private:
    static bool Initialise() {
        if (!FcInit()) return false;
        return FcConfigParseAndLoadFromMemory(
                   FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kProgramRules), FcTrue) ==
               FcTrue;
    }

    // A start still under way is waited for, so fontconfig is never
    // released under it.
    void RegisterExit() {
        std::atexit([] {
            FontSystem& system = Instance();
            std::lock_guard lock(system.mutex_);
            if (system.starter_.joinable()) system.starter_.join();
            if (system.begun_) FcFini();
        });
    }

public:
    static FontSystem& Instance() {
        // Never destroyed: the exit handler above still uses it.
        static FontSystem& system = *new FontSystem;
        return system;
    }

private:
    std::mutex mutex_;
    bool begun_ = false;
    bool started_ = false;
    std::thread starter_;
};

// A face file as fontconfig names it (a collection holds several faces).
struct FontFile {
    std::string path;
    int index = 0;
};

// What a TFont asks for. Height follows TFont's sign convention.
struct FontRequest {
    std::string family;
    int height;
    TFontStyles style;
    auto Key() const { return std::tie(family, height, style); }
    bool operator<(const FontRequest& o) const { return Key() < o.Key(); }
};

struct OpenedFace {
    TFontFace* face;
    std::string path;
};

std::optional<FontFile> FileOfPattern(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return FontFile{reinterpret_cast<const char*>(file), index};
}

// fontconfig's best face for the family in the wanted weight and slant,
// aliases (metric-compatible replacements, the program's own and the
// user's) included.
std::optional<FontFile> MatchFamily(const std::string& family, TFontStyles style) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::optional<FontFile> file;
    if (match) file = FileOfPattern(match);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// Every face fontconfig knows, those with "Sans" in the family first: the
// last places to look when the wanted face cannot be opened.
std::vector<FontFile> ListedFaces() {
    std::vector<FontFile> sans, others;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family);
        const bool isSans = family && std::string(reinterpret_cast<char*>(family)).find("Sans") !=
                                          std::string::npos;
        if (auto file = FileOfPattern(set->fonts[i])) (isSans ? sans : others).push_back(*file);
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    sans.insert(sans.end(), others.begin(), others.end());
    return sans;
}

// A negative height is the em height itself; a cell height is met by the
// largest em whose cell still fits.
std::optional<int> EmHeightFor(const FontFile& file, int height) {
    if (height < 0) return -height;
    const int size = TFontFace::LargestSizeWithin(file.path, file.index, height);
    return size > 0 ? std::optional<int>(size) : std::nullopt;
}

// Opens (once per process) a face at an em height with the drawn-on styles;
// bold and italic come from the file itself.
TFontFace* OpenFace(const FontFile& file, int pixels, TFontStyles style) {
    using Key = std::tuple<std::string, int, int, TFontStyles>;
    // Never destroyed: the faces stay open until the process ends.
    static auto& faces = *new std::map<Key, std::unique_ptr<TFontFace>>;
    const Key key{file.path, file.index, pixels, style & (fsUnderline | fsStrikeOut)};
    if (auto it = faces.find(key); it != faces.end()) return it->second.get();
    try {
        auto face = std::make_unique<TFontFace>(file.path, file.index, pixels, style);
        return faces.emplace(key, std::move(face)).first->second.get();
    } catch (const EOutOfResources&) {
        return nullptr;
    }
}

std::optional<OpenedFace> TryOpen(const std::optional<FontFile>& file, const FontRequest& req) {
    if (!file) return std::nullopt;
    const std::optional<int> size = EmHeightFor(*file, req.height);
    if (!size) return std::nullopt;
    if (TFontFace* face = OpenFace(*file, *size, req.style)) return OpenedFace{face, file->path};
    return std::nullopt;
}

OpenedFace OpenRequest(const FontRequest& req) {
    FontSystem::Instance().WaitUntilStarted();
    if (auto face = TryOpen(MatchFamily(req.family, req.style), req)) return *face;
    if (auto face = TryOpen(MatchFamily("sans-serif", req.style), req)) return *face;
    for (const FontFile& file : ListedFaces())
        if (auto face = TryOpen(file, req)) return *face;
    throw EOutOfResources("No usable font face for \"" + req.family + "\"");
}

// Painting asks for the face of every string, so the resolution is kept too.
const OpenedFace& ResolveFont(const FontRequest& req) {
    static auto& resolved = *new std::map<FontRequest, OpenedFace>;
    if (auto it = resolved.find(req); it != resolved.end()) return it->second;
    return resolved.emplace(req, OpenRequest(req)).first->second;
}

// The default when a definition gives no height: the 8-point dialog size.
constexpr int kDefaultHeight = -11;
// A damaged definition may ask for any height; faces are opened no larger.
constexpr int kLargestHeight = 512;

int HeightToOpen(int height) {
    if (height == 0) return kDefaultHeight;
    return std::clamp(height, -kLargestHeight, kLargestHeight);
}

int RoundDiv(double value) { return static_cast<int>(std::lround(value)); }

// A zero or negative PixelsPerInch would divide by nothing; the desktop's
// usual 96 stands in for it.
double ScreenInch(int pixelsPerInch) { return pixelsPerInch > 0 ? pixelsPerInch : 96; }

}  // namespace

TFont::TFont() = default;
TFont::~TFont() = default;

const TPropertyTable& TFont::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TPersistent::ClassProperties());
        t.String<TFont>("Name", [](TFont& f, const std::string& v) { f.SetName(v); });
        t.Int<TFont>("Height", [](TFont& f, int v) { f.SetHeight(v); });
        t.Int<TFont>("Size", [](TFont& f, int v) { f.SetSize(v); });
        t.Set<TFont>("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
                     [](TFont& f, unsigned v) { f.SetStyle(v); });
        t.Add("Color", [](TPersistent& p, const TPropValue& v, TReadContext& c) {
            TColor color = 0;
            if (v.type != TValueType::vaIdent)
                color = static_cast<TColor>(TPropertyTable::IntValue(v, c));
            else if (!IdentToColor(v.text, color))
                throw EReadError(c.path + ": unknown colour " + v.text);
            static_cast<TFont&>(p).SetColor(color);
        });
        t.Add("Charset", [](TPersistent& p, const TPropValue& v, TReadContext& c) {
            auto& font = static_cast<TFont&>(p);
            font.Charset = v.type == TValueType::vaIdent
                               ? TPropertyTable::EnumValue(
                                     v, {"ANSI_CHARSET", "DEFAULT_CHARSET", "SYMBOL_CHARSET"}, c)
                               : static_cast<int>(TPropertyTable::IntValue(v, c));
            font.Changed();
        });
        t.Enum<TFont, TFontPitch>("Pitch", {"fpDefault", "fpVariable", "fpFixed"},
                                  [](TFont& f, TFontPitch v) {
                                      f.Pitch = v;
                                      f.Changed();
                                  });
        return t;
    }();
    return table;
}

void TFont::Changed() {
    if (OnChange) OnChange();
}

void TFont::SetName(const std::string& v) {
    name_ = v;
    Changed();
}

void TFont::SetHeight(int v) {
    height_ = v;
    Changed();
}

int TFont::Size() const { return RoundDiv(-(height_ * 72.0) / ScreenInch(PixelsPerInch)); }

void TFont::SetSize(int points) {
    height_ = -RoundDiv(std::clamp(points, -10000, 10000) * ScreenInch(PixelsPerInch) / 72.0);
    Changed();
}

void TFont::SetStyle(TFontStyles v) {
    style_ = v & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
    Changed();
}

void TFont::SetColor(TColor v) {
    color_ = v;
    Changed();
}

void TFont::Assign(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    Charset = other.Charset;
    Pitch = other.Pitch;
    PixelsPerInch = other.PixelsPerInch;
    Changed();
}

void StartFontSystem() { FontSystem::Instance().Start(); }

TFontFace* TFont::Handle() const {
    return ResolveFont({name_, HeightToOpen(height_), style_}).face;
}

std::string TFont::FileName() const {
    return ResolveFont({name_, HeightToOpen(height_), style_}).path;
}

}  // namespace vcl
