// Little-endian integers in a byte buffer, the order in which the Windows
// formats the platform reads store them (bitmaps, icons, the streamed form,
// picture data). The caller has checked that the bytes are there.
#pragma once

#include <cstdint>

namespace vcl {

// `count` bytes (1 to 8) at `p`, the least significant first.
constexpr uint64_t ReadLE(const uint8_t* p, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

constexpr uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(ReadLE(p, 2)); }
constexpr uint32_t ReadLE32(const uint8_t* p) { return static_cast<uint32_t>(ReadLE(p, 4)); }

}  // namespace vcl
