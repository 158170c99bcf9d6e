// JPEG pictures through libjpeg (decompression only).
//
// libjpeg reports a fatal error by calling error_exit, which by default
// prints and ends the process. Ours copies the message and longjmps back
// into RunJpeg, a plain C-style function that holds no C++ object whose
// destructor the jump could skip; the caller turns the failure into
// EInvalidGraphic.
//
// A stream that ends early is not an error: libjpeg supplies an end marker,
// warns, and decodes the missing blocks as flat mid-grey. The picture then
// shows what arrived and grey below it, the way viewers show a partial
// download, instead of failing on every repaint.
#include "graphics.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <bit>
#include <exception>
#include <thread>

#include <jpeglib.h>

#include "scaling.h"

namespace vcl {

namespace {

static_assert(std::endian::native == std::endian::little,
              "decoding into 0x??RRGGBB words relies on BGRX byte order");

constexpr unsigned kMaxSide = 16384;
// A progressive stream may repeat scans without end; real pictures use ~10.
constexpr int kMaxScans = 200;

struct JpegErrors {
    jpeg_error_mgr mgr;  // first, so libjpeg's pointer is also ours
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings and traces would go to stderr; the program stays quiet.
extern "C" void JpegQuietMessage(j_common_ptr) {}

extern "C" void JpegLimitScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= kMaxScans) return;
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "Too many scans in progressive JPEG");
    std::longjmp(errors->jump, 1);
}

struct JpegJob {
    const uint8_t* data;
    size_t size;
    uint32_t* pixels;  // null: read the header only; else width x height words
    unsigned width, height;
    unsigned eighths;  // the decoded size in eighths of the picture's, 1..16
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailJpeg(JpegErrors* errors, const char* why) {
    std::snprintf(errors->message, sizeof errors->message, "%s", why);
    std::longjmp(errors->jump, 1);
}

void CheckHeader(jpeg_decompress_struct* cinfo, JpegErrors* errors) {
    const J_COLOR_SPACE space = cinfo->jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB)
        FailJpeg(errors, "Unsupported JPEG colour space (CMYK?)");
}

void DecodePixels(jpeg_decompress_struct* cinfo, JpegErrors* errors, JpegJob* job) {
    cinfo->out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != job->width || cinfo->output_height != job->height ||
        cinfo->output_components != 4)
        FailJpeg(errors, "Unexpected JPEG output layout");
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(job->pixels + size_t(cinfo->output_scanline) *
                                                                     cinfo->output_width);
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
}

// The one function that libjpeg's errors jump back into. With pixels set,
// job->width and height must hold the size the header gave before, taken
// to job->eighths as libjpeg rounds it (up).
bool RunJpeg(JpegJob* job) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    errors.mgr.output_message = JpegQuietMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(job->message, sizeof job->message, "%s", errors.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = JpegLimitScans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(&cinfo, TRUE);
    CheckHeader(&cinfo, &errors);
    if (job->pixels) {
        cinfo.scale_num = job->eighths;
        cinfo.scale_denom = 8;
        DecodePixels(&cinfo, &errors, job);
    }
    job->width = cinfo.image_width;
    job->height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// What libjpeg makes of a side at scale_num / 8.
int DecodedSide(int side, int eighths) { return (side * eighths + 7) / 8; }

JpegJob RunOrThrow(const std::vector<uint8_t>& stream, uint32_t* pixels, int width, int height,
                   unsigned eighths = 8) {
    JpegJob job{stream.data(), stream.size(), pixels, unsigned(width), unsigned(height), eighths, {}};
    if (stream.empty()) throw EInvalidGraphic("JPEG image is empty");
    if (!RunJpeg(&job)) throw EInvalidGraphic(std::string("JPEG error: ") + job.message);
    return job;
}

// The picture at its own size, as 0x00RRGGBB.
std::vector<uint32_t> DecodeFull(const std::vector<uint8_t>& stream, int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    RunOrThrow(stream, pixels.data(), width, height);
    // libjpeg fills the X byte with 0xFF; pixels are kept as 0x00RRGGBB.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// The picture at toWidth x toHeight, as 0xAARRGGBB: decoded at the eighth
// of its size nearest at or above, resampled down unless that is exact.
std::vector<uint32_t> DecodeScaled(const std::vector<uint8_t>& stream, int width, int height, int toWidth,
                                   int toHeight) {
    int eighths = 1;
    while (eighths < 16 && (DecodedSide(width, eighths) < toWidth || DecodedSide(height, eighths) < toHeight))
        ++eighths;
    const int w = DecodedSide(width, eighths), h = DecodedSide(height, eighths);
    if (uint64_t(w) * h > kMaxPicturePixels) throw EInvalidGraphic("JPEG image too large to draw at this scale");
    std::vector<uint32_t> pixels(size_t(w) * h);
    RunOrThrow(stream, pixels.data(), w, h, unsigned(eighths));
    // libjpeg's X byte is 0xFF: every pixel fully covered.
    if (w == toWidth && h == toHeight) return pixels;
    return ResamplePixels(pixels.data(), w, h, toWidth, toHeight);
}

}  // namespace

// Pixels made on a worker thread ahead of the draw that needs them. The
// worker writes only the fields below `worker` and reads only the image's
// stream, which stays unchanged while a job exists; the image reads the
// results only after joining it. A failure is carried over as it was
// raised, to be raised again on the thread that draws.
struct TJPEGImage::TAhead {
    int width = 0, height = 0;
    bool scaled = false;  // 0xAARRGGBB for a scaled draw, else 0x00RRGGBB
    std::thread worker;
    std::vector<uint32_t> pixels;
    std::exception_ptr failure;
};

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() { FinishAhead(); }

void TJPEGImage::PrepareAhead(TScaleRatio ratio) {
    if (decodeFailed_ || stream_.empty() || (ratio.Identity() ? Decoded() : HasScaled(ratio))) return;
    const bool scaled = !ratio.Identity();
    const int width = ratio.Apply(width_), height = ratio.Apply(height_);
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPicturePixels) return;
    if (ahead_ && ahead_->width == width && ahead_->height == height && ahead_->scaled == scaled) return;
    DropAhead();
    const std::vector<uint8_t>* stream = &stream_;
    const int fullWidth = width_, fullHeight = height_;
    // Only a head start: without memory or a thread for it, the draw decodes.
    try {
        auto job = std::make_unique<TAhead>();
        job->width = width;
        job->height = height;
        job->scaled = scaled;
        job->worker = std::thread([out = job.get(), stream, fullWidth, fullHeight] {
            try {
                out->pixels = out->scaled ? DecodeScaled(*stream, fullWidth, fullHeight, out->width, out->height)
                                          : DecodeFull(*stream, fullWidth, fullHeight);
            } catch (...) {
                out->failure = std::current_exception();
            }
        });
        ahead_ = std::move(job);
    } catch (const std::exception&) {
    }
}

std::unique_ptr<TJPEGImage::TAhead> TJPEGImage::FinishAhead() {
    if (!ahead_) return nullptr;
    ahead_->worker.join();
    return std::move(ahead_);
}

// A decode made in vain still counts as one.
void TJPEGImage::DropAhead() {
    if (const std::unique_ptr<TAhead> job = FinishAhead(); job && !job->failure) ++decodes_;
}

std::vector<uint32_t> TJPEGImage::TakeAhead(int width, int height, bool scaled) {
    if (!ahead_) return {};
    if (ahead_->width != width || ahead_->height != height || ahead_->scaled != scaled) {
        DropAhead();
        return {};
    }
    const std::unique_ptr<TAhead> job = FinishAhead();
    if (job->failure) std::rethrow_exception(job->failure);
    return std::move(job->pixels);
}

void TJPEGImage::LoadFromBytes(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream(data, data + size);
    const JpegJob header = RunOrThrow(stream, nullptr, 0, 0);
    if (header.width == 0 || header.height == 0 || header.width > kMaxSide ||
        header.height > kMaxSide || uint64_t(header.width) * header.height > kMaxPicturePixels)
        throw EInvalidGraphic("JPEG image size out of range");
    FinishAhead();  // made from the stream about to go
    stream_ = std::move(stream);
    decodeFailed_ = false;
    DropScaled();
    width_ = static_cast<int>(header.width);
    height_ = static_cast<int>(header.height);
    pixels_.clear();
}

std::string TJPEGImage::StoredFaultMessage(TStoredFault fault) const {
    return fault == TStoredFault::SizeMissing ? "JPEG data: stored size missing"
                                              : "JPEG data: stored stream is truncated";
}

void TJPEGImage::Decode() {
    if (Decoded() || decodeFailed_ || stream_.empty()) return;
    decodeFailed_ = true;  // until it has succeeded
    std::vector<uint32_t> pixels = TakeAhead(width_, height_, false);
    if (pixels.empty()) pixels = DecodeFull(stream_, width_, height_);
    decodeFailed_ = false;
    pixels_ = std::move(pixels);
    ++decodes_;
}

void TJPEGImage::Draw(TCanvas& canvas, int x, int y) {
    Decode();
    if (Decoded()) canvas.DrawPixels(x, y, pixels_.data(), width_, height_, width_);
}

std::vector<uint32_t> TJPEGImage::MakeScaled(int width, int height) {
    if (decodeFailed_ || stream_.empty()) return {};
    decodeFailed_ = true;  // until it has succeeded
    std::vector<uint32_t> pixels = TakeAhead(width, height, true);
    if (pixels.empty()) pixels = DecodeScaled(stream_, width_, height_, width, height);
    decodeFailed_ = false;
    ++decodes_;
    return pixels;
}

uint32_t TJPEGImage::PixelRGB(int x, int y) const {
    if (!Decoded() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[size_t(y) * width_ + x];
}

}  // namespace vcl
