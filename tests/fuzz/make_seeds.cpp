// Writes the fuzzers' starting inputs: tiny JPEGs, BMPs and form definitions,
// one for each kind of stream the loaders know, a few hundred bytes each so
// that a fuzzer spends its time mutating them rather than decoding large
// pictures. Each seed is first fed to the loader it is written for, and the
// tool fails unless that loader takes it or refuses it as the seed intends:
// a seed that stops in a header check the fuzzer would reach anyway is
// wasted.
//
//   make_seeds <folder>    writes <folder>/fuzz_jpeg, fuzz_bitmap, fuzz_form_reader
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "graphics.h"
#include "streaming.h"
#include "sysutils.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vcl::TValueType;
namespace fs = std::filesystem;

int failures = 0;

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// `refusal` empty: the loader must take the seed; else it must raise
// vcl::Exception with a message that holds `refusal`.
void Check(const std::string& name, const std::string& refusal, const std::function<void()>& load) {
    std::string outcome;
    try {
        load();
    } catch (const vcl::Exception& e) {
        outcome = e.what();
    }
    const bool ok = refusal.empty() ? outcome.empty()
                                    : !outcome.empty() && outcome.find(refusal) != std::string::npos;
    if (ok) return;
    std::cerr << "make_seeds: " << name << ": expected "
              << (refusal.empty() ? "it to load" : "a refusal naming '" + refusal + "'") << ", got "
              << (outcome.empty() ? "a load" : "'" + outcome + "'") << "\n";
    ++failures;
}

void AppendU16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void AppendU32(Bytes& out, uint32_t v) {
    AppendU16(out, v & 0xFFFF);
    AppendU16(out, v >> 16);
}

// ---------------------------------------------------------------------------
// JPEG, written with libjpeg's own compressor.

struct JpegRecipe {
    std::string name;
    J_COLOR_SPACE in = JCS_RGB;   // what the pixels are
    J_COLOR_SPACE out = JCS_YCbCr;  // what the stream holds
    int hSample = 2, vSample = 2;   // of the first component
    bool progressive = false, arithmetic = false, optimize = false, comment = false;
    unsigned restartMcus = 0;
    int width = 13, height = 9;     // not a whole number of MCUs
};

int Components(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

Bytes EncodeJpeg(const JpegRecipe& recipe) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);  // a failure here is the tool's own fault: exit is fine
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = recipe.width;
    c.image_height = recipe.height;
    c.input_components = Components(recipe.in);
    c.in_color_space = recipe.in;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, recipe.out);
    jpeg_set_quality(&c, 60, TRUE);
    c.comp_info[0].h_samp_factor = recipe.hSample;
    c.comp_info[0].v_samp_factor = recipe.vSample;
    c.arith_code = recipe.arithmetic;
    c.optimize_coding = recipe.optimize;
    c.restart_interval = recipe.restartMcus;
    if (recipe.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (recipe.comment) jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>("seed"), 4);
    const int n = c.input_components;
    std::vector<JSAMPLE> row(size_t(recipe.width) * n);
    while (c.next_scanline < c.image_height) {
        const unsigned y = c.next_scanline;
        for (int x = 0; x < recipe.width; ++x)
            for (int k = 0; k < n; ++k) row[size_t(x) * n + k] = JSAMPLE((x * 37 + y * 71 + k * 53) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// The installed libjpeg holds 8-bit samples only and cannot write a 12-bit
// stream, so the 12-bit seed is a baseline one whose frame header claims an
// extended-sequential 12-bit frame: the decoder must refuse it from the
// header alone.
Bytes ClaimTwelveBits(Bytes jpeg) {
    for (size_t i = 2; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = 0xC1;
            jpeg[i + 4] = 12;
            return jpeg;
        }
    std::cerr << "make_seeds: no SOF0 marker to rewrite\n";
    std::exit(1);
}

void CheckJpeg(const std::string& name, const Bytes& bytes, const std::string& refusal, int width,
               int height) {
    Check(name, refusal, [&] {
        vcl::TJPEGImage jpeg;
        jpeg.LoadFromBytes(bytes.data(), bytes.size());
        jpeg.Decode();
        if (jpeg.Width() != width || jpeg.Height() != height || !jpeg.Decoded())
            throw vcl::Exception("decoded to the wrong size");
    });
}

void WriteJpegSeeds(const fs::path& folder) {
    const JpegRecipe recipes[] = {
        {.name = "baseline-420"},
        {.name = "baseline-444-comment", .hSample = 1, .vSample = 1, .comment = true},
        {.name = "baseline-422-optimized", .vSample = 1, .optimize = true},
        {.name = "progressive", .progressive = true},
        {.name = "restart-every-mcu", .restartMcus = 1},
        {.name = "progressive-restart", .progressive = true, .restartMcus = 2},
        {.name = "greyscale", .in = JCS_GRAYSCALE, .out = JCS_GRAYSCALE, .hSample = 1, .vSample = 1},
        {.name = "greyscale-progressive", .in = JCS_GRAYSCALE, .out = JCS_GRAYSCALE, .hSample = 1,
         .vSample = 1, .progressive = true},
        {.name = "rgb", .out = JCS_RGB, .hSample = 1, .vSample = 1},
        {.name = "arithmetic", .arithmetic = true},
        {.name = "arithmetic-progressive-restart", .progressive = true, .arithmetic = true,
         .restartMcus = 1},
        {.name = "cmyk", .in = JCS_CMYK, .out = JCS_CMYK, .hSample = 1, .vSample = 1},
        {.name = "ycck", .in = JCS_CMYK, .out = JCS_YCCK},
        {.name = "one-pixel", .width = 1, .height = 1},
    };
    for (const JpegRecipe& recipe : recipes) {
        const Bytes bytes = EncodeJpeg(recipe);
        const bool cmyk = recipe.in == JCS_CMYK;
        CheckJpeg(recipe.name, bytes, cmyk ? "colour space" : "", recipe.width, recipe.height);
        Write(folder, recipe.name + ".jpg", bytes);
    }
    const Bytes baseline = EncodeJpeg(recipes[0]);
    // Cut halfway through the entropy-coded data: what arrived is shown,
    // grey below.
    size_t scan = 2;
    while (scan + 1 < baseline.size() && !(baseline[scan] == 0xFF && baseline[scan + 1] == 0xDA)) ++scan;
    const Bytes cut(baseline.begin(), baseline.begin() + (scan + baseline.size()) / 2);
    CheckJpeg("truncated", cut, "", 13, 9);
    Write(folder, "truncated.jpg", cut);
    const Bytes twelve = ClaimTwelveBits(baseline);
    CheckJpeg("12-bit", twelve, "precision 12", 13, 9);
    Write(folder, "12-bit.jpg", twelve);
}

// ---------------------------------------------------------------------------
// BMP, written field by field.

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

struct BmpRecipe {
    std::string name;
    int bits = 24;
    uint32_t compression = kRgb;
    bool topDown = false;
    uint32_t headerSize = 40;  // 108 and 124: the V4 and V5 headers
    uint32_t colorsUsed = 0;
    std::string refusal;       // empty: must load
};

constexpr int kBmpWidth = 5, kBmpHeight = 3;  // rows of 5 pixels need padding at every depth

uint32_t PaletteEntry(unsigned i) { return (i * 0x3F1D27u + 0x102030u) & 0xFFFFFF; }
unsigned PaletteIndex(int x, int y, unsigned entries) { return unsigned(x + 2 * y) % entries; }
uint32_t DirectColor(int x, int y) { return uint32_t(x * 50) << 16 | uint32_t(y * 80) << 8 | 0x40; }

// Stored row y (0 = top of the picture), uncompressed.
Bytes PlainRow(const BmpRecipe& recipe, int y, unsigned entries) {
    Bytes row;
    if (recipe.bits <= 8) {
        unsigned acc = 0, filled = 0;
        for (int x = 0; x < kBmpWidth; ++x) {
            acc = acc << recipe.bits | PaletteIndex(x, y, entries);
            filled += recipe.bits;
            if (filled == 8) { row.push_back(uint8_t(acc)); acc = filled = 0; }
        }
        if (filled) row.push_back(uint8_t(acc << (8 - filled)));
    } else {
        for (int x = 0; x < kBmpWidth; ++x) {
            const uint32_t rgb = DirectColor(x, y);
            if (recipe.bits == 16 && recipe.compression == kBitfields)  // 5-6-5
                AppendU16(row, (rgb >> 19) << 11 | ((rgb >> 10) & 63) << 5 | (rgb & 0xFF) >> 3);
            else if (recipe.bits == 16)  // 5-5-5
                AppendU16(row, (rgb >> 19) << 10 | ((rgb >> 11) & 31) << 5 | (rgb & 0xFF) >> 3);
            else for (int k = 0; k < recipe.bits / 8; ++k) row.push_back(uint8_t(k < 3 ? rgb >> (8 * k) : 0));
        }
    }
    while (row.size() % 4) row.push_back(0);
    return row;
}

// One run-length row: the first two pixels as runs (RLE4: one run of two
// alternating pixels), the rest in absolute mode, then end of line.
Bytes RunLengthRow(const BmpRecipe& recipe, int y, unsigned entries) {
    const bool four = recipe.compression == kRle4;
    auto index = [&](int x) { return uint8_t(PaletteIndex(x, y, entries)); };
    Bytes row = four ? Bytes{2, uint8_t(index(0) << 4 | index(1))} : Bytes{1, index(0), 1, index(1)};
    const int rest = kBmpWidth - 2;
    row.insert(row.end(), {0, uint8_t(rest)});
    Bytes literal;
    for (int x = 2; x < kBmpWidth; x += four ? 2 : 1)
        literal.push_back(four ? uint8_t(index(x) << 4 | (x + 1 < kBmpWidth ? index(x + 1) : 0)) : index(x));
    if (literal.size() % 2) literal.push_back(0);
    row.insert(row.end(), literal.begin(), literal.end());
    row.insert(row.end(), {0, 0});
    return row;
}

Bytes EncodeBmp(const BmpRecipe& recipe) {
    const bool paletted = recipe.bits <= 8;
    const unsigned entries = !paletted ? 0 : recipe.colorsUsed ? recipe.colorsUsed : 1u << recipe.bits;
    const bool rle = recipe.compression == kRle8 || recipe.compression == kRle4;
    Bytes bits;
    for (int i = 0; i < kBmpHeight; ++i) {
        const int y = recipe.topDown ? i : kBmpHeight - 1 - i;
        const Bytes row = rle ? RunLengthRow(recipe, y, entries) : PlainRow(recipe, y, entries);
        bits.insert(bits.end(), row.begin(), row.end());
    }
    if (rle) bits.insert(bits.end(), {0, 1});
    // BI_BITFIELDS after a 40-byte header: three masks follow it; the V4
    // and V5 headers hold their masks inside.
    Bytes masks;
    if (recipe.compression == kBitfields && recipe.headerSize == 40) {
        const bool wide = recipe.bits == 32;
        for (uint32_t m : {wide ? 0xFF0000u : 0xF800u, wide ? 0xFF00u : 0x7E0u, wide ? 0xFFu : 0x1Fu})
            AppendU32(masks, m);
    }
    const uint32_t offset = 14 + recipe.headerSize + uint32_t(masks.size()) + entries * 4;
    Bytes out = {'B', 'M'};
    AppendU32(out, offset + uint32_t(bits.size()));
    AppendU32(out, 0);
    AppendU32(out, offset);
    AppendU32(out, recipe.headerSize);
    AppendU32(out, kBmpWidth);
    AppendU32(out, uint32_t(recipe.topDown ? -kBmpHeight : kBmpHeight));
    AppendU16(out, 1);
    AppendU16(out, recipe.bits);
    AppendU32(out, recipe.compression);
    AppendU32(out, uint32_t(bits.size()));
    AppendU32(out, 2835);  // 72 dpi
    AppendU32(out, 2835);
    AppendU32(out, recipe.colorsUsed);
    AppendU32(out, 0);
    if (recipe.headerSize > 40) {
        // V4/V5: masks (red, green, blue, alpha), "sRGB", then zeros.
        for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) AppendU32(out, m);
        out.insert(out.end(), {'B', 'G', 'R', 's'});
        out.resize(14 + recipe.headerSize, 0);
    }
    out.insert(out.end(), masks.begin(), masks.end());
    for (unsigned i = 0; i < entries; ++i) AppendU32(out, PaletteEntry(i));
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// A loaded seed must show its top-left and bottom-right pixels where the
// generator put them, which tells the top-down from the bottom-up path.
void CheckBmp(const BmpRecipe& recipe, const Bytes& bytes) {
    const unsigned entries = recipe.colorsUsed ? recipe.colorsUsed : 1u << std::min(recipe.bits, 8);
    auto expected = [&](int x, int y) {
        return recipe.bits <= 8 ? PaletteEntry(PaletteIndex(x, y, entries)) : DirectColor(x, y);
    };
    Check(recipe.name, recipe.refusal, [&] {
        vcl::TBitmap bitmap;
        bitmap.LoadFromBytes(bytes.data(), bytes.size());
        const int r = kBmpWidth - 1, b = kBmpHeight - 1;
        if (bitmap.Width() != kBmpWidth || bitmap.Height() != kBmpHeight ||
            bitmap.PixelRGB(0, 0) != expected(0, 0) || bitmap.PixelRGB(r, b) != expected(r, b))
            throw vcl::Exception("pixels not where they were written");
    });
}

void WriteBmpSeeds(const fs::path& folder) {
    const BmpRecipe recipes[] = {
        {.name = "1-bit", .bits = 1},
        {.name = "1-bit-top-down", .bits = 1, .topDown = true},
        {.name = "4-bit", .bits = 4},
        {.name = "4-bit-top-down", .bits = 4, .topDown = true},
        {.name = "8-bit", .bits = 8},
        {.name = "8-bit-top-down-short-palette", .bits = 8, .topDown = true, .colorsUsed = 7},
        {.name = "24-bit", .bits = 24},
        {.name = "24-bit-top-down", .bits = 24, .topDown = true},
        {.name = "32-bit", .bits = 32},
        {.name = "32-bit-v5-header", .bits = 32, .headerSize = 124},
        {.name = "24-bit-v4-header-top-down", .bits = 24, .topDown = true, .headerSize = 108},
        // The loader takes what the program's forms hold; these it refuses
        // by name, and the fuzzer starts from each refusal.
        {.name = "16-bit", .bits = 16, .refusal = "unsupported bit depth 16"},
        {.name = "16-bit-bitfields", .bits = 16, .compression = kBitfields, .refusal = "bit depth 16"},
        {.name = "32-bit-bitfields-top-down", .bits = 32, .compression = kBitfields, .topDown = true,
         .refusal = "compressed"},
        {.name = "8-bit-rle8", .bits = 8, .compression = kRle8, .refusal = "compressed"},
        {.name = "4-bit-rle4", .bits = 4, .compression = kRle4, .refusal = "compressed"},
    };
    for (const BmpRecipe& recipe : recipes) {
        const Bytes bytes = EncodeBmp(recipe);
        CheckBmp(recipe, bytes);
        Write(folder, recipe.name + ".bmp", bytes);
    }
}

// ---------------------------------------------------------------------------
// Form definitions, written by the project's own writer.

vcl::TPropValue Value(TValueType type) {
    vcl::TPropValue v;
    v.type = type;
    return v;
}

vcl::TPropValue Integer(TValueType type, int64_t n) {
    vcl::TPropValue v = Value(type);
    v.integer = n;
    return v;
}

vcl::TPropValue Real(TValueType type, double x) {
    vcl::TPropValue v = Value(type);
    v.real = x;
    return v;
}

vcl::TPropValue Text(TValueType type, std::string text) {
    vcl::TPropValue v = Value(type);
    v.text = std::move(text);
    return v;
}

vcl::TPropValue List(TValueType type, std::vector<vcl::TPropValue> items) {
    vcl::TPropValue v = Value(type);
    v.list = std::move(items);
    return v;
}

vcl::TPropValue Set(std::vector<std::string> elements) {
    vcl::TPropValue v = Value(TValueType::vaSet);
    v.set = std::move(elements);
    return v;
}

vcl::TPropValue Binary(Bytes bytes) {
    vcl::TPropValue v = Value(TValueType::vaBinary);
    v.binary = std::move(bytes);
    return v;
}

// The stored form of a picture: class name, size, the file's bytes.
vcl::TPropValue PictureData(const std::string& graphicClass, const Bytes& file) {
    Bytes data = {uint8_t(graphicClass.size())};
    data.insert(data.end(), graphicClass.begin(), graphicClass.end());
    AppendU32(data, uint32_t(file.size()));
    data.insert(data.end(), file.begin(), file.end());
    return Binary(std::move(data));
}

vcl::TFormObject Object(std::string className, std::string name,
                        std::vector<std::pair<std::string, vcl::TPropValue>> properties = {}) {
    vcl::TFormObject obj;
    obj.className = std::move(className);
    obj.name = std::move(name);
    obj.properties = std::move(properties);
    return obj;
}

// A definition must read back to the bytes it was written as.
void WriteForm(const fs::path& folder, const std::string& name, const vcl::TFormObject& root) {
    const Bytes bytes = vcl::WriteFormBinary(root);
    Check(name, "", [&] {
        if (vcl::WriteFormBinary(vcl::ReadFormBinary(bytes.data(), bytes.size())) != bytes)
            throw vcl::Exception("reads back to other bytes");
    });
    Write(folder, name + ".tpf0", bytes);
}

void WriteValueSeeds(const fs::path& folder) {
    using VT = TValueType;
    vcl::TPropValue currency = Integer(VT::vaCurrency, 123456);
    currency.real = 12.3456;
    const std::pair<std::string, vcl::TPropValue> values[] = {
        {"int8", Integer(VT::vaInt8, -5)},
        {"int16", Integer(VT::vaInt16, -30000)},
        {"int32", Integer(VT::vaInt32, 100000)},
        {"int64", Integer(VT::vaInt64, int64_t(1) << 40)},
        {"extended", Real(VT::vaExtended, -3.25)},
        {"single", Real(VT::vaSingle, 1.5)},
        {"currency", currency},
        {"date", Real(VT::vaDate, 45000.5)},
        {"string", Text(VT::vaString, "Camis\u00e3o \u20ac")},  // Windows-1252 in the stream
        {"lstring", Text(VT::vaLString, "Tecido longo")},
        {"wstring", Text(VT::vaWString, "A\u00e7\u00e3o \U0001D11E")},  // a surrogate pair
        {"utf8string", Text(VT::vaUTF8String, "Tecido \u4e2d \u2713")},
        {"ident", Text(VT::vaIdent, "clBtnFace")},
        {"false", Value(VT::vaFalse)},
        {"true", Value(VT::vaTrue)},
        {"nil", Value(VT::vaNil)},
        {"binary", Binary({0, 1, 0x7F, 0xFF})},
        {"set", Set({"fsBold", "fsItalic"})},
        {"set-empty", Set({})},
        {"list", List(VT::vaList, {Integer(VT::vaInt8, 1), Text(VT::vaString, "a"),
                                   List(VT::vaList, {Integer(VT::vaInt16, 300)}), Value(VT::vaTrue)})},
        {"list-empty", List(VT::vaList, {})},
        // Collection items: the order first when there is one, then name/value pairs.
        {"collection",
         List(VT::vaCollection,
              {List(VT::vaList, {Integer(VT::vaInt8, 0), Text(VT::vaString, "Caption"), Text(VT::vaString, "x")}),
               List(VT::vaList, {Text(VT::vaString, "Width"), Integer(VT::vaInt16, 200)}),
               List(VT::vaList, {})})},
    };
    for (const auto& [name, value] : values)
        WriteForm(folder, "value-" + name, Object("TForm", "Form1", {{"Tag", value}}));
}

void WriteObjectSeeds(const fs::path& folder, const Bytes& jpeg, const Bytes& bmp) {
    using VT = TValueType;
    vcl::TFormObject root = Object("TForm", "fMain");
    vcl::TFormObject inherited = Object("TPanel", "Panel1");
    inherited.flags = 1;
    vcl::TFormObject positioned = Object("TLabel", "Label1", {{"Caption", Text(VT::vaString, "x")}});
    positioned.flags = 2;
    positioned.childPos = 3;
    vcl::TFormObject far = Object("TLabel", "Label2");
    far.flags = 2 | 1;
    far.childPos = -1000;
    vcl::TFormObject inlined = Object("TFrame", "Frame1");
    inlined.flags = 4;
    inlined.children.push_back(Object("TImage", ""));
    inherited.children.push_back(positioned);
    root.children = {inherited, far, inlined};
    WriteForm(folder, "objects-flags", root);

    WriteForm(folder, "object-bare", Object("T", ""));
    // From 240 bytes a class name's length byte would read as a flags byte.
    WriteForm(folder, "object-long-class-name", Object(std::string(240, 'C'), "x"));

    // Shaped like the program's own forms: pictures, glyph, handlers, fonts.
    Bytes glyph;
    AppendU32(glyph, uint32_t(bmp.size()));
    glyph.insert(glyph.end(), bmp.begin(), bmp.end());
    vcl::TFormObject form = Object("TfMain", "fMain",
        {{"Left", Integer(VT::vaInt16, 200)}, {"Caption", Text(VT::vaString, "Zudodi")},
         {"Color", Text(VT::vaIdent, "clBtnFace")}, {"Font.Style", Set({"fsBold"})},
         {"OnCreate", Text(VT::vaIdent, "FormCreate")}});
    form.children = {
        Object("TImage", "Image1", {{"Picture.Data", PictureData("TJPEGImage", jpeg)},
                                    {"Stretch", Value(VT::vaTrue)}}),
        Object("TImage", "Image2", {{"Picture.Data", PictureData("TBitmap", bmp)}}),
        Object("TSpeedButton", "SpeedButton1", {{"Glyph.Data", Binary(glyph)},
                                                {"OnClick", Text(VT::vaIdent, "SpeedButton1Click")}}),
    };
    WriteForm(folder, "form-with-pictures", form);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds <folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    WriteJpegSeeds(folder / "fuzz_jpeg");
    WriteBmpSeeds(folder / "fuzz_bitmap");
    WriteValueSeeds(folder / "fuzz_form_reader");
    const Bytes jpeg = EncodeJpeg({.name = "tiny", .width = 2, .height = 2});
    const Bytes bmp = EncodeBmp({.name = "tiny", .bits = 4});
    WriteObjectSeeds(folder / "fuzz_form_reader", jpeg, bmp);
    if (failures) {
        std::cerr << "make_seeds: " << failures << " seed(s) do not reach the code they are for\n";
        return 1;
    }
    return 0;
}
