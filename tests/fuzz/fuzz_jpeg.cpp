// libFuzzer target for JPEG pictures: any bytes a damaged definition could
// hold must end in a picture or in vcl::Exception, never in a crash, a hang
// or an exit from inside libjpeg. Header and decode both run.
#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include <jpeglib.h>

#include "graphics.h"

namespace {

// libjpeg is the system's build, without coverage instrumentation, so the
// fuzzer cannot see how far into a stream an input got. What libjpeg says
// about it tells instead, set as counters in libFuzzer's extra-counter
// section: an input that makes libjpeg say something new, or the same thing
// a new number of times, is kept.
//
// First a probe reads the input with libjpeg's tracing on: every marker,
// table, scan, restart and corrupt-data warning is a message with a code of
// its own (the frame marker's code also names the process: baseline,
// progressive, arithmetic...). Then the program's loader runs on the same
// bytes, and the message it ends in, numbers left out, is one more counter.
constexpr size_t kTraceCounters = 4096;
constexpr size_t kOutcomeCounters = 1024;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t traces[kTraceCounters];
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t outcomes[kOutcomeCounters];

constexpr uint64_t kMaxDecodedPixels = 4u * 1024 * 1024;
constexpr int kMaxProbeScans = 200;

struct ProbeErrors {
    jpeg_error_mgr mgr;  // first, so libjpeg's pointer is also ours
    jmp_buf jump;
};

extern "C" void ProbeExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ProbeErrors*>(cinfo->err)->jump, 1);
}

// Every message, traces and warnings alike. The first number a message
// carries is kept when it is small (a marker code's low bits, a table or
// component index), so that "DHT table 0" and "DHT table 1" differ.
extern "C" void ProbeMessage(j_common_ptr cinfo, int) {
    const int code = cinfo->err->msg_code;
    int first;
    std::memcpy(&first, &cinfo->err->msg_parm, sizeof first);  // a number or text: either way bytes
    first &= 0xFF;
    const size_t slot = (size_t(code) * 17 + size_t(first < 16 ? first : 16)) % kTraceCounters;
    if (traces[slot] < 255) ++traces[slot];
}

extern "C" void ProbeLimitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxProbeScans)
        ProbeExit(cinfo);
}

// Reads the header and decodes at 1/8 scale, which skips most of the
// inverse transform but none of the entropy decoding. Plain C: the jump
// skips no destructor.
void Probe(const uint8_t* data, size_t size) {
    jpeg_decompress_struct cinfo{};
    ProbeErrors errors{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = ProbeExit;
    errors.mgr.emit_message = ProbeMessage;
    if (setjmp(errors.jump)) {
        ProbeMessage(reinterpret_cast<j_common_ptr>(&cinfo), 0);  // the error itself
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = ProbeLimitScans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (uint64_t(cinfo.image_width) * cinfo.image_height <= kMaxDecodedPixels) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    cinfo.output_width * cinfo.output_components, 1);
        while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
}

// Numbers are left out ("starts with 0x12 0x34"): they would make thousands
// of outcomes of one check and fill the corpus with two-byte inputs.
void NoteOutcome(std::string_view message) {
    std::string words;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] >= '0' && message[i] <= '9') {
            while (i + 1 < message.size() && std::isalnum(static_cast<unsigned char>(message[i + 1]))) ++i;
            continue;
        }
        words += message[i];
    }
    outcomes[std::hash<std::string>{}(words) % kOutcomeCounters] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0) Probe(data, size);
    try {
        vcl::TJPEGImage jpeg;
        jpeg.LoadFromBytes(data, size);
        // A few bytes can claim a picture of up to the loader's limit (32M
        // pixels), and allocating that for every such input would spend
        // the run on memset; the limits have unit tests of their own, so
        // the fuzzer decodes what a form could plausibly hold.
        if (static_cast<uint64_t>(jpeg.Width()) * jpeg.Height() <= kMaxDecodedPixels) jpeg.Decode();
        NoteOutcome(jpeg.Decoded() ? "decoded" : "header only");
    } catch (const vcl::Exception& e) {
        NoteOutcome(e.what());
    }
    return 0;
}
