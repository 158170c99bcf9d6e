// BMP and JPEG pictures and the picture holder's stored form. The pictures
// are made here: BMP bytes by hand, JPEG streams with libjpeg's compressor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <jpeglib.h>

#include "graphics.h"
#include "scaling.h"

using namespace vcl;

namespace {

using Bytes = std::vector<uint8_t>;
std::unique_ptr<TMemorySurface> MakeSurface(int w, int h, uint32_t rgb) {
    return std::make_unique<TMemorySurface>(w, h, rgb);
}

uint32_t At(const TMemorySurface* s, int x, int y) { return s->At(x, y); }

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

Bytes WithSize(const Bytes& payload) {
    Bytes out(4 + payload.size());
    Put32(out, 0, uint32_t(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// A BMP file. `rows` are listed top row first; each value is a palette index
// for 1/4/8 bits per pixel and 0x00RRGGBB otherwise.
struct BmpLayout {
    int bitsPerPixel = 8;
    std::vector<std::vector<uint32_t>> rows;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    bool topDown = false;
    uint32_t infoSize = 40;
};

void PackPixel(Bytes& row, int x, int bpp, uint32_t v) {
    if (bpp >= 24) {
        const size_t at = size_t(x) * (bpp / 8);
        row[at] = uint8_t(v), row[at + 1] = uint8_t(v >> 8), row[at + 2] = uint8_t(v >> 16);
        return;
    }
    const int bit = x * bpp;
    row[bit / 8] |= uint8_t(v << (8 - bpp - bit % 8));
}

Bytes MakeBmp(const BmpLayout& layout) {
    const int w = int(layout.rows[0].size()), h = int(layout.rows.size());
    const size_t stride = (size_t(w) * layout.bitsPerPixel + 31) / 32 * 4;
    const size_t paletteAt = 14 + layout.infoSize, pixelsAt = paletteAt + layout.palette.size() * 4;
    Bytes b(pixelsAt + stride * h);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(pixelsAt));
    Put32(b, 14, layout.infoSize);
    Put32(b, 18, uint32_t(w));
    Put32(b, 22, uint32_t(layout.topDown ? -h : h));
    Put16(b, 26, 1);
    Put16(b, 28, uint16_t(layout.bitsPerPixel));
    Put32(b, 46, uint32_t(layout.palette.size()));
    for (size_t i = 0; i < layout.palette.size(); ++i) Put32(b, paletteAt + 4 * i, layout.palette[i]);
    for (int y = 0; y < h; ++y) {
        Bytes row(stride);
        for (int x = 0; x < w; ++x) PackPixel(row, x, layout.bitsPerPixel, layout.rows[y][x]);
        const int stored = layout.topDown ? y : h - 1 - y;
        std::copy(row.begin(), row.end(), b.begin() + pixelsAt + stride * stored);
    }
    return b;
}

constexpr uint32_t kMagenta = 0xFF00FF, kGrey = 0x808080;

// 4 x 3, 8 bits: magenta (index 0) in the bottom-left corner and a few more
// places, so Transparent has something to skip.
BmpLayout KeyedBitmap() {
    BmpLayout layout;
    layout.palette = {kMagenta, 0xFF0000, 0x00FF00, 0x0000FF};
    layout.rows = {{1, 2, 3, 0}, {0, 1, 1, 2}, {0, 3, 2, 1}};
    return layout;
}

TBitmap LoadBitmap(const Bytes& bytes) {
    TBitmap bmp;
    bmp.LoadFromBytes(bytes.data(), bytes.size());
    return bmp;
}

// A JPEG of `w` x `h` (3 components, or 1 for grey) coloured by `color`.
Bytes EncodeJpeg(int w, int h, std::function<uint32_t(int, int)> color, bool grey = false,
                 int quality = 95) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = color(x, int(cinfo.next_scanline));
            if (grey) row[x] = uint8_t(c);
            else row[3 * x] = uint8_t(c >> 16), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

Bytes FlatJpeg(int w, int h, uint32_t rgb) {
    return EncodeJpeg(w, h, [rgb](int, int) { return rgb; });
}

// Offset just past the start-of-scan header: where the entropy data begins.
size_t ScanDataOffset(const Bytes& jpeg) {
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    return 0;
}

size_t MarkerOffset(const Bytes& jpeg, uint8_t marker) {
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
    return 0;
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// ---------------------------------------------------------------------------
// TBitmap

TEST(Bitmap, EveryDepthAndBothRowOrdersDecodeTheSamePicture) {
    // 3 x 2 with a top row unlike the bottom one; indices for the palette
    // depths, colours for the direct ones.
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<std::vector<uint32_t>> indexRows = {{1, 0, 1}, {0, 1, 1}};
    const std::vector<std::vector<uint32_t>> colourRows = {{0xFF0000, 0x000000, 0xFF0000},
                                                           {0x000000, 0xFF0000, 0xFF0000}};
    for (int bpp : {1, 4, 8, 24, 32})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, " << (topDown ? "top-down" : "bottom-up"));
            BmpLayout layout;
            layout.bitsPerPixel = bpp;
            layout.topDown = topDown;
            layout.rows = bpp <= 8 ? indexRows : colourRows;
            if (bpp <= 8) layout.palette = {palette.begin(), palette.begin() + (bpp == 1 ? 2 : 4)};
            TBitmap bmp = LoadBitmap(MakeBmp(layout));
            ASSERT_EQ(bmp.Width(), 3);
            ASSERT_EQ(bmp.Height(), 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.PixelRGB(x, y), colourRows[y][x]) << x << "," << y;
        }
}

TEST(Bitmap, LargerInfoHeadersAndOddWidthsLoad) {
    BmpLayout layout = KeyedBitmap();
    layout.infoSize = 124;  // a V5 header: the fields past 40 bytes are not needed
    layout.rows = {{1, 2, 3, 0, 1}, {3, 3, 3, 3, 3}};  // 5 wide: rows padded to 8 bytes
    TBitmap bmp = LoadBitmap(MakeBmp(layout));
    EXPECT_EQ(bmp.Width(), 5);
    EXPECT_EQ(bmp.PixelRGB(4, 0), 0xFF0000u);
    EXPECT_EQ(bmp.PixelRGB(4, 1), 0x0000FFu);
    EXPECT_EQ(bmp.ColorsUsed(), 4);
    EXPECT_EQ(bmp.TransparentColor(), clBlue) << "bottom-left pixel, as 0x00BBGGRR";
}

TEST(Bitmap, TransparentDrawSkipsTheKeyColourAtAnOffsetAndClipped) {
    TBitmap bmp = LoadBitmap(MakeBmp(KeyedBitmap()));
    ASSERT_EQ(bmp.TransparentColor(), TColor(0xFF00FF));
    bmp.Transparent = true;
    auto s = MakeSurface(10, 8, kGrey);
    TCanvas canvas(*s);
    canvas.SetOrigin(1, 2);
    canvas.SetClipRect({0, 0, 5, 8});    // cuts the bitmap's last column (surface x 5)
    bmp.Draw(canvas, 1, 1);              // top-left at surface (2, 3)
    const auto& rows = KeyedBitmap().rows;
    const auto& palette = KeyedBitmap().palette;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const int bx = x - 2, by = y - 3;
            uint32_t expected = kGrey;
            if (bx >= 0 && bx < 3 && by >= 0 && by < 3 && rows[by][bx] != 0) expected = palette[rows[by][bx]];
            ASSERT_EQ(At(s.get(), x, y), expected) << x << "," << y;
        }
    bmp.Transparent = false;
    bmp.Draw(canvas, 1, 1);
    EXPECT_EQ(At(s.get(), 2, 4), kMagenta) << "opaque draw copies the key colour too";
}

TEST(Bitmap, BrokenFilesRaiseInvalidGraphic) {
    const Bytes good = MakeBmp(KeyedBitmap());
    auto patched = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"file header only", Bytes(good.begin(), good.begin() + 14)},
        {"cut in the palette", Bytes(good.begin(), good.begin() + 60)},
        {"cut in the pixels", Bytes(good.begin(), good.end() - 1)},
        {"bad magic", patched([](Bytes& b) { b[0] = 'M'; b[1] = 'B'; })},
        {"RLE8 compression", patched([](Bytes& b) { Put32(b, 30, 1); })},
        {"bit fields", patched([](Bytes& b) { Put32(b, 30, 3); })},
        {"16 bits per pixel", patched([](Bytes& b) { Put16(b, 28, 16); })},
        {"core header", patched([](Bytes& b) { Put32(b, 14, 12); })},
        {"header past the end", patched([](Bytes& b) { Put32(b, 14, 0x7FFFFFF0); })},
        {"zero width", patched([](Bytes& b) { Put32(b, 18, 0); })},
        {"negative width", patched([](Bytes& b) { Put32(b, 18, uint32_t(-4)); })},
        {"absurd width", patched([](Bytes& b) { Put32(b, 18, 1u << 30); })},
        {"absurd height", patched([](Bytes& b) { Put32(b, 22, 0x80000000u); })},
        {"sides in range, area not", patched([](Bytes& b) { Put32(b, 18, 16384); Put32(b, 22, 16384); })},
        {"area larger than the data", patched([](Bytes& b) { Put32(b, 18, 1000); Put32(b, 22, 1000); })},
        {"pixel offset past the end", patched([](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); })},
        {"palette larger than the depth", patched([](Bytes& b) { Put32(b, 46, 257); })},
        {"index past the palette", patched([](Bytes& b) { b[b.size() - 4] = 7; })},
    };
    for (const auto& [name, bytes] : cases) {
        TBitmap bmp;
        EXPECT_THROW(bmp.LoadFromBytes(bytes.data(), bytes.size()), EInvalidGraphic) << name;
        EXPECT_TRUE(bmp.Empty()) << name;
    }
    TBitmap bmp;
    Bytes stored = WithSize(good);
    stored.pop_back();  // the stored size now claims a byte more than there is
    EXPECT_THROW(bmp.ReadData(stored.data(), stored.size()), EInvalidGraphic);
    EXPECT_THROW(bmp.ReadData(stored.data(), 3), EInvalidGraphic);
}

// ---------------------------------------------------------------------------
// TJPEGImage

TEST(Jpeg, LoadingReadsTheHeaderOnlyAndTwoDrawsDecodeOnce) {
    const Bytes stream = FlatJpeg(40, 24, 0xFF0000);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(stream.data(), stream.size());
    EXPECT_EQ(jpeg.Width(), 40);
    EXPECT_EQ(jpeg.Height(), 24);
    EXPECT_FALSE(jpeg.Decoded());
    EXPECT_EQ(jpeg.DecodeCount(), 0);
    auto s = MakeSurface(50, 30, kGrey);
    TCanvas canvas(*s);
    jpeg.Draw(canvas, 0, 0);
    jpeg.Draw(canvas, 5, 5);
    EXPECT_EQ(jpeg.DecodeCount(), 1);
    EXPECT_TRUE(Near(At(s.get(), 1, 1), 0xFF0000, 6));
    EXPECT_TRUE(Near(At(s.get(), 44, 28), 0xFF0000, 6));
    EXPECT_EQ(At(s.get(), 46, 1), kGrey);
    EXPECT_EQ(At(s.get(), 1, 29), kGrey);
}

TEST(Jpeg, ColoursAndRowOrderComeOutRight) {
    // Top half green, bottom half blue, with a grey picture beside it.
    const Bytes stream = EncodeJpeg(16, 32, [](int, int y) { return y < 16 ? 0x00FF00u : 0x0000FFu; });
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(stream.data(), stream.size());
    jpeg.Decode();
    EXPECT_TRUE(Near(jpeg.PixelRGB(8, 4), 0x00FF00, 8));
    EXPECT_TRUE(Near(jpeg.PixelRGB(8, 28), 0x0000FF, 8));
    EXPECT_EQ(jpeg.PixelRGB(8, 28) >> 24, 0u) << "kept as 0x00RRGGBB";
    const Bytes greyStream = EncodeJpeg(8, 8, [](int, int) { return 0x60u; }, true);
    TJPEGImage grey;
    grey.LoadFromBytes(greyStream.data(), greyStream.size());
    grey.Decode();
    EXPECT_TRUE(Near(grey.PixelRGB(3, 3), 0x606060, 3));
}

TEST(Jpeg, DrawCopiesOnlyWhatTheClipLetsThrough) {
    const Bytes stream = FlatJpeg(32, 32, 0xFF0000);
    TJPEGImage jpeg;
    jpeg.ReadData(WithSize(stream).data(), stream.size() + 4);
    auto s = MakeSurface(40, 40, kGrey);
    TCanvas canvas(*s);
    canvas.SetOrigin(3, 4);
    canvas.SetClipRect({10, 12, 20, 18});
    jpeg.Draw(canvas, -8, -8);  // covers surface 0..26 x 0..27; only the clip gets paint
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inClip = x >= 10 && x < 20 && y >= 12 && y < 18;
            if (inClip) ASSERT_TRUE(Near(At(s.get(), x, y), 0xFF0000, 6)) << x << "," << y;
            else ASSERT_EQ(At(s.get(), x, y), kGrey) << x << "," << y;
        }
}

TEST(Jpeg, BrokenStreamsRaiseInvalidGraphic) {
    const Bytes good = FlatJpeg(16, 16, 0xFF0000);
    const size_t sof = MarkerOffset(good, 0xC0), scan = ScanDataOffset(good);
    ASSERT_GT(sof, 0u);
    ASSERT_GT(scan, sof);
    Bytes huge = good;
    huge[sof + 5] = 0xFF, huge[sof + 6] = 0xF0;  // height 65520
    huge[sof + 7] = 0xFF, huge[sof + 8] = 0xF0;  // width 65520
    Bytes zeroWidth = good;
    zeroWidth[sof + 7] = 0, zeroWidth[sof + 8] = 0;
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"start marker only", Bytes(good.begin(), good.begin() + 2)},
        {"cut in the tables", Bytes(good.begin(), good.begin() + sof / 2)},
        {"cut in the frame header", Bytes(good.begin(), good.begin() + sof + 6)},
        {"cut in the scan header", Bytes(good.begin(), good.begin() + scan - 6)},
        {"absurd size", huge},
        {"zero width", zeroWidth},
    };
    for (const auto& [name, bytes] : cases) {
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromBytes(bytes.data(), bytes.size());
            ADD_FAILURE() << name << ": no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_FALSE(e.Message.empty()) << name;
        }
        EXPECT_TRUE(jpeg.Empty()) << name;
    }
    TJPEGImage jpeg;
    const Bytes stored = WithSize(good);
    EXPECT_THROW(jpeg.ReadData(stored.data(), stored.size() - 1), EInvalidGraphic);

    // Cut just before the last table selector: the header still reads, but
    // the scan names a table that does not exist, which only decoding sees.
    const Bytes noTable(good.begin(), good.begin() + scan - 4);
    jpeg.LoadFromBytes(noTable.data(), noTable.size());
    auto s = MakeSurface(20, 20, kGrey);
    TCanvas canvas(*s);
    EXPECT_THROW(jpeg.Draw(canvas, 0, 0), EInvalidGraphic);
    EXPECT_FALSE(jpeg.Decoded());
    EXPECT_EQ(jpeg.DecodeCount(), 0);
    EXPECT_EQ(At(s.get(), 0, 0), kGrey);
}

TEST(Jpeg, StreamCutInTheScanShowsItsDecodedPartAndGreyBelow) {
    const Bytes good = FlatJpeg(16, 128, 0xFF0000);
    const size_t scan = ScanDataOffset(good);
    const Bytes cut(good.begin(), good.begin() + scan + (good.size() - scan) / 3);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(cut.data(), cut.size());
    auto s = MakeSurface(16, 128, 0);
    TCanvas canvas(*s);
    ASSERT_NO_THROW(jpeg.Draw(canvas, 0, 0));
    EXPECT_EQ(jpeg.DecodeCount(), 1);
    EXPECT_TRUE(Near(At(s.get(), 4, 2), 0xFF0000, 6)) << "the part that arrived";
    EXPECT_TRUE(Near(At(s.get(), 4, 125), 0x808080, 3)) << "the missing part is mid-grey";
}

// ---------------------------------------------------------------------------
// Drawing at a form's scale

TEST(ScaledDrawing, AtOneToOneItIsThePlainDrawToTheBit) {
    const Bytes stream = EncodeJpeg(24, 16, [](int x, int y) { return uint32_t(x * 10) << 16 | uint32_t(y * 15); });
    for (TScaleRatio same : {TScaleRatio{}, TScaleRatio{}.Then(19, 13).Then(13, 19)}) {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(stream.data(), stream.size());
        TBitmap bmp = LoadBitmap(MakeBmp(KeyedBitmap()));
        bmp.Transparent = true;
        auto plain = MakeSurface(30, 20, kGrey), scaled = MakeSurface(30, 20, kGrey);
        TCanvas p(*plain), q(*scaled);
        jpeg.Draw(p, 2, 1);
        bmp.Draw(p, 20, 12);
        jpeg.DrawScaled(q, 2, 1, same);
        bmp.DrawScaled(q, 20, 12, same);
        EXPECT_TRUE(same.Identity());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(plain->Raw(x, y), scaled->Raw(x, y)) << x << "," << y;
    }
}

// Every filter tap sums to one: a flat colour stays that colour exactly,
// enlarged or shrunk, whatever the ratio.
TEST(ScaledDrawing, ResamplingKeepsAFlatColourExactly) {
    const std::vector<uint32_t> flat(7 * 5, 0xFF123456u);
    for (auto [w, h] : {std::pair{11, 13}, {3, 2}, {14, 10}, {7, 5}, {1, 1}}) {
        const std::vector<uint32_t> out = ResamplePixels(flat.data(), 7, 5, w, h);
        ASSERT_EQ(out.size(), size_t(w) * h);
        for (uint32_t p : out) ASSERT_EQ(p, 0xFF123456u) << w << "x" << h;
    }
}

// A keyed bitmap scaled by 5/2 over grey: the key's magenta is in no pixel,
// not even mixed into the edge, where the red square is blended with the
// grey behind it instead; its middle is solid red at the scaled size.
TEST(ScaledDrawing, BitmapKeyGivesNoColourToTheEdge) {
    BmpLayout layout;
    layout.bitsPerPixel = 24;
    layout.rows.assign(8, std::vector<uint32_t>(8, kMagenta));
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) layout.rows[y][x] = 0xFF0000;
    TBitmap bmp = LoadBitmap(MakeBmp(layout));
    bmp.Transparent = true;
    auto s = MakeSurface(24, 24, kGrey);
    TCanvas canvas(*s);
    bmp.DrawScaled(canvas, 2, 2, TScaleRatio{}.Then(5, 2));  // 20 x 20 at 2,2
    int solid = 0, mixed = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t p = At(s.get(), x, y);
            const int g = (p >> 8) & 0xFF, b = p & 0xFF;
            ASSERT_EQ(g, b) << x << "," << y << ": only red over grey, no magenta";
            if (p == 0xFF0000) ++solid;
            else if (p != kGrey) ++mixed;
        }
    EXPECT_EQ(At(s.get(), 12, 12), 0xFF0000u);
    EXPECT_EQ(At(s.get(), 3, 3), kGrey) << "the key itself is not drawn";
    EXPECT_GE(solid, 8 * 8) << "the 10 x 10 square, less its soft edge";
    EXPECT_GT(mixed, 0) << "the edge is blended, not stepped";
    bmp.Transparent = false;
    bmp.DrawScaled(canvas, 2, 2, TScaleRatio{}.Then(5, 2));
    EXPECT_EQ(At(s.get(), 3, 3), kMagenta) << "an opaque bitmap draws its key colour too";
    EXPECT_EQ(At(s.get(), 21, 21), kMagenta);
    EXPECT_EQ(At(s.get(), 22, 22), kGrey) << "20 x 20, no more";
}

// 2/1 is one of libjpeg's own scales and 19/13 is not (decoded at 12/8 and
// resampled down): both come out at the MulDiv size, the right way up, and
// each ratio is decoded once however often it is drawn; the full-size
// picture is never made.
TEST(ScaledDrawing, JpegDecodesOnceAtTheDrawnSize) {
    const Bytes stream = EncodeJpeg(40, 48, [](int, int y) { return y < 24 ? 0x00FF00u : 0x0000FFu; });
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(stream.data(), stream.size());
    struct Case { int m, d, width, height; };
    int decodes = 0;
    for (Case c : {Case{2, 1, 80, 96}, Case{19, 13, 58, 70}, Case{9, 13, 28, 33}}) {
        SCOPED_TRACE(std::to_string(c.m) + "/" + std::to_string(c.d));
        auto s = MakeSurface(90, 100, kGrey);
        TCanvas canvas(*s);
        const TScaleRatio ratio = TScaleRatio{}.Then(c.m, c.d);
        jpeg.DrawScaled(canvas, 0, 0, ratio);
        jpeg.DrawScaled(canvas, 0, 0, ratio);
        EXPECT_EQ(jpeg.DecodeCount(), ++decodes);
        EXPECT_TRUE(Near(At(s.get(), c.width / 2, 1), 0x00FF00, 10));
        EXPECT_TRUE(Near(At(s.get(), c.width / 2, c.height / 4), 0x00FF00, 10));
        EXPECT_TRUE(Near(At(s.get(), c.width / 2, c.height * 3 / 4), 0x0000FF, 10));
        EXPECT_TRUE(Near(At(s.get(), c.width - 1, c.height - 1), 0x0000FF, 10));
        EXPECT_EQ(At(s.get(), c.width, c.height - 1), kGrey);
        EXPECT_EQ(At(s.get(), c.width - 1, c.height), kGrey);
    }
    EXPECT_FALSE(jpeg.Decoded());
}

// A stream that fails to decode fails once at its scale too, and is then
// drawn as nothing instead of failing on every repaint.
TEST(ScaledDrawing, JpegThatCannotBeDecodedFailsOnce) {
    const Bytes good = FlatJpeg(16, 16, 0xFF0000);
    const Bytes noTable(good.begin(), good.begin() + ScanDataOffset(good) - 4);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(noTable.data(), noTable.size());
    auto s = MakeSurface(30, 30, kGrey);
    TCanvas canvas(*s);
    const TScaleRatio ratio = TScaleRatio{}.Then(3, 2);
    EXPECT_THROW(jpeg.DrawScaled(canvas, 0, 0, ratio), EInvalidGraphic);
    EXPECT_NO_THROW(jpeg.DrawScaled(canvas, 0, 0, ratio));
    EXPECT_EQ(At(s.get(), 5, 5), kGrey);
}

// Decoded ahead on a worker: the draw takes the worker's pixels, which are
// those it would have decoded itself, at one-to-one and scaled alike, and
// counts one decode; a draw at another size than the one prepared decodes
// again (and the prepared one counts too, as work done).
TEST(DecodedAhead, DrawsTheSamePixelsAsADecodeAtTheDraw) {
    const Bytes stream = EncodeJpeg(64, 40, [](int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 6) << 8 | 0x40; });
    struct Case { const char* what; TScaleRatio prepared, drawn; int decodes; };
    const TScaleRatio one, twice = one.Then(2, 1), odd = one.Then(19, 13);
    for (const Case& c : {Case{"1/1", one, one, 1}, Case{"2/1", twice, twice, 1}, Case{"19/13", odd, odd, 1},
                          Case{"prepared 19/13, drawn 1/1", odd, one, 2},
                          Case{"prepared 1/1, drawn 2/1", one, twice, 2}}) {
        SCOPED_TRACE(c.what);
        TJPEGImage ahead, plain;
        ahead.LoadFromBytes(stream.data(), stream.size());
        plain.LoadFromBytes(stream.data(), stream.size());
        ahead.PrepareAhead(c.prepared);
        EXPECT_TRUE(ahead.DecodingAhead());
        auto a = MakeSurface(140, 90, kGrey), b = MakeSurface(140, 90, kGrey);
        TCanvas ca(*a), cb(*b);
        ahead.DrawScaled(ca, 3, 2, c.drawn);
        plain.DrawScaled(cb, 3, 2, c.drawn);
        EXPECT_FALSE(ahead.DecodingAhead());
        EXPECT_EQ(ahead.DecodeCount(), c.decodes);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 140; ++x) ASSERT_EQ(a->Raw(x, y), b->Raw(x, y)) << x << "," << y;
        // Asked again once drawn, there is nothing left to prepare.
        ahead.PrepareAhead(c.drawn);
        EXPECT_FALSE(ahead.DecodingAhead());
    }
}

// A failure on the worker is raised by the draw, on the drawing thread,
// once; later draws paint nothing and raise nothing, as without a worker.
TEST(DecodedAhead, AFailureIsRaisedOnceByTheDraw) {
    const Bytes good = FlatJpeg(16, 16, 0xFF0000);
    const Bytes noTable(good.begin(), good.begin() + ScanDataOffset(good) - 4);
    for (TScaleRatio ratio : {TScaleRatio{}, TScaleRatio{}.Then(3, 2)}) {
        SCOPED_TRACE(ratio.m);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(noTable.data(), noTable.size());
        jpeg.PrepareAhead(ratio);
        auto s = MakeSurface(30, 30, kGrey);
        TCanvas canvas(*s);
        EXPECT_THROW(jpeg.DrawScaled(canvas, 0, 0, ratio), EInvalidGraphic);
        EXPECT_NO_THROW(jpeg.DrawScaled(canvas, 0, 0, ratio));
        EXPECT_EQ(At(s.get(), 5, 5), kGrey);
        EXPECT_EQ(jpeg.DecodeCount(), 0);
    }
}

// The worker reads the picture's stream: a picture destroyed or loaded
// anew while it runs waits for it first (the sanitizers see no use after
// free and no leak), and a new stream is drawn, not what the worker made
// of the old one.
TEST(DecodedAhead, DestroyingOrReloadingWhileItRunsIsSafe) {
    const Bytes big = EncodeJpeg(1600, 1200, [](int x, int y) { return uint32_t(x ^ y) & 0xFFFFFF; });
    for (int i = 0; i < 3; ++i) {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(big.data(), big.size());
        jpeg.PrepareAhead(TScaleRatio{}.Then(i + 1, 3));
    }
    const Bytes red = FlatJpeg(8, 8, 0xFF0000);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(big.data(), big.size());
    jpeg.PrepareAhead({});
    jpeg.LoadFromBytes(red.data(), red.size());
    EXPECT_FALSE(jpeg.DecodingAhead());
    auto s = MakeSurface(8, 8, kGrey);
    TCanvas canvas(*s);
    jpeg.Draw(canvas, 0, 0);
    EXPECT_TRUE(Near(At(s.get(), 4, 4), 0xFF0000, 6));
    EXPECT_EQ(jpeg.DecodeCount(), 1);
}

// ---------------------------------------------------------------------------
// TPicture

namespace {

Bytes PictureData(const std::string& className, const Bytes& graphicData) {
    Bytes b(1 + className.size() + graphicData.size());
    b[0] = uint8_t(className.size());
    std::copy(graphicData.begin(), graphicData.end(),
              std::copy(className.begin(), className.end(), b.begin() + 1));
    return b;
}

void SetData(TPicture& picture, const Bytes& data) {
    TPropValue v;
    v.type = TValueType::vaBinary;
    v.binary = data;
    std::vector<std::function<void()>> fixups;
    TReadContext context{nullptr, "Form.Image1.Picture.Data", &fixups};
    const TPropSetter* setter = TPicture::ClassProperties().FindSetter("Data");
    ASSERT_NE(setter, nullptr);
    (*setter)(picture, v, context);
}

}  // namespace

TEST(Picture, DataMakesTheNamedGraphic) {
    RegisterJPEGImage();
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    SetData(picture, PictureData("TBitmap", WithSize(MakeBmp(KeyedBitmap()))));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 3);

    SetData(picture, PictureData("TJPEGImage", WithSize(FlatJpeg(20, 10, 0x0000FF))));
    auto* jpeg = dynamic_cast<TJPEGImage*>(picture.Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(picture.Width(), 20);
    EXPECT_EQ(jpeg->DecodeCount(), 0) << "reading a definition decodes nothing";
    EXPECT_EQ(changes, 2);
}

// The stored form is an int32 size, then that many bytes of the file; the
// size is checked the same way for every format, each naming the fault in
// its own words, and only the bytes it counts reach the format's loader.
TEST(Picture, StoredSizeIsCheckedForEveryFormat) {
    const Bytes bmp = MakeBmp(KeyedBitmap()), jpeg = FlatJpeg(20, 10, 0x0000FF);
    const auto counted = [](const Bytes& file, size_t count) {
        Bytes b = WithSize(file);
        Put32(b, 0, uint32_t(count));
        return b;
    };
    const auto bitmap = [] { return std::make_unique<TBitmap>(); };
    const auto jpegImage = [] { return std::make_unique<TJPEGImage>(); };
    const struct {
        const char* what;
        std::function<std::unique_ptr<TGraphic>()> make;
        Bytes data;
        const char* message;
    } cases[] = {
        {"bitmap, size cut", bitmap, {4, 0, 0}, "Bitmap image is not valid: stored size missing"},
        {"bitmap, size past the data", bitmap, counted(bmp, bmp.size() + 1),
         "Bitmap image is not valid: stored data is truncated"},
        {"jpeg, size cut", jpegImage, {}, "JPEG data: stored size missing"},
        {"jpeg, size past the data", jpegImage, counted(jpeg, jpeg.size() + 1),
         "JPEG data: stored stream is truncated"},
        // The count leaves out the last row: the bytes after it are not the
        // bitmap's, so its pixels are cut short.
        {"bitmap, a file longer than its count", bitmap, counted(bmp, bmp.size() - 4),
         "Bitmap image is not valid: pixel data runs past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TGraphic> graphic = c.make();
        try {
            graphic->ReadData(c.data.data(), c.data.size());
            ADD_FAILURE() << "read without failure";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_TRUE(graphic->Empty());
    }
}

TEST(Picture, BadDataRaisesAndKeepsTheOldGraphic) {
    RegisterJPEGImage();
    TPicture picture;
    SetData(picture, PictureData("TBitmap", WithSize(MakeBmp(KeyedBitmap()))));
    TGraphic* before = picture.Graphic();
    try {
        SetData(picture, PictureData("TFoo", {1, 2, 3}));
        ADD_FAILURE() << "unknown class accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Unknown picture format TFoo");
    }
    Bytes cutName = PictureData("TJPEGImage", {});
    cutName.resize(5);
    EXPECT_THROW(SetData(picture, cutName), EInvalidGraphic);
    EXPECT_THROW(SetData(picture, {}), EInvalidGraphic);
    EXPECT_THROW(SetData(picture, PictureData("TJPEGImage", WithSize({0xFF, 0xD8, 0xFF}))),
                 EInvalidGraphic);
    EXPECT_EQ(picture.Graphic(), before);
}
