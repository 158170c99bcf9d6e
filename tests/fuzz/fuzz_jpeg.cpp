// libFuzzer target for JPEG pictures: any bytes a damaged definition could
// hold must end in a picture or in vcl::Exception, never in a crash, a hang
// or an exit from inside libjpeg. Header and decode both run.
#include <cstddef>
#include <cstdint>

#include "graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        vcl::TJPEGImage jpeg;
        jpeg.LoadFromBytes(data, size);
        // A few bytes can claim a picture of up to the loader's limit (32M
        // pixels), and allocating that for every such input would spend
        // the run on memset; the limits have unit tests of their own, so
        // the fuzzer decodes what a form could plausibly hold.
        if (static_cast<uint64_t>(jpeg.Width()) * jpeg.Height() <= 4u * 1024 * 1024) jpeg.Decode();
    } catch (const vcl::Exception&) {
    }
    return 0;
}
