// BMP pictures. The bytes come from form definitions, which may be damaged,
// so every size and offset is checked against the data before it is read.
#include "graphics.h"

#include <algorithm>
#include <cstring>

#include "littleendian.h"
#include "scaling.h"

namespace vcl {

namespace {

// Decodes uncompressed BMP data into a top-down array of 0x00RRGGBB pixels and serves drawing,
// scaling and colour queries from that array. ParseLayout checks the headers, palette and pixel
// range and fills a BmpLayout; DecodeRow then relies on those checks and tests only palette
// indexes itself. LoadFromBytes replaces the picture's members after every row has decoded, so
// damaged data throws and leaves the previous picture in place. The bottom-left pixel supplies the
// transparent colour.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; V4/V5 only add fields
constexpr int32_t kMaxSide = 16384;
constexpr uint32_t kCompressionNone = 0;  // BI_RGB

[[noreturn]] void Invalid(const std::string& why) { throw EInvalidGraphic("Bitmap image is not valid: " + why); }

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(ReadLE32(p)); }

struct BmpLayout {
    int width = 0, height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    size_t stride = 0;                 // bytes per stored row
    // Points into the caller's bytes, so a layout must not outlive the buffer it was parsed from.
    const uint8_t* bits = nullptr;     // first stored row
    std::vector<uint32_t> palette;     // 0x00RRGGBB
};

void ReadDimensions(const uint8_t* info, BmpLayout& bmp) {
    const int32_t width = I32(info + 4), height = I32(info + 8);
    if (width <= 0 || width > kMaxSide) Invalid("width out of range");
    // The range is checked before the sign is dropped below: the lowest int32_t has no positive
    // counterpart, and negating it would overflow.
    if (height == 0 || height < -kMaxSide || height > kMaxSide) Invalid("height out of range");
    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    bmp.topDown = height < 0;
    if (uint64_t(bmp.width) * uint64_t(bmp.height) > kMaxPicturePixels) Invalid("too many pixels");
}

void ReadFormat(const uint8_t* info, BmpLayout& bmp) {
    if (ReadLE16(info + 12) != 1) Invalid("plane count is not 1");
    bmp.bitsPerPixel = ReadLE16(info + 14);
    switch (bmp.bitsPerPixel) {
        case 1: case 4: case 8: case 24: case 32: break;
        default: Invalid("unsupported bit depth " + std::to_string(bmp.bitsPerPixel));
    }
    if (ReadLE32(info + 16) != kCompressionNone) Invalid("compressed bitmaps are not supported");
}

void ReadPalette(const uint8_t* data, size_t size, uint32_t headerSize, const uint8_t* info,
                 BmpLayout& bmp) {
    if (bmp.bitsPerPixel > 8) return;
    const uint32_t maxEntries = 1u << bmp.bitsPerPixel;
    const uint32_t used = ReadLE32(info + 32);
    if (used > maxEntries) Invalid("palette larger than the bit depth allows");
    // A stored count of zero means a full table, so 8 bits per pixel gives 256 entries.
    const uint32_t entries = used ? used : maxEntries;
    // The palette follows the information header at its stated size, so the extra fields of longer
    // headers are skipped; a 40-byte header puts it at offset 54.
    const uint64_t start = kFileHeaderSize + uint64_t(headerSize);
    if (start + uint64_t(entries) * 4 > size) Invalid("palette runs past the end");
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* q = data + start + i * 4;  // blue, green, red, reserved
        bmp.palette.push_back(uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
    }
}

BmpLayout ParseLayout(const uint8_t* data, size_t size) {
    // Covers every fixed header field read below, and keeps the subtraction in the header size
    // check from wrapping.
    if (size < kFileHeaderSize + kInfoHeaderSize) Invalid("too short");
    if (data[0] != 'B' || data[1] != 'M') Invalid("no BM signature");
    const uint32_t pixelOffset = ReadLE32(data + 10);
    const uint8_t* info = data + kFileHeaderSize;
    const uint32_t headerSize = ReadLE32(info);
    if (headerSize < kInfoHeaderSize || headerSize > size - kFileHeaderSize)
        Invalid("unsupported or truncated information header");
    BmpLayout bmp;
    ReadDimensions(info, bmp);
    ReadFormat(info, bmp);
    ReadPalette(data, size, headerSize, info, bmp);
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
    // 4, so the stride is 16 bytes for 15 bytes of colour.
    bmp.stride = (uint64_t(bmp.width) * bmp.bitsPerPixel + 31) / 32 * 4;
    // The offset is tested first; otherwise size - pixelOffset could wrap to a huge value and let
    // the rows through.
    if (pixelOffset > size || uint64_t(bmp.stride) * bmp.height > size - pixelOffset)
        Invalid("pixel data runs past the end");
    bmp.bits = data + pixelOffset;
    return bmp;
}

uint32_t PaletteColor(const BmpLayout& bmp, unsigned index) {
    // A palette may hold fewer entries than the bit depth can address, so each index needs its own
    // check.
    if (index >= bmp.palette.size()) Invalid("pixel refers past the palette");
    return bmp.palette[index];
}

// One stored row into 0x00RRGGBB pixels.
void DecodeRow(const BmpLayout& bmp, const uint8_t* row, uint32_t* out) {
    const int bpp = bmp.bitsPerPixel;
    for (int x = 0; x < bmp.width; ++x) {
        if (bpp <= 8) {
            const int bit = x * bpp;
            // At 4 bits per pixel, x = 0 gives shift 4 and x = 1 gives shift 0; at 1 bit, x = 10
            // reads byte 1 with shift 5.
            const unsigned shift = 8 - bpp - bit % 8;  // leftmost pixel in the high bits
            out[x] = PaletteColor(bmp, (row[bit / 8] >> shift) & ((1u << bpp) - 1));
        } else {
            const uint8_t* p = row + size_t(x) * (bpp / 8);  // blue, green, red[, unused]
            out[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
}

}  // namespace

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromBytes(const uint8_t* data, size_t size) {
    const BmpLayout bmp = ParseLayout(data, size);
    std::vector<uint32_t> pixels(size_t(bmp.width) * bmp.height);
    for (int y = 0; y < bmp.height; ++y) {
        // With three rows stored bottom-up, y = 0 reads stored row 2.
        const int stored = bmp.topDown ? y : bmp.height - 1 - y;  // bottom-up unless top-down
        DecodeRow(bmp, bmp.bits + size_t(stored) * bmp.stride, pixels.data() + size_t(y) * bmp.width);
    }
    pixels_ = std::move(pixels);
    width_ = bmp.width;
    height_ = bmp.height;
    DropScaled();
}

std::string TBitmap::StoredFaultMessage(TStoredFault fault) const {
    return fault == TStoredFault::SizeMissing ? "Bitmap image is not valid: stored size missing"
                                              : "Bitmap image is not valid: stored data is truncated";
}

void TBitmap::Draw(TCanvas& canvas, int x, int y) {
    if (Empty()) return;
    const uint32_t key = PixelRGB(0, height_ - 1);
    canvas.DrawPixels(x, y, pixels_.data(), width_, height_, width_, Transparent ? &key : nullptr);
}

std::vector<uint32_t> TBitmap::MakeScaled(int width, int height) {
    if (Empty()) return {};
    const uint32_t key = PixelRGB(0, height_ - 1);
    std::vector<uint32_t> covered(pixels_.size());
    // Pixels of the key colour become 0 and all others get a full top byte, so opaque black
    // (0xFF000000) stays distinct from a transparent pixel.
    for (size_t i = 0; i < pixels_.size(); ++i)
        covered[i] = Transparent && pixels_[i] == key ? 0 : pixels_[i] | 0xFF000000u;
    return ResamplePixels(covered.data(), width_, height_, width, height);
}

// Swaps red and blue for TColor, which keeps red in the low byte: 0x112233 becomes 0x332211. The
// answer does not depend on whether Transparent is set.
TColor TBitmap::TransparentColor() const {
    if (Empty()) return clNone;
    const uint32_t rgb = PixelRGB(0, height_ - 1);
    return static_cast<TColor>((rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);
}

// Coordinates outside the picture give 0, which a caller cannot tell from a black pixel.
uint32_t TBitmap::PixelRGB(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[size_t(y) * width_ + x];
}

// Sorts a copy so that equal colours become neighbours, then counts the distinct ones; the
// transparent colour counts too, and an empty picture gives 0.
int TBitmap::ColorsUsed() const {
    std::vector<uint32_t> colors = pixels_;
    std::sort(colors.begin(), colors.end());
    return static_cast<int>(std::unique(colors.begin(), colors.end()) - colors.begin());
}

}  // namespace vcl
