/*
 * Converts strings between UTF-8, Windows-1252 and UTF-16 code units. The conversions work one
 * code point at a time: NextCodePoint takes it out of UTF-8 and AppendUtf8 writes it back, so the
 * rules for valid UTF-8 sit in one decoder. The functions share no mutable state. Bad input is met
 * in two ways: the validity check and the conversion to ANSI report failure, while the UTF-16
 * conversions put in U+FFFD and carry on.
 */
#include "encodings.h"

#include <algorithm>
#include <iterator>

namespace vcl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points of Windows-1252 bytes 0x80..0x9F. The five bytes the code page
// leaves undefined map to the C1 control of the same value, as Windows does,
// so that they survive a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Decodes the code point at s[i] and advances i. Returns false (and skips one
// byte) on a malformed, overlong or surrogate sequence.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
    // Needs i < s.size() on entry. Only the lead byte is consumed here, so a failure further down
    // leaves i on the byte after it and a decoding loop still moves forward.
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) { cp = lead; return true; }
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4 || s.size() - i < static_cast<size_t>(extra)) return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three further bytes.
    cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The least value each length may carry, which exposes overlong forms: C0 80 decodes to 0,
    // below 0x80, and fails.
    constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();)
        if (!NextCodePoint(s, i, cp)) return false;
    return true;
}

bool IsAscii(std::string_view s) {
    for (unsigned char ch : s)
        if (ch >= 0x80) return false;
    return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (unsigned char ch : ansi) {
        // Outside 0x80..0x9F a Windows-1252 byte equals its code point.
        if (ch >= 0x80 && ch < 0xA0) AppendUtf8(out, kCp1252High[ch - 0x80]);
        else AppendUtf8(out, ch);
    }
    return out;
}

// False when the text holds a character that Windows-1252 cannot hold.
bool Utf8ToAnsi(std::string_view text, std::string& ansi) {
    char32_t cp;
    // Output is appended without clearing `ansi`, and after a failure the characters converted so
    // far stay in it.
    for (size_t i = 0; i < text.size();) {
        if (!NextCodePoint(text, i, cp)) return false;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { ansi += static_cast<char>(cp); continue; }
        // U+20AC is found at index 0 and becomes byte 0x80; U+0080 itself is not in the table and
        // fails.
        const char16_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), cp);
        if (hit == std::end(kCp1252High)) return false;
        ansi += static_cast<char>(0x80 + (hit - kCp1252High));
    }
    return true;
}

std::string Utf16ToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool lowNext = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (high && lowNext) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the ++i consumes the low half.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// Malformed UTF-8 becomes U+FFFD, as a lone surrogate does when reading.
std::vector<char16_t> Utf8ToUtf16(std::string_view text) {
    std::vector<char16_t> units;
    char32_t cp;
    for (size_t i = 0; i < text.size();) {
        // A failure skips one byte, so a truncated E2 82 yields two U+FFFD.
        if (!NextCodePoint(text, i, cp)) cp = kReplacement;
        if (cp >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

}  // namespace vcl
