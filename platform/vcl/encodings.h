// Text encodings of the streamed form format. Every string in a parsed tree
// is UTF-8; a stream holds ANSI (Windows-1252, the code page of the
// Portuguese systems this form format comes from), UTF-16LE or UTF-8
// depending on the value type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vcl {

void AppendUtf8(std::string& out, char32_t cp);
// Decodes the code point at s[i] and advances i. Returns false (and skips
// one byte) on a malformed, overlong or surrogate sequence.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp);
// A byte inside a UTF-8 sequence, never the start of a character.
inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// False on a malformed, overlong or surrogate sequence.
bool IsValidUtf8(std::string_view s);
bool IsAscii(std::string_view s);

std::string AnsiToUtf8(std::string_view ansi);
// False when the text holds a character that Windows-1252 cannot hold.
bool Utf8ToAnsi(std::string_view text, std::string& ansi);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<char16_t>& units);
// Malformed UTF-8 becomes U+FFFD.
std::vector<char16_t> Utf8ToUtf16(std::string_view text);

}  // namespace vcl
