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
        jpeg.Decode();
    } catch (const vcl::Exception&) {
    }
    return 0;
}
