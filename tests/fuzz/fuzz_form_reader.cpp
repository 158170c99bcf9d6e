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
    // The writer takes every tree the reader gives; an exception from it
    // escapes and counts as a finding.
    const std::vector<uint8_t> once = vcl::WriteFormBinary(tree);
    const std::vector<uint8_t> twice = vcl::WriteFormBinary(vcl::ReadFormBinary(once.data(), once.size()));
    if (once != twice) std::abort();
    return 0;
}
