// The readable form text: a recursive-descent parser over the lexer's
// tokens that builds the same tree the binary reader does.
#include "formtext.h"

#include <utility>

#include "encodings.h"
#include "lexer.h"
#include "sysutils.h"

namespace vcl {

namespace {

using namespace formtext;
using VT = TValueType;

using TFileLoader = std::function<std::vector<uint8_t>(const std::string&)>;

// Recursive descent with one token of lookahead: tok_ is the next token not yet used. A Parse
// method leaves tok_ on the first token after what it parsed, so its caller can test that one
// straight away. Depth limits on objects and lists bound the recursion.
class TTextParser {
public:
    TTextParser(std::string_view text, const TFileLoader& loadFile) : lexer_(text), loadFile_(loadFile) {
        Advance();
    }
    TFormObject ParseRoot();

private:
    [[noreturn]] void Fail(const std::string& what, int line) const { FailAtLine(line, what); }
    [[noreturn]] void Fail(const std::string& what) const { FailAtLine(tok_.line, what); }
    void Advance() { tok_ = lexer_.Next(); }
    bool IsSymbol(char ch) const { return tok_.kind == TTokenKind::Symbol && tok_.text[0] == ch; }
    // The kind is tested too, so a quoted 'end' is a string and never closes an object.
    bool IsWord(std::string_view word) const { return tok_.kind == TTokenKind::Ident && SameWord(tok_.text, word); }
    bool AtObjectStart() const { return IsWord("object") || IsWord("inherited") || IsWord("inline"); }
    void Expect(char symbol, const char* after);
    std::string PlainIdentifier(const char* what);

    TFormObject ParseObject(int depth);
    void ParseHeader(TFormObject& obj);
    void ParseBody(TFormObject& obj, int depth, int startLine);
    TPropValue ParseValue(int listDepth);
    TPropValue ParseWord();
    TPropValue ParseSet();
    TPropValue ParseList(int listDepth);
    TPropValue ParseFunction(const std::string& name, int line);
    std::vector<uint8_t> LoadFile(const std::string& file, int line);

    TLexer lexer_;
    const TFileLoader& loadFile_;
    TToken tok_;
};

void TTextParser::Expect(char symbol, const char* after) {
    if (!IsSymbol(symbol)) Fail(std::string("expected '") + symbol + "' " + after);
    Advance();
}

std::string TTextParser::PlainIdentifier(const char* what) {
    // Names of objects, classes and set elements may not be dotted, though the lexer hands over
    // "Font.Style" as one token.
    if (tok_.kind != TTokenKind::Ident || tok_.text.find('.') != std::string::npos)
        Fail(std::string("expected ") + what);
    std::string name = std::move(tok_.text);
    Advance();
    return name;
}

TFormObject TTextParser::ParseRoot() {
    if (!AtObjectStart()) Fail("expected 'object'");
    TFormObject root = ParseObject(1);
    if (tok_.kind != TTokenKind::End) Fail("text after the final 'end'");
    return root;
}

TFormObject TTextParser::ParseObject(int depth) {
    // Kept for the missing 'end' error, which shows up only at the end of the text, perhaps far
    // from where the object began.
    const int startLine = tok_.line;
    if (depth > kMaxObjectDepth) Fail("objects nested too deeply");
    TFormObject obj;
    ParseHeader(obj);
    ParseBody(obj, depth, startLine);
    return obj;
}

// object|inherited|inline Name: Class [position]
void TTextParser::ParseHeader(TFormObject& obj) {
    // The flag bits add up: "inline Name: Class [3]" gives 4 | 2 = 6 and childPos 3.
    if (IsWord("inherited")) obj.flags |= 1;
    if (IsWord("inline")) obj.flags |= 4;
    Advance();
    obj.name = PlainIdentifier("an object name");
    Expect(':', ("after " + obj.name).c_str());
    obj.className = PlainIdentifier("a class name");
    if (!IsSymbol('[')) return;
    Advance();
    if (tok_.kind != TTokenKind::Integer || tok_.integer < INT32_MIN || tok_.integer > INT32_MAX)
        Fail("bad child position");
    obj.flags |= 2;
    obj.childPos = static_cast<int32_t>(tok_.integer);
    Advance();
    Expect(']', "after the child position");
}

void TTextParser::ParseBody(TFormObject& obj, int depth, int startLine) {
    for (;;) {
        if (tok_.kind == TTokenKind::End) Fail("object " + obj.name + " has no 'end'", startLine);
        // Tested before the property name, so end, object, inherited and inline cannot name a
        // property. Children and properties go to separate lists, each in text order.
        if (IsWord("end")) { Advance(); return; }
        if (AtObjectStart()) { obj.children.push_back(ParseObject(depth + 1)); continue; }
        if (tok_.kind != TTokenKind::Ident) Fail("expected a property name");
        std::string name = std::move(tok_.text);
        Advance();
        Expect('=', ("after " + name).c_str());
        obj.properties.emplace_back(std::move(name), ParseValue(0));
    }
}

TPropValue StringValue(std::string text) {
    TPropValue v;
    // ASCII text of up to 255 bytes is vaString and from 256 on vaLString; any other text is
    // vaUTF8String, however short. The type is chosen before the move takes the text away.
    v.type = !IsAscii(text) ? VT::vaUTF8String : text.size() <= 255 ? VT::vaString : VT::vaLString;
    v.text = std::move(text);
    return v;
}

// Single-token values break to the shared Advance; words, sets and lists return directly, because
// their methods have already moved past their last token.
TPropValue TTextParser::ParseValue(int listDepth) {
    TPropValue v;
    switch (tok_.kind) {
    case TTokenKind::String: v = StringValue(std::move(tok_.text)); break;
    case TTokenKind::Integer:
        v.type = SmallestIntegerType(tok_.integer);
        v.integer = tok_.integer;
        break;
    case TTokenKind::Real: v.type = VT::vaExtended; v.real = tok_.real; break;
    case TTokenKind::Binary: v.type = VT::vaBinary; v.binary = std::move(tok_.bytes); break;
    case TTokenKind::Ident:
        // With the value left out, as in "Caption =" before "end", the keyword would otherwise be
        // taken as an identifier value and the object would lose its end.
        if (IsWord("end") || AtObjectStart()) Fail("expected a value");
        return ParseWord();
    default:
        if (IsSymbol('[')) return ParseSet();
        if (IsSymbol('(')) return ParseList(listDepth);
        Fail("expected a value");
    }
    Advance();
    return v;
}

// True, False, nil, picture(...), bitmap(...) or an identifier.
TPropValue TTextParser::ParseWord() {
    const int line = tok_.line;
    std::string word = std::move(tok_.text);
    Advance();
    if (IsSymbol('(')) return ParseFunction(word, line);
    TPropValue v;
    if (SameWord(word, "true")) v.type = VT::vaTrue;
    else if (SameWord(word, "false")) v.type = VT::vaFalse;
    else if (SameWord(word, "nil")) v.type = VT::vaNil;
    else if (word.find('.') != std::string::npos) Fail("a value cannot be the dotted name " + word, line);
    else { v.type = VT::vaIdent; v.text = std::move(word); }
    return v;
}

TPropValue TTextParser::ParseSet() {
    TPropValue v;
    v.type = VT::vaSet;
    Advance();
    // Empty brackets give an empty set. A comma is demanded from the second element on, and one
    // right before the closing bracket fails for want of a name.
    while (!IsSymbol(']')) {
        if (!v.set.empty()) Expect(',', "between set elements");
        v.set.push_back(PlainIdentifier("a set element"));
    }
    Advance();
    return v;
}

TPropValue TTextParser::ParseList(int listDepth) {
    // A property's outermost list arrives with 0, so kMaxListDepth lists may be nested in one
    // another.
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    TPropValue v;
    v.type = VT::vaList;
    const int startLine = tok_.line;
    Advance();
    while (!IsSymbol(')')) {
        // Caught here so that the error names the line of the opening bracket.
        if (tok_.kind == TTokenKind::End || IsWord("end")) Fail("unterminated list", startLine);
        v.list.push_back(ParseValue(listDepth + 1));
    }
    Advance();
    return v;
}

// Lowest byte first, as TGraphic::ReadData reads it back: 0x12345 becomes 45 23 01 00. Bits above
// 32 are dropped, so the size limit in LoadFile must hold.
void AppendUint32(std::vector<uint8_t>& out, size_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// picture(Class, 'file'): ShortString class, uint32 size, the file's bytes,
// the stored form of a TPicture. bitmap('file'): uint32 size and the bytes,
// the stored form of a lone bitmap such as a glyph.
TPropValue TTextParser::ParseFunction(const std::string& name, int line) {
    const bool picture = SameWord(name, "picture");
    if (!picture && !SameWord(name, "bitmap")) Fail("unknown function " + name, line);
    Advance();
    // For picture(TBitmap, 'a.bmp') and a 10-byte file this collects the length 7, the 7 letters,
    // the size bytes 10 0 0 0 and the 10 file bytes, 22 in all.
    TPropValue v;
    v.type = VT::vaBinary;
    if (picture) {
        const std::string graphicClass = PlainIdentifier("a graphic class name");
        if (graphicClass.size() > 255) Fail("graphic class name too long");
        Expect(',', "after the graphic class");
        v.binary.push_back(static_cast<uint8_t>(graphicClass.size()));
        v.binary.insert(v.binary.end(), graphicClass.begin(), graphicClass.end());
    }
    if (tok_.kind != TTokenKind::String) Fail("expected a file name");
    // Loaded before Advance, which replaces the token that the name and line come from.
    const std::vector<uint8_t> bytes = LoadFile(tok_.text, tok_.line);
    Advance();
    Expect(')', "after the file name");
    AppendUint32(v.binary, bytes.size());
    v.binary.insert(v.binary.end(), bytes.begin(), bytes.end());
    return v;
}

// Whatever the loader throws, of any type, becomes an EReadError with the line of the file name.
std::vector<uint8_t> TTextParser::LoadFile(const std::string& file, int line) {
    std::vector<uint8_t> bytes;
    try {
        bytes = loadFile_(file);
    } catch (...) {
        Fail("cannot read '" + file + "'", line);
    }
    // The stored size has 32 bits; without this a file of 4 GiB plus 10 bytes would be written
    // with size 10.
    if (bytes.size() > UINT32_MAX) Fail("'" + file + "' is larger than 4 GiB", line);
    return bytes;
}

}  // namespace

TFormObject ParseFormText(std::string_view text, const TFileLoader& loadFile) {
    return TTextParser(text, loadFile).ParseRoot();
}

}  // namespace vcl
