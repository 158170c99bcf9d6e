/*
 * Cuts the form text into tokens, one for each call of TLexer::Next, which skips blanks and
 * comments and picks a reader from the first character. The readers share pos_ and line_: each
 * moves pos_ past what it took, so the next call starts there. Looking past the end yields '\0',
 * which is no letter, digit or hex digit, so the scanning loops stop there without a length check
 * of their own. Bad input goes through Fail to an EReadError with a line number, and no token
 * comes out of it.
 */
#include "lexer.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "encodings.h"
#include "sysutils.h"

namespace vcl::formtext {

namespace {

bool IsIdentStart(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}
bool IsIdentChar(char ch) { return IsIdentStart(ch) || (ch >= '0' && ch <= '9'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

// Compares byte by byte, folding case through unsigned char because tolower is undefined for
// negative char values.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void FailAtLine(int line, const std::string& what) {
    throw EReadError("line " + std::to_string(line) + ": " + what);
}

void TLexer::SkipBlanks() {
    while (More()) {
        // Newlines are counted here, including the one that ends a comment, because the comment
        // loop stops in front of it.
        if (At() == '\n') { ++line_; ++pos_; }
        else if (At() == ' ' || At() == '\t' || At() == '\r') ++pos_;
        else if (At() == '/' && At(1) == '/') { while (More() && At() != '\n') ++pos_; }
        else return;
    }
}

TToken TLexer::Next() {
    SkipBlanks();
    TToken tok;
    tok.line = line_;
    // At the end the token keeps its default kind End, and further calls give End again.
    if (!More()) return tok;
    const char ch = At();
    if (IsIdentStart(ch)) tok = Identifier();
    else if (IsDigit(ch) || ch == '$' || ch == '-') tok = Number();
    else if (ch == '\'' || ch == '#') tok = String();
    else if (ch == '{') tok = Binary();
    else if (std::strchr("=:[](),", ch)) {
        tok.kind = TTokenKind::Symbol;
        tok.text = std::string(1, ch);
        ++pos_;
    } else {
        Fail(std::string("unexpected character '") + ch + "'");
    }
    return tok;
}

// Dotted names ("Font.Style") come out as one identifier; the parser
// decides where a dot is allowed.
TToken TLexer::Identifier() {
    TToken tok = Token(TTokenKind::Ident);
    // A dot is taken only before a letter or underscore: "Font.Style" is one token, while "Font.5"
    // stops after Font.
    const size_t start = pos_;
    while (IsIdentChar(At()) || (At() == '.' && IsIdentStart(At(1)))) ++pos_;
    tok.text = std::string(text_.substr(start, pos_ - start));
    return tok;
}

TToken TLexer::Number() {
    TToken tok = Token(TTokenKind::Integer);
    const size_t start = pos_;
    const bool negative = At() == '-';
    if (negative) ++pos_;
    if (At() == '$') {
        const size_t digits = ++pos_;
        while (HexDigit(At()) >= 0) ++pos_;
        // The digits are read without their sign, so -$10 gives magnitude 16 and then -16.
        // Anything above INT64_MAX is refused first, which keeps the cast and the negation from
        // overflowing.
        uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(text_.data() + digits, text_.data() + pos_, magnitude, 16);
        if (ec != std::errc() || pos_ == digits || magnitude > uint64_t(INT64_MAX)) Fail("bad number");
        tok.integer = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return tok;
    }
    while (IsDigit(At())) ++pos_;
    bool real = false;
    if (At() == '.' && IsDigit(At(1))) { real = true; ++pos_; while (IsDigit(At())) ++pos_; }
    if ((At() == 'e' || At() == 'E') && (IsDigit(At(1)) || ((At(1) == '-' || At(1) == '+') && IsDigit(At(2))))) {
        real = true;
        pos_ += 2;
        while (IsDigit(At())) ++pos_;
    }
    // Refuses a number that runs straight into a letter or dot, such as 12abc, instead of
    // splitting it into two tokens.
    if (IsIdentChar(At()) || At() == '.') Fail("bad number");
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    std::errc ec;
    if (real) { tok.kind = TTokenKind::Real; ec = std::from_chars(first, last, tok.real).ec; }
    else ec = std::from_chars(first, last, tok.integer).ec;
    if (ec != std::errc()) Fail("bad number");
    return tok;
}

// A string is any run of 'quoted' parts and #code characters with nothing
// between them: 'one'#13#10'two'.
TToken TLexer::String() {
    TToken tok = Token(TTokenKind::String);
    while (At() == '\'' || At() == '#') {
        if (At() == '\'') QuotedPart(tok.text);
        else CharacterCode(tok.text);
    }
    if (!IsValidUtf8(tok.text)) Fail("string is not valid UTF-8");
    return tok;
}

void TLexer::QuotedPart(std::string& out) {
    ++pos_;
    for (;;) {
        if (!More() || At() == '\n' || At() == '\r') Fail("unterminated string");
        if (At() == '\'') {
            if (At(1) != '\'') { ++pos_; return; }
            ++pos_;  // '' is one quote
        }
        out += At();
        ++pos_;
    }
}

// #231 or #$E7: a code point, stored as UTF-8.
void TLexer::CharacterCode(std::string& out) {
    ++pos_;
    const bool hex = At() == '$';
    if (hex) ++pos_;
    const size_t start = pos_;
    while (hex ? HexDigit(At()) >= 0 : IsDigit(At())) ++pos_;
    uint32_t cp = 0;
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, cp, hex ? 16 : 10);
    // from_chars itself reports values beyond 32 bits; the other tests refuse an empty code,
    // values past the Unicode range and the surrogates, which UTF-8 cannot hold.
    if (ec != std::errc() || pos_ == start || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        Fail("bad character code");
    AppendUtf8(out, cp);
}

// {hex digits}, possibly over several lines.
TToken TLexer::Binary() {
    TToken tok = Token(TTokenKind::Binary);
    ++pos_;
    // The high half of a byte waits here for its partner, across blanks and line breaks: 4 then 1
    // gives 4 * 16 + 1 = 0x41. It is -1 when none waits.
    int pending = -1;
    for (;;) {
        // Names the line of the opening brace, as line_ has by now run on to the end of the text.
        if (!More()) Fail("unterminated binary value", tok.line);
        const char ch = At();
        ++pos_;
        if (ch == '}') break;
        if (ch == '\n') { ++line_; continue; }
        if (ch == ' ' || ch == '\t' || ch == '\r') continue;
        const int digit = HexDigit(ch);
        if (digit < 0) Fail(std::string("bad hex digit '") + ch + "' in binary value");
        if (pending < 0) { pending = digit; continue; }
        tok.bytes.push_back(static_cast<uint8_t>(pending * 16 + digit));
        pending = -1;
    }
    if (pending >= 0) Fail("binary value with an odd number of hex digits");
    return tok;
}

}  // namespace vcl::formtext
