// libFuzzer target for JPEG pictures: any bytes a damaged definition could
// hold must end in a picture or in vcl::Exception, never in a crash, a hang
// or an exit from inside libjpeg. Header and decode both run.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "graphics.h"

namespace {

// libjpeg is the system's build, without coverage instrumentation, so the
// fuzzer cannot see how far into a stream an input got. The message it ends
// in is what tells: libjpeg has a message for each check it makes. Each
// distinct message sets a counter of its own in libFuzzer's extra-counter
// section, so an input that fails at a check not reached before is kept.
// Numbers are left out ("starts with 0x12 0x34"): they would make thousands
// of outcomes of one check and fill the corpus with two-byte inputs.
constexpr size_t kOutcomes = 1024;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t outcomes[kOutcomes];

void NoteOutcome(std::string_view message) {
    std::string words;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] >= '0' && message[i] <= '9') {
            while (i + 1 < message.size() && std::isalnum(static_cast<unsigned char>(message[i + 1]))) ++i;
            continue;
        }
        words += message[i];
    }
    outcomes[std::hash<std::string>{}(words) % kOutcomes] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        vcl::TJPEGImage jpeg;
        jpeg.LoadFromBytes(data, size);
        // A few bytes can claim a picture of up to the loader's limit (32M
        // pixels), and allocating that for every such input would spend
        // the run on memset; the limits have unit tests of their own, so
        // the fuzzer decodes what a form could plausibly hold.
        if (static_cast<uint64_t>(jpeg.Width()) * jpeg.Height() <= 4u * 1024 * 1024) jpeg.Decode();
        NoteOutcome(jpeg.Decoded() ? "decoded" : "header only");
    } catch (const vcl::Exception& e) {
        NoteOutcome(e.what());
    }
    return 0;
}
