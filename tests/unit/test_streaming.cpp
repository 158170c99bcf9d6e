// The streamed form format: text compiler, binary writer and the reader that
// must survive any bytes at all.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "formtext.h"
#include "littleendian.h"
#include "streaming.h"
#include "sysutils.h"

using namespace vcl;
using VT = TValueType;
using Bytes = std::vector<uint8_t>;

namespace {

// A loader that serves a few fixed files and throws for any other name.
std::vector<uint8_t> LoadFixture(const std::string& name) {
    // Built once, on the first call. Lookup compares the whole name, so a form text must spell the
    // path exactly as it stands here.
    static const std::map<std::string, Bytes> files{
        {"../resources/background.jpg", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"exit.bmp", {'B', 'M', 7}},
    };
    auto it = files.find(name);
    if (it == files.end()) throw EReadError("no such file");
    return it->second;
}

TFormObject Parse(std::string_view text) { return ParseFormText(text, LoadFixture); }

Bytes Compile(std::string_view text) { return WriteFormBinary(Parse(text)); }

// The reader gets a bare pointer and a size, so b has to stay alive during the call. The tree
// comes back by value.
TFormObject Read(const Bytes& b) { return ReadFormBinary(b.data(), b.size()); }

// A readable, exact rendering of a tree, so two trees compare as strings and
// a mismatch shows where.
std::string Describe(const TPropValue& v) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
    // prepended to a temporary string.
    char real[64];
    // %a writes the double in hexadecimal, which loses no bits: two reals that differ in the last
    // place give different strings, where %f could print them alike.
    std::snprintf(real, sizeof real, "%a", v.real);
    std::string out = "<";
    // The type is part of the rendering, so a 1 stored as vaInt8 and a 1 stored as vaInt32 compare
    // as different.
    out.append(std::to_string(static_cast<int>(v.type))).append(">i=");
    out.append(std::to_string(v.integer)).append(" r=").append(real);
    out.append(" t='").append(v.text).append("'");
    for (const auto& s : v.set) out.append(" s:").append(s);
    for (uint8_t b : v.binary) out.append(" ").append(std::to_string(b));
    // Lists and collections recurse here. The parentheses keep the grouping visible, so (1 2)
    // inside a list can't render like two items beside it.
    for (const auto& item : v.list) out.append(" (").append(Describe(item)).append(")");
    return out;
}

// One line for the object, one for each property, then the children indented by four more spaces.
// Properties and children keep their stored order, so a change of order counts as a mismatch too.
std::string Describe(const TFormObject& o, const std::string& indent = "") {
    std::string out = indent + o.name + ":" + o.className + " f=" + std::to_string(o.flags) +
                      " pos=" + std::to_string(o.childPos) + "\n";
    for (const auto& [name, value] : o.properties) out += indent + "  " + name + "=" + Describe(value) + "\n";
    for (const auto& child : o.children) out += Describe(child, indent + "    ");
    return out;
}

// Returns a reference into o, so a result taken from a temporary, as in Prop(Read(form),
// "R").real, must be used up within the same expression. With duplicate names the first one wins.
const TPropValue& Prop(const TFormObject& o, const std::string& name) {
    for (const auto& [n, v] : o.properties)
        if (n == name) return v;
    throw std::runtime_error("no property " + name);
}

// A braced part such as {0, 0} becomes a vector of those two bytes, because a braced list picks
// the initializer-list constructor and not the one taking a count and a value. An empty {} adds
// nothing.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
// One length byte, then the characters. This holds for up to 255 bytes; at 256 the cast would wrap
// the length to 0.
Bytes Short(const std::string& s) { return Concat({{static_cast<uint8_t>(s.size())}, Str(s)}); }

// "TPF0", an object `f: TF` holding the given property bytes (name and
// value), no children.
Bytes FormWith(const Bytes& property) {
    // The offsets in the error tests follow from this layout: signature at 0 to 3, class name at 4
    // to 6, object name at 7 and 8, property from 9. A one-letter property name therefore puts the
    // value's type byte at 11. The two closing zeros end the property list and the child list.
    return Concat({Str("TPF0"), Short("TF"), Short("f"), property, {0, 0}});
}

// The integers are picked to need each width in turn: -11 fits 8 bits, 341 needs 16, 40000 needs
// 32 and 5000000000 needs 64. The round-trip and truncation tests use this text as well, so a kind
// of value added here is covered by them too.
const char* const kEveryKind = R"(// every kind of value the text form has
object fMain: TfMain
  Left = 341
  Top = -11
  Width = 40000
  Big = 5000000000
  Mask = $FF
  Ratio = 1.25
  BorderStyle = bsNone
  Caption = 'Zudodi Cad Apresentacao'
  Hint = 'It''s quoted'
  Accented = 'Apresentação'
  Codes = 'a'#13#10'b'#231
  Font.Style = [fsBold, fsItalic]
  Anchors = []
  Visible = True
  OldCreateOrder = False
  PopupMenu = nil
  Items.Strings = ('a' 'b' (1 2) ())
  Data = {0A0B
          0C}
  Empty = {}
  OnClick = bSairClick
  object Image1: TImage
    Picture.Data = picture(TJPEGImage, '../resources/background.jpg')
  end
  inherited bSair: TSpeedButton [2]
    Glyph.Data = bitmap('exit.bmp')
  end
  inline Frame1: TFrame1
  end
end
)";

}  // namespace

TEST(FormText, ParsesEveryKindOfValue) {
    const TFormObject t = Parse(kEveryKind);
    EXPECT_EQ(t.name, "fMain");
    EXPECT_EQ(t.className, "TfMain");
    EXPECT_EQ(Prop(t, "Top").integer, -11);
    EXPECT_EQ(Prop(t, "Mask").integer, 255);
    EXPECT_EQ(Prop(t, "Ratio").type, VT::vaExtended);
    // Exact comparison is fine here, since 1.25 is a sum of powers of two and has no rounding
    // error.
    EXPECT_EQ(Prop(t, "Ratio").real, 1.25);
    EXPECT_EQ(Prop(t, "BorderStyle").type, VT::vaIdent);
    EXPECT_EQ(Prop(t, "Hint").text, "It's quoted");
    // Quoted pieces and # codes that touch form one string. Code 231 is the character U+00E7, held
    // in memory as the UTF-8 bytes C3 A7.
    EXPECT_EQ(Prop(t, "Codes").text, "a\r\nb\xC3\xA7");
    EXPECT_EQ(Prop(t, "Font.Style").set, (std::vector<std::string>{"fsBold", "fsItalic"}));
    // With no elements to look at, the type alone tells an empty set from other empty values; the
    // same goes for the empty list and the empty binary below.
    EXPECT_EQ(Prop(t, "Anchors").type, VT::vaSet);
    EXPECT_TRUE(Prop(t, "Anchors").set.empty());
    EXPECT_EQ(Prop(t, "Visible").type, VT::vaTrue);
    EXPECT_EQ(Prop(t, "OldCreateOrder").type, VT::vaFalse);
    EXPECT_EQ(Prop(t, "PopupMenu").type, VT::vaNil);
    const TPropValue& items = Prop(t, "Items.Strings");
    ASSERT_EQ(items.list.size(), 4u);
    EXPECT_EQ(items.list[1].text, "b");
    EXPECT_EQ(items.list[2].list.size(), 2u);
    EXPECT_EQ(items.list[3].type, VT::vaList);
    // The line break inside the braces is skipped: 0A0B and 0C join into three bytes.
    EXPECT_EQ(Prop(t, "Data").binary, (Bytes{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(Prop(t, "Empty").type, VT::vaBinary);
    EXPECT_EQ(Prop(t, "OnClick").text, "bSairClick");

    ASSERT_EQ(t.children.size(), 3u);
    // The flags are bits: 1 for inherited, 2 for a position given in brackets, 4 for inline. bSair
    // is inherited and has [2], hence 1 | 2 with childPos 2.
    EXPECT_EQ(t.children[0].flags, 0);
    EXPECT_EQ(t.children[1].flags, 1 | 2);
    EXPECT_EQ(t.children[1].childPos, 2);
    EXPECT_EQ(t.children[2].flags, 4);
}

TEST(FormText, EveryKindSurvivesBinaryRoundTrip) {
    const TFormObject tree = Parse(kEveryKind);
    const Bytes binary = WriteFormBinary(tree);
    EXPECT_EQ(Describe(Read(binary)), Describe(tree));
    // Comparing trees shows that the reader understood the bytes; comparing bytes as well shows
    // that writing what was read gives the same stream again, with the same type chosen for each
    // value.
    EXPECT_EQ(WriteFormBinary(Read(binary)), binary);
}

// The kinds that only a binary from elsewhere holds: wide strings, singles,
// currency, dates, 64-bit integers, collections, explicit integer widths.
TEST(FormBinary, KindsTheTextFormLacksRoundTrip) {
    TFormObject root;
    root.className = "TF";
    root.name = "f";
    // The value is taken as a copy, so v can be refilled for the next property. Each refill starts
    // with v = {}, because a field left over from the previous kind isn't part of the new value's
    // stored form, yet Describe would print it and the trees would differ.
    auto add = [&](const std::string& name, TPropValue v) { root.properties.emplace_back(name, v); };
    TPropValue v;
    // The text mixes characters of one, two and four UTF-8 bytes. The last, U+1F600, lies beyond
    // 16 bits and takes a surrogate pair in a wide string.
    v.type = VT::vaWString; v.text = "a\xC3\xA7\xF0\x9F\x98\x80"; add("W", v);
    v = {}; v.type = VT::vaSingle; v.real = 0.5; add("S", v);
    // The integer counts ten-thousandths, and real is the same amount as a double. Both are set
    // because Describe prints both. The integer is above 2^53, so a reader or writer that went
    // through the double would lose its last digits.
    v = {}; v.type = VT::vaCurrency; v.integer = 123456789012345678; v.real = v.integer / 10000.0; add("C", v);
    v = {}; v.type = VT::vaDate; v.real = 45000.75; add("D", v);
    v = {}; v.type = VT::vaInt64; v.integer = INT64_MIN; add("I64", v);
    // The text parser would make this 1 a vaInt8. The wider type has to survive, so the writer
    // must go by the type it is given and not pick the smallest one.
    v = {}; v.type = VT::vaInt32; v.integer = 1; add("WideOne", v);
    v = {}; v.type = VT::vaExtended; v.real = -0.1; add("E", v);
    v = {}; v.type = VT::vaLString; v.text = "short but long-typed"; add("L", v);
    TPropValue order, key, val, item, items;
    // A collection item is a flat list: an optional integer order, then names and values in turn.
    // Here that is 3, "Width", 300.
    order.type = VT::vaInt8; order.integer = 3;
    key.type = VT::vaString; key.text = "Width";
    val.type = VT::vaInt16; val.integer = 300;
    item.type = VT::vaList; item.list = {order, key, val};
    items.type = VT::vaCollection;
    items.list = {item, item, item};
    items.list[1].list = {key, val};  // no order
    items.list[2].list.clear();       // no properties
    add("Columns", items);
    TFormObject child;
    child.className = "TC";
    child.name = "c";
    child.flags = 2;
    // Below -32768, so the position needs a 32-bit integer and its sign must survive.
    child.childPos = -70000;
    root.children.push_back(child);
    // Without flag 2 no position is stored, so childPos has to be 0 for the tree read back to
    // match.
    child.flags = 0;
    child.childPos = 0;
    // A flags byte has 0xF0 in its high bits, and a name of 240 characters has the length byte
    // 0xF0. Written bare, that length would be taken for a flags byte with no flags set.
    child.className = std::string(0xF0, 'T');  // its length byte looks like a flags byte
    root.children.push_back(child);

    const Bytes binary = WriteFormBinary(root);
    EXPECT_EQ(Describe(Read(binary)), Describe(root));
}

TEST(FormBinary, TinyDefinitionHasExactBytes) {
    // Written out by hand, so that an error made alike in the writer and the reader can't hide
    // behind a round trip. The type bytes are 02 for 8 bits, 03 for 16 bits (256 is 00 01), 06
    // string, 09 True, 0A binary with a 32-bit size, 0B a set ended by an empty name, and 01 a
    // list ended by 00. The child starts with F3, which is F0 plus flags 1 and 2, then its
    // position 5 as an 8-bit integer.
    const Bytes expected = Concat({Str("TPF0"), Short("TF"), Short("f"),
                                   Short("A"), {0x02, 0x01},
                                   Short("B"), {0x06}, Short("x"),
                                   Short("C"), {0x0B}, Short("p"), Short("q"), {0x00},
                                   Short("D"), {0x0A, 0x02, 0, 0, 0, 0xAB, 0xCD},
                                   Short("E"), {0x01, 0x09, 0x03, 0x00, 0x01, 0x00},
                                   {0x00},
                                   {0xF3, 0x02, 0x05}, Short("TC"), Short("c"), {0x00, 0x00},
                                   {0x00}});
    const Bytes actual = Compile(
        "object f: TF\n A = 1\n B = 'x'\n C = [p, q]\n D = {ABCD}\n E = (True 256)\n"
        " inherited c: TC [5]\n end\nend\n");
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(Describe(Read(expected)), Describe(Parse(
        "object f: TF\n A = 1\n B = 'x'\n C = [p, q]\n D = {ABCD}\n E = (True 256)\n"
        " inherited c: TC [5]\n end\nend\n")));
}

// The top bit of every byte set somewhere: a reader that let a byte widen
// to a signed int would smear it over the bytes above.
TEST(LittleEndian, LeastSignificantByteFirstWithoutSignExtension) {
    const uint8_t bytes[] = {0x01, 0x80, 0xFF, 0x7F, 0xFE, 0xDC, 0xBA, 0x98};
    EXPECT_EQ(vcl::ReadLE16(bytes), 0x8001u);
    // Of the starts bytes and bytes + 1, one is an odd address, so the reads can't rely on
    // alignment.
    EXPECT_EQ(vcl::ReadLE16(bytes + 1), 0xFF80u);
    EXPECT_EQ(vcl::ReadLE32(bytes), 0x7FFF8001u);
    EXPECT_EQ(vcl::ReadLE32(bytes + 1), 0xFE7FFF80u);
    // A count that is no power of two: FF 7F FE gives 0xFE7FFF, with nothing taken from the DC
    // that follows.
    EXPECT_EQ(vcl::ReadLE(bytes + 2, 3), 0xFE7FFFu);
    EXPECT_EQ(vcl::ReadLE(bytes, 8), 0x98BADCFE7FFF8001u);
}

TEST(FormText, StringKindFollowsContent) {
    // Here bytes is the size of the text as UTF-8, not its number of characters: 'Apresentação'
    // has 12 characters, two of them of two bytes, which makes 14.
    struct Case { std::string literal; VT type; size_t bytes; };
    // Length decides for ASCII text: 255 is the most that a one-byte length can hold, so 256 moves
    // to the long type. A character beyond ASCII makes it a UTF-8 string however short it is, and
    // whether it was typed or given as a # code.
    const std::vector<Case> cases{
        {"'abc'", VT::vaString, 3},
        {"'" + std::string(255, 'a') + "'", VT::vaString, 255},
        {"'" + std::string(256, 'a') + "'", VT::vaLString, 256},
        {"'Apresentação'", VT::vaUTF8String, 14},
        {"'ç'", VT::vaUTF8String, 2},
        {"#231", VT::vaUTF8String, 2},
        {"''", VT::vaString, 0},
    };
    for (const auto& c : cases) {
        const TFormObject t = Parse("object f: TF\n S = " + c.literal + "\nend");
        const TPropValue& s = Prop(t, "S");
        EXPECT_EQ(s.type, c.type) << c.literal;
        EXPECT_EQ(s.text.size(), c.bytes) << c.literal;
        EXPECT_EQ(Prop(Read(WriteFormBinary(t)), "S").text, s.text) << c.literal;
    }
    // A UTF-8 string is stored as a uint32 size and its bytes.
    EXPECT_EQ(Compile("object f: TF\n S = 'ç'\nend"),
              FormWith(Concat({Short("S"), {0x14, 2, 0, 0, 0, 0xC3, 0xA7}})));
}

TEST(FormText, IntegerTakesTheSmallestType) {
    struct Case { const char* literal; VT type; int64_t value; };
    // The cases sit on both sides of each limit. $FF is the number 255, not the 8-bit pattern of
    // -1, so it needs 16 bits. The magnitude of the last case, 9223372036854775808, is one more
    // than INT64_MAX, so the digits can't be read as a positive int64_t and negated afterwards.
    const Case cases[] = {
        {"0", VT::vaInt8, 0},
        {"127", VT::vaInt8, 127},
        {"-128", VT::vaInt8, -128},
        {"128", VT::vaInt16, 128},
        {"-129", VT::vaInt16, -129},
        {"$FF", VT::vaInt16, 255},
        {"32767", VT::vaInt16, 32767},
        {"-32768", VT::vaInt16, -32768},
        {"32768", VT::vaInt32, 32768},
        {"-32769", VT::vaInt32, -32769},
        {"15394787", VT::vaInt32, 15394787},
        {"2147483647", VT::vaInt32, 2147483647},
        {"-2147483648", VT::vaInt32, INT32_MIN},
        {"2147483648", VT::vaInt64, 2147483648LL},
        {"-2147483649", VT::vaInt64, -2147483649LL},
        {"$7FFFFFFFFFFFFFFF", VT::vaInt64, INT64_MAX},
        {"-9223372036854775808", VT::vaInt64, INT64_MIN},
    };
    for (const auto& c : cases) {
        const TFormObject t = Parse(std::string("object f: TF\n N = ") + c.literal + "\nend");
        EXPECT_EQ(Prop(t, "N").type, c.type) << c.literal;
        EXPECT_EQ(Prop(t, "N").integer, c.value) << c.literal;
        const TFormObject back = Read(WriteFormBinary(t));
        EXPECT_EQ(Prop(back, "N").type, c.type) << c.literal;
        EXPECT_EQ(Prop(back, "N").integer, c.value) << c.literal;
    }
}

TEST(FormText, PictureFunctionsBuildStoredLayouts) {
    const TFormObject t = Parse(
        "object f: TF\n"
        "  Picture.Data = picture(TJPEGImage, '../resources/background.jpg')\n"
        "  Glyph.Data = bitmap('exit.bmp')\n"
        "end");
    // A picture is stored as its class name with a length byte, a 32-bit size and the file's
    // bytes; a bitmap has the size and the bytes but no class name.
    EXPECT_EQ(Prop(t, "Picture.Data").binary,
              Concat({Short("TJPEGImage"), {4, 0, 0, 0, 0xFF, 0xD8, 0xFF, 0xD9}}));
    EXPECT_EQ(Prop(t, "Glyph.Data").binary, (Bytes{3, 0, 0, 0, 'B', 'M', 7}));
}

TEST(FormText, ErrorsNameTheLine) {
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"object f: TF\n  A = 1\n  B = 'open\nend", "line 3: unterminated string"},
        {"object f: TF\n  A = 1\n", "line 1: object f has no 'end'"},
        {"object f: TF\n object g: TG\n  A = 1\nend", "line 1: object f has no 'end'"},
        {"object f: TF\n object g: TG\n  A = 1\n", "line 2: object g has no 'end'"},
        {"object f: TF\n\n  A = 12x\nend", "line 3: bad number"},
        {"object f: TF\n  A = 99999999999999999999\nend", "line 2: bad number"},
        {"object f: TF\n  A = 1.\nend", "line 2: bad number"},
        {"object f: TF\n  A = jpeg('x')\nend", "line 2: unknown function jpeg"},
        {"object f: TF\n  // note\n  P = picture(TJPEGImage, 'gone.jpg')\nend",
         "line 3: cannot read 'gone.jpg'"},
        {"object f: TF\n  B = bitmap(\n    'missing.bmp')\nend", "line 3: cannot read 'missing.bmp'"},
        {"object f: TF\n  D = {0A\n  0}\nend", "line 3: binary value with an odd number of hex digits"},
        {"object f: TF\n  D = {0G}\nend", "line 2: bad hex digit 'G' in binary value"},
        {"object f: TF\n  D = {00\n", "line 2: unterminated binary value"},
        {"object f: TF\n  A 1\nend", "line 2: expected '=' after A"},
        {"object f: TF\n  A =\nend", "line 3: expected a value"},
        {"object f: TF\n  A = x.y\nend", "line 2: a value cannot be the dotted name x.y"},
        {"object f: TF\n  A = [a b]\nend", "line 2: expected ',' between set elements"},
        {"object f: TF\n  A = (1 2\nend", "line 2: unterminated list"},
        {"object f: TF\n  A = #55296\nend", "line 2: bad character code"},
        {"object f TF\nend", "line 1: expected ':' after f"},
        {"object f: TF\nend\nobject g: TG\nend", "line 3: text after the final 'end'"},
        {"A = 1", "line 1: expected 'object'"},
        {"object f: TF\n  A = 'x\xFF'\nend", "line 2: string is not valid UTF-8"},
        {"object f: TF\n  A = @\nend", "line 2: unexpected character '@'"},
    };
    for (const auto& c : cases) {
        // Caught by hand because the message is compared too. Another type of exception leaves the
        // loop and fails the whole test.
        try {
            Parse(c.text);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, c.message) << c.text;
        }
    }
}

TEST(FormText, NestingIsCappedLikeTheReader) {
    // Opens all the objects before closing them, so each is the child of the one before and depth
    // counts the root.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "object o" + std::to_string(i) + ": T\n";
        for (int i = 0; i < depth; ++i) text += "end\n";
        return text;
    };
    // Goes through the reader as well: the deepest text that the parser accepts must give a binary
    // that can be read back.
    EXPECT_NO_THROW(Read(Compile(nested(64))));
    EXPECT_THROW(Parse(nested(65)), EReadError);
    // The object around the lists uses up none of their 64 levels.
    EXPECT_NO_THROW(Read(Compile("object f: T\n A = " + std::string(64, '(') + std::string(64, ')') + "\nend")));
    EXPECT_THROW(Parse("object f: T\n A = " + std::string(65, '(') + std::string(65, ')') + "\nend"), EReadError);
}

TEST(FormBinary, ExtendedRealsConvertExactly) {
    struct Case { double value; Bytes bytes; };
    // Ten bytes, lowest first: a 64-bit mantissa whose top bit is the integer part, then 15 bits
    // of exponent biased by 16383, with the sign on top. For -2.5 the last two bytes make 0xC000:
    // sign set and exponent 16384, so a factor of 2, times the mantissa A0..., which is 1.25.
    const Case cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.5, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Bytes form = FormWith(Concat({Short("R"), {0x05}, c.bytes}));
        EXPECT_EQ(Prop(Read(form), "R").real, c.value);
        TFormObject t = Read(form);
        EXPECT_EQ(WriteFormBinary(t), form);
    }
    // Includes the smallest and the largest positive double. The value is put straight into a
    // parsed property, which already has the type vaExtended, so the parsing of decimal numbers
    // plays no part in the result.
    for (double v : {0.1, -1e300, 4.9e-324, 1.7976931348623157e308}) {
        TFormObject t = Parse("object f: TF\n R = 1.0\nend");
        t.properties[0].second.real = v;
        EXPECT_EQ(Prop(Read(WriteFormBinary(t)), "R").real, v);
    }
    // Beyond the range of a double: infinity and zero, not undefined behaviour.
    const Bytes huge = FormWith(Concat({Short("R"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F}}));
    EXPECT_TRUE(std::isinf(Prop(Read(huge), "R").real));
    // The lowest mantissa bit with exponent 0 is the smallest positive value of this format, far
    // below the smallest double.
    const Bytes tiny = FormWith(Concat({Short("R"), {0x05, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(Prop(Read(tiny), "R").real, 0.0);
    const Bytes nan = FormWith(Concat({Short("R"), {0x05, 1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}}));
    // Tested with isnan because a NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(Prop(Read(nan), "R").real));
}

TEST(FormBinary, ForeignStringEncodingsBecomeUtf8) {
    struct Case { Bytes value; std::string text; };
    // Byte 0x80 is the euro sign in Windows-1252 but a control code in Latin-1, so it tells the
    // two apart. The count of a wide string is in 16-bit units: 2 means four bytes, and D83D DE00
    // together make U+1F600. Each lone surrogate becomes U+FFFD, the bytes EF BF BD. One literal
    // is split before "a" because the letter would otherwise count as a further hex digit.
    const Case cases[] = {
        // Windows-1252 short and long strings.
        {{0x06, 3, 'a', 0xE7, 0x80}, "a\xC3\xA7\xE2\x82\xAC"},
        {{0x0C, 1, 0, 0, 0, 0xE3}, "\xC3\xA3"},
        // UTF-16LE: a surrogate pair, then lone surrogates.
        {{0x12, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {{0x12, 2, 0, 0, 0, 0x00, 0xDE, 'a', 0}, "\xEF\xBF\xBD" "a"},
        {{0x12, 1, 0, 0, 0, 0x3D, 0xD8}, "\xEF\xBF\xBD"},
        {{0x12, 2, 0, 0, 0, 0x3D, 0xD8, 0x3D, 0xD8}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const TFormObject t = Read(FormWith(Concat({Short("S"), c.value})));
        EXPECT_EQ(Prop(t, "S").text, c.text);
        // Compares the text and not the bytes, since a replaced surrogate can't be turned back
        // into the unit that was read.
        EXPECT_EQ(Prop(Read(WriteFormBinary(t)), "S").text, c.text);
    }
}

namespace {

std::string ReadError(const Bytes& b) {
    try {
        Read(b);
    } catch (const EReadError& e) {
        return e.Message;
    }
    // Matches none of the expected messages, so a broken stream that is accepted shows up as a
    // mismatch.
    return "no error";
}

Bytes NestedObjects(int depth) {
    Bytes b = Str("TPF0");
    // Five bytes an object: class name, object name and the 0 that ends its properties. The next
    // object then stands in its child list. After the 4 bytes of the signature and 64 objects, the
    // 65th starts at 4 + 64 * 5 = 324, the offset that the error test expects.
    for (int i = 0; i < depth; ++i) b = Concat({b, Short("T"), Short("o"), {0}});
    // One 0 for each object ends its child list, from the innermost outwards.
    for (int i = 0; i < depth; ++i) b.push_back(0);
    return b;
}

Bytes NestedLists(int depth) {
    // Parentheses matter here: they ask for depth copies of a byte, where braces would make a
    // vector of two bytes. 01 opens a list and 00 ends it.
    return FormWith(Concat({Short("L"), Bytes(depth, 0x01), Bytes(depth, 0x00)}));
}

}  // namespace

TEST(FormBinary, BrokenStreamsThrowReadErrorsThatSayWhere) {
    std::string deepPath = "o";  // the 64 objects read before the 65th
    for (int i = 1; i < 64; ++i) deepPath += ".o";
    struct Case { const char* what; Bytes bytes; std::string message; };
    // A size that can't be met is reported at the offset where the size itself begins: "Data"
    // takes 9 to 13, its type byte is at 14, so the error says 15. Sizes near the 32-bit limit
    // must end as a truncation too, and not wrap around in the arithmetic. Before an object's name
    // is known the message says "stream" in place of a path.
    const std::vector<Case> cases{
        {"empty", {}, "stream: bad signature"},
        {"wrong signature", Concat({Str("TPF1"), Short("TF"), Short("f"), {0, 0}}), "stream: bad signature"},
        {"binary size past the end", FormWith(Concat({Short("Data"), {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 1}})),
         "f.Data: binary value truncated at offset 15"},
        {"string size past the end", FormWith(Concat({Short("S"), {0x14, 0, 0, 0, 0x80}})),
         "f.S: string value truncated at offset 12"},
        {"wide string count past the end", FormWith(Concat({Short("S"), {0x12, 0xFF, 0xFF, 0xFF, 0x7F}})),
         "f.S: string value truncated at offset 12"},
        {"short string past the end", FormWith(Concat({Short("S"), {0x06, 200, 'a'}})),
         "f.S: string value truncated at offset 12"},
        {"unknown value type", FormWith(Concat({Short("X"), {21}})), "f.X: unknown value type 21 at offset 11"},
        {"end marker as a value", FormWith(Concat({Short("X"), {0}})),
         "f.X: end-of-list marker where a value belongs at offset 11"},
        {"objects nested too deeply", NestedObjects(65), deepPath + ": objects nested too deeply at offset 324"},
        {"lists nested too deeply", NestedLists(65), "f.L: lists nested too deeply at offset 76"},
        {"trailing bytes", Concat({FormWith({}), {0}}), "stream: trailing bytes after the root object at offset 11"},
        {"child position not an integer", Concat({Str("TPF0"), {0xF2, 0x06}}),
         "stream: child position is not an integer at offset 5"},
        {"root without a class name", Concat({Str("TPF0"), {0, 1, 'f', 0, 0}}),
         "stream: object without a class name at offset 4"},
        {"collection item without list marker", FormWith(Concat({Short("C"), {0x0E, 0x02, 0x01, 0x00}})),
         "f.C: collection item without its list marker at offset 14"},
        {"collection item order of 64 bits", FormWith(Concat({Short("C"), {0x0E, 0x13, 1, 0, 0, 0, 0, 0, 0, 0, 0x01}})),
         "f.C: collection item without its list marker at offset 12"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadError(c.bytes), c.message) << c.what;
    // The deepest nesting the reader accepts.
    EXPECT_NO_THROW(Read(NestedObjects(64)));
    EXPECT_NO_THROW(Read(NestedLists(64)));
}

// Every proper prefix of a stream that holds each kind of value must fail
// as an EReadError (EXPECT_THROW fails on any other exception type).
TEST(FormBinary, EveryTruncationIsAReadError) {
    const Bytes good = Compile(kEveryKind);
    // Without this check a reader that refused everything would pass the loop below.
    ASSERT_NO_THROW(Read(good));
    // Starts with the empty prefix and stops one byte short of the whole. Even that last one must
    // fail, because the final byte is the 0 that ends the root's child list.
    for (size_t n = 0; n < good.size(); ++n) {
        // A copy of its own, so the cut-off bytes don't lie right behind the buffer, where a read
        // past the end would find them and succeed.
        const Bytes prefix(good.begin(), good.begin() + n);
        EXPECT_THROW(Read(prefix), EReadError) << "prefix of " << n << " bytes";
    }
}

TEST(FormBinary, WriterRefusesWhatTheReaderWould) {
    auto withValue = [](TPropValue v) {
        TFormObject t;
        t.className = "TF";
        t.name = "f";
        t.properties.emplace_back("P", v);
        return t;
    };
    // One case for each limit: 200 is above 127, the most that 8 bits with a sign can hold; 256
    // characters don't fit a one-byte length; and the last value is left as constructed, with no
    // type chosen.
    TPropValue narrow;
    narrow.type = VT::vaInt8;
    narrow.integer = 200;
    TPropValue longShort;
    longShort.type = VT::vaString;
    longShort.text = std::string(256, 'a');
    TPropValue notAnsi;
    notAnsi.type = VT::vaString;
    notAnsi.text = "\xE2\x98\x83";  // a snowman has no Windows-1252 byte
    TPropValue null;
    for (const TPropValue& v : {narrow, longShort, notAnsi, null})
        EXPECT_THROW(WriteFormBinary(withValue(v)), EStreamError) << Describe(v);
}

#ifdef ZUDODI_FORMC
// The build's form compiler: pictures relative to the definition's folder,
// errors as "<file>: line N: ...", a depfile naming what it read.
namespace {

struct TFormcRun {
    int status;
    std::string output;  // stderr
};

TFormcRun RunFormc(const std::string& arguments) {
    // The shell splits this line, so the arguments have to be free of spaces and of characters
    // special to it. Standard output is caught together with the errors.
    const std::string command = std::string(ZUDODI_FORMC) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    // Gives -1 when the pipe couldn't be opened or the program was ended by a signal, so neither
    // can pass for an exit code of formc.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Slurp(const std::filesystem::path& path) {
    // A file that can't be opened gives an empty string, which then fails the comparison in the
    // test.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spill(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // formc is started.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(Formc, CompilesPicturesBesideTheDefinition) {
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("formc-test-" + std::to_string(getpid()));
    Spill(dir / "resources/glyph.bmp", "BMxy");
    Spill(dir / "forms/F.dfm", "object f: TF\n  Glyph.Data = bitmap('../resources/glyph.bmp')\nend\n");
    // The bitmap lies in resources and not beside this definition, so the name resolves to
    // forms/glyph.bmp, which doesn't exist.
    Spill(dir / "forms/Bad.dfm", "object f: TF\n  Glyph.Data = bitmap('glyph.bmp')\nend\n");

    const std::string out = (dir / "F.bin").string();
    // ASSERT, because without an output file the checks below would have nothing to read.
    ASSERT_EQ(RunFormc((dir / "forms/F.dfm").string() + " " + out + " --depfile " + out + ".d").status, 0);
    const std::string binary = Slurp(out);
    const TFormObject t = ReadFormBinary(reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
    EXPECT_EQ(Prop(t, "Glyph.Data").binary, (Bytes{4, 0, 0, 0, 'B', 'M', 'x', 'y'}));
    // formc normalises the path before it writes it: forms/../resources/glyph.bmp is listed as
    // resources/glyph.bmp, under the absolute folder.
    EXPECT_NE(Slurp(out + ".d").find((dir / "resources/glyph.bmp").string()), std::string::npos);

    const std::string bad = (dir / "forms/Bad.dfm").string();
    const TFormcRun failed = RunFormc(bad + " " + (dir / "Bad.bin").string());
    EXPECT_EQ(failed.status, 1);
    // The name appears as the definition spells it, not as the full path that formc's loader puts
    // into its own exception.
    EXPECT_EQ(failed.output, bad + ": line 2: cannot read 'glyph.bmp'\n");
    // formc removes its output path after a failed compile, so the build can't take an old result
    // for a new one.
    EXPECT_FALSE(fs::exists(dir / "Bad.bin"));
    fs::remove_all(dir);
}
#endif
