// Colours, fonts, pictures and the canvas that controls paint on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"

namespace vcl {

class TFontFace;  // fontface.h

// 0x00BBGGRR, red in the low byte; values with the high byte 0xFF are system
// colours (the low byte is the index of the desktop colour).
using TColor = int32_t;

constexpr TColor SysColor(int index) { return static_cast<TColor>(0xFF000000u | index); }
constexpr TColor clScrollBar = SysColor(0);
constexpr TColor clBtnFace = SysColor(15);
constexpr TColor clBtnShadow = SysColor(16);
constexpr TColor clGrayText = SysColor(17);
constexpr TColor clBtnText = SysColor(18);
constexpr TColor clBtnHighlight = SysColor(20);
constexpr TColor cl3DDkShadow = SysColor(21);
constexpr TColor cl3DLight = SysColor(22);
constexpr TColor clWindow = SysColor(5);
constexpr TColor clWindowText = SysColor(8);
constexpr TColor clHighlight = SysColor(13);
constexpr TColor clHighlightText = SysColor(14);
constexpr TColor clInfoBk = SysColor(24);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour as 0x00RRGGBB, system colours replaced by the desktop's classic
// values (button face 212,208,200 and so on).
uint32_t ColorToRGB(TColor color);
// "clBtnFace" -> clBtnFace; false for an unknown name.
bool IdentToColor(const std::string& ident, TColor& color);

// value * m / d, rounded half away from zero (-13.75 gives -14), with a
// 64-bit product: the platform's MulDiv, what every scaled position, size
// and font height is rounded with. A zero divisor gives -1, as there.
constexpr int MulDiv(int value, int m, int d) {
    if (d == 0) return -1;
    long long p = static_cast<long long>(value) * m, q = d;
    const bool negative = (p < 0) != (q < 0);
    if (p < 0) p = -p;
    if (q < 0) q = -q;
    const long long r = (p + q / 2) / q;
    return static_cast<int>(negative ? -r : r);
}

struct TPoint {
    int X = 0, Y = 0;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    static TRect Bounds(int left, int top, int width, int height) {
        return {left, top, left + width, top + height};
    }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    TRect Intersect(const TRect& o) const;
    TRect Union(const TRect& o) const;  // an empty side is ignored
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    TRect Inflate(int d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
    bool operator==(const TRect&) const = default;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
enum TFontCharset : int { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2 };
// Read from definitions and kept; the face is chosen by family alone.
enum TFontPitch : int { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// Starts the font system (fontconfig and the program's own font rules) on a
// thread, so that the first text measured does not wait for all of it.
// Calling it again does nothing; a font used without it starts the font
// system there and then.
void StartFontSystem();

// A font by family name, resolved through fontconfig. "MS Sans Serif" gets
// Liberation Sans through a weak alias of the program's, which a user's own
// fontconfig alias overrides; other families take fontconfig's own match
// ("Times New Roman" -> Liberation Serif). A negative Height is the character
// (em) height in pixels, a positive one the cell height with internal
// leading; Size is in points at PixelsPerInch.
class TFont : public TPersistent {
public:
    VCL_CLASSNAME(TFont)
    TFont();
    ~TFont() override;
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    std::string Name() const { return name_; }
    void SetName(const std::string& v);
    int Height() const { return height_; }
    void SetHeight(int v);
    int Size() const;                 // -Height * 72 / PixelsPerInch, rounded
    void SetSize(int points);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    int Charset = DEFAULT_CHARSET;
    int Pitch = fpDefault;
    int PixelsPerInch = 96;
    void Assign(const TFont& other);

    // Called after every change (a control stops following its parent's
    // font then).
    std::function<void()> OnChange;

    // The opened face (cached per file and size). Never null: when no wanted
    // family is found a fallback sans face is used.
    TFontFace* Handle() const;
    // The file fontconfig chose, for tests and the README.
    std::string FileName() const;

private:
    void Changed();
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
};

class TCanvas;

// The largest picture any graphic holds or draws (32 M pixels, 128 MB): a
// damaged header may claim any size.
constexpr uint64_t kMaxPicturePixels = 32u * 1024 * 1024;

// The ratio m/d by which a form scaled its layout; 1/1 is none.
struct TScaleRatio {
    int m = 1, d = 1;
    bool Identity() const { return m == d; }
    int Apply(int value) const { return MulDiv(value, m, d); }
    // This ratio followed by m2/d2, in lowest terms.
    TScaleRatio Then(int m2, int d2) const;
    bool operator==(const TScaleRatio&) const = default;
};

// A picture format. Pictures are loaded from their stored bytes and drawn at
// their own pixel size, or scaled with the layout they belong to.
class TGraphic : public TObject {
public:
    VCL_CLASSNAME(TGraphic)
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() == 0 || Height() == 0; }
    // Reads the graphic's stored form (the layout inside a form definition's
    // Picture.Data and a glyph's Data): an int32 size, checked here for every
    // format, then that many bytes of the file for LoadFromBytes.
    void ReadData(const uint8_t* data, size_t size);
    // Loads a whole file image (BMP or JPEG bytes).
    virtual void LoadFromBytes(const uint8_t* data, size_t size) = 0;
    // Draws the top-left pixel at canvas point (x, y), clipped by the canvas.
    virtual void Draw(TCanvas& canvas, int x, int y) = 0;
    // Draws the graphic at ratio.Apply(Width()) x ratio.Apply(Height()),
    // smoothly resampled; a transparent graphic's key colour stays out and
    // its edge is blended with what lies below. The scaled pixels are made
    // at the first draw at a ratio and kept for every later one. At 1/1
    // this is Draw.
    void DrawScaled(TCanvas& canvas, int x, int y, TScaleRatio ratio);
    // Starts making, on a worker thread, the pixels that a draw at ratio
    // needs, for a format slow enough to decode for it to pay; that draw
    // then waits for them instead of making them itself, and a failure is
    // raised by it as it would have been. Nothing for other formats.
    virtual void PrepareAhead(TScaleRatio /*ratio*/) {}
    bool Transparent = false;

protected:
    enum class TStoredFault { SizeMissing, Truncated };
    // The graphic's pixels at width x height, as 0xAARRGGBB with the
    // coverage in alpha; empty when there is nothing to draw.
    virtual std::vector<uint32_t> MakeScaled(int width, int height) = 0;
    // New pixels: whatever was scaled from the old ones goes.
    void DropScaled() { scaled_.clear(); scaledValid_ = false; }
    // Whether a draw at ratio has its pixels made already.
    bool HasScaled(TScaleRatio ratio) const {
        return scaledValid_ && scaledRatio_ == ratio && scaledTransparent_ == Transparent;
    }

private:
    // The EInvalidGraphic message for a broken size prefix, in the words of
    // the format's other messages.
    virtual std::string StoredFaultMessage(TStoredFault fault) const = 0;
    bool scaledValid_ = false;
    TScaleRatio scaledRatio_;
    bool scaledTransparent_ = false;
    std::vector<uint32_t> scaled_;
};

// A Windows bitmap (BMP file: 8-bit palette or 24/32-bit). With Transparent
// set, pixels of TransparentColor (the bottom-left pixel's) are skipped.
class TBitmap : public TGraphic {
public:
    VCL_CLASSNAME(TBitmap)
    TBitmap();
    ~TBitmap() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LoadFromBytes(const uint8_t* data, size_t size) override;
    void Draw(TCanvas& canvas, int x, int y) override;
    TColor TransparentColor() const;      // bottom-left pixel, clNone when empty
    uint32_t PixelRGB(int x, int y) const;  // 0x00RRGGBB, top-down coordinates
    int ColorsUsed() const;               // distinct pixel colours

protected:
    // Resampled with the key colour as no coverage, when Transparent.
    std::vector<uint32_t> MakeScaled(int width, int height) override;

private:
    std::string StoredFaultMessage(TStoredFault fault) const override;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;        // 0x00RRGGBB, top-down
};

// A JPEG picture. Loading copies the stream and reads only its header (for
// the size); the pixels are decoded by libjpeg at the first Draw and kept
// for every later one (or ahead of it, on a worker, when asked to). A
// broken stream raises EInvalidGraphic instead of ending the process; a
// decode that failed is not tried again, so every later Draw paints nothing
// instead of raising on each repaint.
class TJPEGImage : public TGraphic {
public:
    VCL_CLASSNAME(TJPEGImage)
    TJPEGImage();
    ~TJPEGImage() override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LoadFromBytes(const uint8_t* data, size_t size) override;
    void Draw(TCanvas& canvas, int x, int y) override;
    bool Decoded() const { return !pixels_.empty(); }
    int DecodeCount() const { return decodes_; }
    void Decode();                        // what Draw does first, if needed
    uint32_t PixelRGB(int x, int y) const;  // after Decode
    void PrepareAhead(TScaleRatio ratio) override;
    bool DecodingAhead() const { return ahead_ != nullptr; }  // started, not yet taken

protected:
    // Decoded by libjpeg straight at the eighth of the size (1/8 to 16/8)
    // nearest at or above the one asked for, then resampled down to it
    // unless it is exact. Counts as a decode; the full-size pixels are
    // neither needed nor made.
    std::vector<uint32_t> MakeScaled(int width, int height) override;

private:
    std::string StoredFaultMessage(TStoredFault fault) const override;
    struct TAhead;
    // Waits for the decode made ahead, if any, and takes it over.
    std::unique_ptr<TAhead> FinishAhead();
    void DropAhead();                     // the same, for nothing (still a decode)
    // Its pixels when it made width x height (scaled or not) and succeeded;
    // empty when there was none or it made another size; raises its failure.
    std::vector<uint32_t> TakeAhead(int width, int height, bool scaled);
    std::vector<uint8_t> stream_;
    std::unique_ptr<TAhead> ahead_;
    int width_ = 0, height_ = 0;
    int decodes_ = 0;
    bool decodeFailed_ = false;           // reported once, then drawn as nothing
    std::vector<uint32_t> pixels_;        // 0x00RRGGBB
};

// Holds one graphic. Its stored form ("Picture.Data") is a ShortString with
// the graphic's class name followed by that graphic's own data.
class TPicture : public TPersistent {
public:
    VCL_CLASSNAME(TPicture)
    TPicture();
    ~TPicture() override;
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> g);
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // Throws EInvalidGraphic for an unregistered class name or bad data.
    void ReadData(const uint8_t* data, size_t size);
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
// The JPEG unit registers "TJPEGImage" when it initialises; TBitmap is built in.
void RegisterGraphicClass(const std::string& className, TGraphicFactory factory);
void RegisterJPEGImage();

// A block of 32-bit pixels, 0x00RRGGBB, that a canvas paints on: a window's
// image or a picture in memory. It does not own its pixels. `opaque` is set
// on every pixel written (0xFF000000 for a surface whose top byte is alpha,
// 0 where it is ignored, as in the X server's 24-bit images).
struct TSurface {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // pixels from one row to the next
    uint32_t opaque = 0;
    uint32_t* Row(int y) const { return pixels + size_t(y) * stride; }
    TRect Bounds() const { return pixels ? TRect{0, 0, width, height} : TRect{}; }
    explicit operator bool() const { return pixels != nullptr; }
};

// A surface that owns its pixels, filled with one colour.
class TMemorySurface {
public:
    TMemorySurface(int width, int height, uint32_t rgb = 0, uint32_t opaque = 0)
        : pixels_(size_t(std::max(0, width)) * std::max(0, height), rgb | opaque),
          surface_{pixels_.data(), std::max(0, width), std::max(0, height), std::max(0, width), opaque} {}
    TMemorySurface(const TMemorySurface&) = delete;
    TMemorySurface& operator=(const TMemorySurface&) = delete;
    const TSurface& Surface() const { return surface_; }
    operator const TSurface&() const { return surface_; }
    uint32_t Raw(int x, int y) const { return surface_.Row(y)[x]; }
    uint32_t At(int x, int y) const { return Raw(x, y) & 0xFFFFFF; }  // 0x00RRGGBB

private:
    std::vector<uint32_t> pixels_;
    TSurface surface_;
};

// Paints on a surface. Coordinates are relative to the origin; everything
// is clipped to the clip rectangle (in origin coordinates too).
class TCanvas {
public:
    explicit TCanvas(const TSurface& surface);
    const TSurface& Surface() const { return surface_; }

    TFont Font;
    TColor BrushColor = clBtnFace;
    TColor PenColor = clBlack;

    void SetOrigin(int x, int y) { originX_ = x; originY_ = y; }
    TPoint Origin() const { return {originX_, originY_}; }
    // The clip in surface coordinates; always within the surface.
    void SetClipRect(const TRect& surfaceRect);
    TRect ClipRect() const { return clip_; }

    void FillRect(const TRect& r);                        // with BrushColor
    void FillRect(const TRect& r, TColor color);
    void HLine(int x1, int x2, int y, TColor color);      // x1..x2-1
    void VLine(int x, int y1, int y2, TColor color);      // y1..y2-1
    // One-pixel edges along r's border: top/left in `topLeft`, bottom/right
    // in `bottomRight` (the classic raised or sunken edge).
    void Frame3D(const TRect& r, TColor topLeft, TColor bottomRight);
    void DrawFocusRect(const TRect& r);                   // dotted
    void SetPixel(int x, int y, uint32_t rgb);
    uint32_t GetPixel(int x, int y) const;                // 0x00RRGGBB

    // Text in Font, Font.Color, blended over what is there (no background).
    void TextOut(int x, int y, const std::string& utf8);
    int TextWidth(const std::string& utf8);
    int TextHeight(const std::string& utf8);              // the font's cell height
    void Draw(int x, int y, TGraphic& graphic) { graphic.Draw(*this, x, y); }
    // Copies a width x height block of 0x00RRGGBB pixels (rows `stride`
    // pixels apart) with its top-left at (x, y), clipped; with `skip` set,
    // pixels of exactly *skip are left as they are. What graphics draw with.
    void DrawPixels(int x, int y, const uint32_t* pixels, int width, int height,
                    int stride, const uint32_t* skip = nullptr);
    // The same for 0xAARRGGBB pixels, each laid over what is there by its
    // alpha (0 leaves it, 255 replaces it).
    void BlendPixels(int x, int y, const uint32_t* pixels, int width, int height, int stride);

private:
    // Runs row(src, dst, count) for every row of a width x height block of
    // pixels at (x, y) that the clip lets through.
    template <typename RowFn>
    void ForClippedRows(int x, int y, const uint32_t* pixels, int width, int height, int stride,
                        RowFn row);
    TSurface surface_;
    int originX_ = 0, originY_ = 0;
    TRect clip_;
};

}  // namespace vcl
