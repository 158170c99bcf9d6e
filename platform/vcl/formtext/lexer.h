// The tokens of the readable form text. A small hand-written lexer that
// reports "line N: ..." so a typo in a definition points at its line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::formtext {

enum class TTokenKind { End, Ident, String, Integer, Real, Binary, Symbol };

struct TToken {
    TTokenKind kind = TTokenKind::End;
    int line = 1;
    std::string text;      // identifier, decoded string, or the symbol
    int64_t integer = 0;
    double real = 0;
    std::vector<uint8_t> bytes;
};

// Throws EReadError "line N: what": every failure of the text form says
// where in the file it is.
[[noreturn]] void FailAtLine(int line, const std::string& what);

// Letter case is not significant in the form text's words (object, end,
// True, picture, ...).
bool SameWord(std::string_view a, std::string_view b);

class TLexer {
public:
    explicit TLexer(std::string_view text) : text_(text) {}
    TToken Next();

private:
    [[noreturn]] void Fail(const std::string& what, int line) const { FailAtLine(line, what); }
    [[noreturn]] void Fail(const std::string& what) const { FailAtLine(line_, what); }
    bool More() const { return pos_ < text_.size(); }
    char At(size_t offset = 0) const { return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0'; }
    void SkipBlanks();
    TToken Token(TTokenKind kind) const {
        TToken tok;
        tok.kind = kind;
        tok.line = line_;
        return tok;
    }
    TToken Identifier();
    TToken Number();
    TToken String();
    void QuotedPart(std::string& out);
    void CharacterCode(std::string& out);
    TToken Binary();

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace vcl::formtext
