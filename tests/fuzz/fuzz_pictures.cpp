// libFuzzer target for the picture loaders: any bytes a damaged definition
// could hold must end in a picture or in vcl::Exception, never in a crash,
// a hang or an exit from inside libjpeg.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//       -Iplatform/vcl tests/fuzz/fuzz_pictures.cpp platform/vcl/{graphics,fonts,bitmap,jpeg}.cpp \
//       <classes and streaming objects> $(pkg-config --cflags --libs sdl2 SDL2_ttf fontconfig) -ljpeg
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
    try {
        vcl::TBitmap bitmap;
        bitmap.LoadFromBytes(data, size);
        bitmap.ColorsUsed();
    } catch (const vcl::Exception&) {
    }
    return 0;
}
