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
