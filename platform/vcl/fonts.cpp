// Fonts: the family is found through fontconfig and opened with SDL_ttf.
// Opened faces are kept for the life of the process; a program uses a few.
#include "graphics.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace vcl {

namespace {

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
    TTF_Font* font;
    std::string path;
};

// The old bitmap font of the dialogs; fontconfig would offer DejaVu Sans,
// whose wider letters no longer fit the captions laid out for it.
std::string SubstituteFamily(const std::string& family) {
    return family == "MS Sans Serif" ? "Liberation Sans" : family;
}

// Starts SDL_ttf and fontconfig at the first font used. fontconfig's
// configuration is released at exit, which keeps leak checkers quiet; the
// faces opened from its answers do not depend on it.
void EnsureFontLibraries() {
    if (!TTF_WasInit() && TTF_Init() != 0)
        throw EOutOfResources(std::string("Cannot start SDL_ttf: ") + TTF_GetError());
    static const bool fontconfigStarted = [] {
        if (!FcInit()) return false;
        std::atexit([] { FcFini(); });
        return true;
    }();
    if (!fontconfigStarted) throw EOutOfResources("Cannot start fontconfig");
}

std::optional<FontFile> FileOfPattern(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return FontFile{reinterpret_cast<const char*>(file), index};
}

// fontconfig's best face for the family in the wanted weight and slant,
// aliases (metric-compatible replacements) included.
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

// SDL_ttf measures at 72 dpi, so a point size is an em height in pixels.
// A cell height is met by the largest size whose line height still fits.
std::optional<int> PointSizeFor(const FontFile& file, int height) {
    if (height < 0) return -height;
    TTF_Font* probe = TTF_OpenFontIndex(file.path.c_str(), 1, file.index);
    if (!probe) return std::nullopt;
    int best = 1;
    for (int size = 2; size <= 2 * height + 2; ++size) {
        if (TTF_SetFontSize(probe, size) != 0 || TTF_FontHeight(probe) > height) break;
        best = size;
    }
    TTF_CloseFont(probe);
    return best;
}

// Opens (once per process) a face at a point size with the drawn-on styles;
// bold and italic come from the file itself.
TTF_Font* OpenFace(const FontFile& file, int pointSize, TFontStyles style) {
    using Key = std::tuple<std::string, int, int, TFontStyles>;
    // Never destroyed: the faces stay open until the process ends.
    static auto& faces = *new std::map<Key, TTF_Font*>;
    const Key key{file.path, file.index, pointSize, style};
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pointSize, file.index);
    if (!font) return nullptr;
    int drawn = TTF_STYLE_NORMAL;
    if (style & fsUnderline) drawn |= TTF_STYLE_UNDERLINE;
    if (style & fsStrikeOut) drawn |= TTF_STYLE_STRIKETHROUGH;
    TTF_SetFontStyle(font, drawn);
    faces.emplace(key, font);
    return font;
}

std::optional<OpenedFace> TryOpen(const std::optional<FontFile>& file, const FontRequest& req) {
    if (!file) return std::nullopt;
    const std::optional<int> size = PointSizeFor(*file, req.height);
    if (!size) return std::nullopt;
    if (TTF_Font* font = OpenFace(*file, *size, req.style)) return OpenedFace{font, file->path};
    return std::nullopt;
}

OpenedFace OpenRequest(const FontRequest& req) {
    EnsureFontLibraries();
    if (auto face = TryOpen(MatchFamily(SubstituteFamily(req.family), req.style), req)) return *face;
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

// Stand-in until the text layer's own start on a thread replaces it: fonts
// start at their first lookup, as before.
void StartFontSystem() {}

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

TTF_Font* TFont::Handle() const {
    return ResolveFont({name_, HeightToOpen(height_), style_}).font;
}

std::string TFont::FileName() const {
    return ResolveFont({name_, HeightToOpen(height_), style_}).path;
}

}  // namespace vcl
