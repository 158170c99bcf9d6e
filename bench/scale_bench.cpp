// scale_bench: how long the resampler takes to bring the presentation
// window's background to its size at 120, 144 and 192 dpi.
//
// The layout's ratio at each density is the form's: its font's text height
// there against the 13 it was laid out with. The picture is decoded by
// libjpeg at the eighth of its size at or above the drawn one, then
// resampled to that size, as TJPEGImage does when a scaled form draws it. A
// keyed glyph stands for the transparent case. Each case runs several
// times; the median and the fastest are printed with a hash of the pixels,
// so that two builds can be seen to give the same picture.
//
//   scale_bench <background.jpg> [runs]
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "graphics.h"
#include "scaling.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB
};

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// libjpeg's default error handler ends the process, which is what a
// benchmark given a broken file should do.
Picture Decode(const std::vector<uint8_t>& stream, int eighths) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = eighths;
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    Picture p;
    p.width = int(cinfo.output_width);
    p.height = int(cinfo.output_height);
    p.pixels.resize(size_t(p.width) * p.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(p.pixels.data() + size_t(cinfo.output_scanline) * p.width);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return p;
}

// A 129 x 65 glyph: a ring on a key colour, the key given no coverage.
Picture KeyedGlyph() {
    Picture p;
    p.width = 129;
    p.height = 65;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int dx = x - 64, dy = y - 32, r2 = dx * dx + dy * dy;
            p.pixels.push_back(r2 > 400 && r2 < 900 ? 0xFFCE161Eu : r2 <= 400 ? 0xFFFFFFFFu : 0x000000FFu);
        }
    return p;
}

uint64_t Hash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((p >> shift) & 0xFF)) * 1099511628211ull;
    return h;
}

void Run(const char* what, const Picture& from, int toWidth, int toHeight, int runs) {
    std::vector<double> ms;
    std::vector<uint32_t> out;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        out = vcl::ResamplePixels(from.pixels.data(), from.width, from.height, toWidth, toHeight);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s %4dx%-4d -> %4dx%-4d  median %7.2f ms  fastest %7.2f ms  hash %016llx\n", what, from.width,
                from.height, toWidth, toHeight, ms[ms.size() / 2], ms.front(),
                static_cast<unsigned long long>(Hash(out)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scale_bench <background.jpg> [runs]\n");
        return 2;
    }
    const std::vector<uint8_t> stream = ReadFile(argv[1]);
    if (stream.empty()) {
        std::fprintf(stderr, "scale_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const Picture full = Decode(stream, 8);
    for (int dpi : {120, 144, 192}) {
        // The presentation window's font: MS Sans Serif, -11 at 96 dpi.
        vcl::TCanvas measure{vcl::TSurface{}};
        measure.Font.SetHeight(vcl::MulDiv(-11, dpi, 96));
        const int textHeight = measure.TextHeight("0");
        const int width = vcl::MulDiv(full.width, textHeight, 13), height = vcl::MulDiv(full.height, textHeight, 13);
        int eighths = 1;
        while ((full.width * eighths + 7) / 8 < width || (full.height * eighths + 7) / 8 < height) ++eighths;
        char what[32];
        std::snprintf(what, sizeof what, "%d dpi", dpi);
        Run(what, Decode(stream, eighths), width, height, runs);
    }
    Run("glyph 2x", KeyedGlyph(), 258, 130, runs);
    return 0;
}
