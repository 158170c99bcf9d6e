// An opened font face at one pixel size: its line metrics, text measuring
// and glyph coverage, on FreeType. TFont hands these out; the canvas draws
// with them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics.h"

typedef struct FT_FaceRec_* FT_Face;

namespace vcl {

// A line of text as anti-aliased coverage (0 = nothing, 255 = full), one
// byte a pixel, rows `Width` bytes apart. Drawn with its top-left at the
// point given to TextOut.
struct TTextCoverage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Alpha;
};

class TFontFace {
public:
    // Opens face `index` of a file at an em height of `pixels`; underline and
    // strike-out are drawn on, bold and italic belong to the file. Raises
    // EOutOfResources when FreeType cannot open it.
    TFontFace(const std::string& file, int index, int pixels, TFontStyles drawnStyles);
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    // The cell: ascender above the baseline, descender below it (negative),
    // Height from the top of the cell to its bottom (grown to hold a drawn
    // underline or strike-out).
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int Height() const { return height_; }
    std::string StyleName() const;
    TFontStyles DrawnStyles() const { return drawn_; }

    // The width of the inked box, or of the advance where that is wider.
    int TextWidth(const std::string& utf8);
    // Nothing (Width 0) for an empty line.
    TTextCoverage Render(const std::string& utf8);

    // The largest em height whose plain cell fits within `cellHeight`
    // (at least 1); 0 when the file cannot be opened.
    static int LargestSizeWithin(const std::string& file, int index, int cellHeight);

private:
    // A glyph's box in pixels: left and top from the pen on the baseline.
    struct Box {
        int left = 0, top = 0, width = 0, rows = 0;
    };
    struct Glyph {
        Box ink;                                     // as measured
        long advance = 0;                            // 26.6
        bool rendered = false;
        Box image;                                   // as rendered
        std::vector<uint8_t> coverage;               // image.width x image.rows
    };
    struct Placed {
        unsigned index;
        long x;                                      // pen position, 26.6
    };
    struct Line {
        std::vector<Placed> glyphs;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;  // pixels, from the pen origin
    };

    Glyph& GlyphAt(unsigned index);
    const Glyph& RenderedGlyph(unsigned index);
    Line LayOut(const std::string& utf8);
    long Kerning(unsigned left, unsigned right) const;
    void DrawRule(TTextCoverage& out, int top) const;

    FT_Face face_ = nullptr;
    TFontStyles drawn_ = 0;
    int ascent_ = 0, descent_ = 0, height_ = 0;
    int underlineTop_ = 0, strikeOutTop_ = 0, ruleThickness_ = 1;
    std::map<unsigned, Glyph> glyphs_;
};

}  // namespace vcl
