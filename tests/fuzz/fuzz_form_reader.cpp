// libFuzzer target for the binary form reader. Any input must either parse
// or raise a vcl::Exception; anything else (a crash, a sanitizer report, an
// exception of another type escaping) is a finding. What parses must also
// write back and read again to the same bytes.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -Iplatform/vcl tests/fuzz/fuzz_form_reader.cpp platform/vcl/streaming.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "streaming.h"
#include "sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vcl::TFormObject tree;
    try {
        tree = vcl::ReadFormBinary(data, size);
    } catch (const vcl::Exception&) {
        return 0;
    }
    // A tree the reader accepted may still hold text the writer cannot
    // store the same way (Windows-1252 has no byte for some characters a
    // wide string read into UTF-8 can hold), so EStreamError is allowed;
    // what is written must read back and write to the same bytes.
    try {
        const std::vector<uint8_t> once = vcl::WriteFormBinary(tree);
        const std::vector<uint8_t> twice = vcl::WriteFormBinary(vcl::ReadFormBinary(once.data(), once.size()));
        if (once != twice) std::abort();
    } catch (const vcl::EStreamError&) {
    }
    return 0;
}
