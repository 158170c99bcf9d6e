// Faces on FreeType. The layouts of the program's windows were made with the
// measures below, so they follow fixed rules: sizes at 72 dpi (an em of N
// pixels is N points), the cell from the face's ascender and descender
// rounded up, glyphs hinted (FreeType's normal target, so advances are whole
// pixels) with the font's pair kerning in fractional pixels, and a line as
// wide as its inked box or its advance, whichever is wider.
#include "fontface.h"

#include "encodings.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace vcl {

namespace {

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// 26.6 fixed point to whole pixels, rounding down or up.
int Floor26(long v) { return static_cast<int>((v & -64) / 64); }
int Ceil26(long v) { return Floor26(v + 63); }

// Never released: faces are kept for the life of the process.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) throw EOutOfResources("Cannot start FreeType");
        return lib;
    }();
    return library;
}

FT_Face OpenFile(const std::string& file, int index, int pixels) {
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, FT_F26Dot6(pixels) * 64, 0, 0) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

// The rounded cell of a scalable face at its current size.
struct CellMetrics {
    int ascent, descent, height, underlineOffset, thickness;
};

CellMetrics CellOf(FT_Face face) {
    const FT_Fixed scale = face->size->metrics.y_scale;
    CellMetrics m;
    m.ascent = Ceil26(FT_MulFix(face->ascender, scale));
    m.descent = Ceil26(FT_MulFix(face->descender, scale));
    m.height = Ceil26(FT_MulFix(face->ascender - face->descender, scale));
    m.underlineOffset = Floor26(FT_MulFix(face->underline_position, scale));
    m.thickness = std::max(1, Floor26(FT_MulFix(face->underline_thickness, scale)));
    return m;
}

// The next code point of a UTF-8 string; a byte that starts no valid
// sequence stands for U+FFFD on its own.
char32_t NextCharacter(const std::string& s, size_t& i) {
    char32_t c;
    return NextCodePoint(s, i, c) ? c : 0xFFFD;
}

}  // namespace

TFontFace::TFontFace(const std::string& file, int index, int pixels, TFontStyles drawnStyles)
    : face_(OpenFile(file, index, pixels)), drawn_(drawnStyles & (fsUnderline | fsStrikeOut)) {
    if (!face_) throw EOutOfResources("Cannot open the font file " + file);
    const CellMetrics m = CellOf(face_);
    ascent_ = m.ascent;
    descent_ = m.descent;
    height_ = m.height;
    ruleThickness_ = m.thickness;
    underlineTop_ = std::max(0, m.ascent - m.underlineOffset - 1);
    strikeOutTop_ = std::max(0, m.height / 2);
    // The cell holds the drawn lines.
    if (drawn_ & fsUnderline) height_ = std::max(height_, underlineTop_ + ruleThickness_);
    if (drawn_ & fsStrikeOut) height_ = std::max(height_, strikeOutTop_ + ruleThickness_);
}

TFontFace::~TFontFace() { FT_Done_Face(face_); }

int TFontFace::LargestSizeWithin(const std::string& file, int index, int cellHeight) {
    FT_Face probe = OpenFile(file, index, 1);
    if (!probe) return 0;
    int best = 1;
    for (int size = 2; size <= 2 * cellHeight + 2; ++size) {
        if (FT_Set_Char_Size(probe, 0, FT_F26Dot6(size) * 64, 0, 0) != 0) break;
        if (CellOf(probe).height > cellHeight) break;
        best = size;
    }
    FT_Done_Face(probe);
    return best;
}

std::string TFontFace::StyleName() const { return face_->style_name ? face_->style_name : ""; }

// The measured box comes from FreeType's preset of the bitmap it would
// render; a glyph without one (a blank) is boxed from its metrics.
TFontFace::Glyph& TFontFace::GlyphAt(unsigned index) {
    if (auto it = glyphs_.find(index); it != glyphs_.end()) return it->second;
    Glyph g;
    if (FT_Load_Glyph(face_, index, kLoadFlags) == 0) {
        const FT_GlyphSlot slot = face_->glyph;
        g.ink = {slot->bitmap_left, slot->bitmap_top, int(slot->bitmap.width), int(slot->bitmap.rows)};
        if (g.ink.left == 0 && g.ink.top == 0 && g.ink.width == 0 && g.ink.rows == 0) {
            const FT_Glyph_Metrics& m = slot->metrics;
            const int minX = Floor26(m.horiBearingX), maxX = Ceil26(m.horiBearingX + m.width);
            const int maxY = Floor26(m.horiBearingY), minY = maxY - Ceil26(m.height);
            g.ink = {minX, maxY, maxX - minX, maxY - minY};
        }
        g.advance = slot->advance.x;
    }
    return glyphs_.emplace(index, std::move(g)).first->second;
}

const TFontFace::Glyph& TFontFace::RenderedGlyph(unsigned index) {
    Glyph& g = GlyphAt(index);
    if (g.rendered) return g;
    g.rendered = true;
    if (FT_Load_Glyph(face_, index, kLoadFlags) != 0 ||
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.image = {slot->bitmap_left, slot->bitmap_top, int(bitmap.width), int(bitmap.rows)};
    g.coverage.assign(size_t(bitmap.width) * bitmap.rows, 0);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* src = bitmap.buffer + long(row) * bitmap.pitch;
        uint8_t* dst = g.coverage.data() + size_t(row) * bitmap.width;
        for (unsigned x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                dst[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                dst[x] = src[x];
        }
    }
    return g;
}

// Pair kerning from the font, in the font's units scaled to 26.6 without
// rounding to whole pixels.
long TFontFace::Kerning(unsigned left, unsigned right) const {
    if (!FT_HAS_KERNING(face_) || left == 0 || right == 0) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &delta) != 0 || delta.x == 0)
        return 0;
    const int64_t upem = face_->units_per_EM;
    const int64_t scale = (int64_t(face_->size->metrics.x_scale) * upem + (1 << 15)) >> 16;
    const int64_t perUnit = (scale << 16) / upem;
    return long((delta.x * perUnit + (1 << 15)) >> 16);
}

TFontFace::Line TFontFace::LayOut(const std::string& utf8) {
    Line line;
    line.maxY = height_;
    long pen = 0;
    unsigned previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned index = FT_Get_Char_Index(face_, NextCharacter(utf8, i));
        pen += Kerning(previous, index);
        previous = index;
        const Glyph& g = GlyphAt(index);
        line.glyphs.push_back({index, pen});
        const int x = Floor26(pen) + g.ink.left, y = ascent_ - g.ink.top;
        line.minX = std::min(line.minX, x);
        line.maxX = std::max(line.maxX, x + g.ink.width);
        line.minY = std::min(line.minY, y);
        line.maxY = std::max(line.maxY, y + g.ink.rows);
        pen += g.advance;
    }
    // A line of blanks is as wide as its advance.
    line.maxX = std::max(line.maxX, Floor26(pen));
    return line;
}

int TFontFace::TextWidth(const std::string& utf8) {
    if (utf8.empty()) return 0;
    const Line line = LayOut(utf8);
    return line.maxX - line.minX;
}

// Glyph coverage is combined by taking the bits of both where glyphs
// overlap, the drawn lines are full coverage across the whole line.
TTextCoverage TFontFace::Render(const std::string& utf8) {
    TTextCoverage out;
    if (utf8.empty()) return out;
    const Line line = LayOut(utf8);
    out.Width = line.maxX - line.minX;
    out.Height = line.maxY - line.minY;
    if (out.Width <= 0) return TTextCoverage{};
    out.Alpha.assign(size_t(out.Width) * out.Height, 0);
    const int startX = -line.minX, startY = -line.minY;
    for (const Placed& p : line.glyphs) {
        const Glyph& g = RenderedGlyph(p.index);
        const int left = startX + Floor26(p.x) + g.image.left;
        const int top = startY + ascent_ - g.image.top;
        for (int row = 0; row < g.image.rows; ++row) {
            const int y = top + row;
            if (y < 0 || y >= out.Height) continue;
            for (int col = 0; col < g.image.width; ++col) {
                const int x = left + col;
                if (x >= 0 && x < out.Width)
                    out.Alpha[size_t(y) * out.Width + x] |= g.coverage[size_t(row) * g.image.width + col];
            }
        }
    }
    if (drawn_ & fsUnderline) DrawRule(out, startY + underlineTop_);
    if (drawn_ & fsStrikeOut) DrawRule(out, startY + strikeOutTop_);
    return out;
}

void TFontFace::DrawRule(TTextCoverage& out, int top) const {
    for (int y = std::max(0, top); y < std::min(out.Height, top + ruleThickness_); ++y)
        std::memset(out.Alpha.data() + size_t(y) * out.Width, 255, out.Width);
}

}  // namespace vcl
