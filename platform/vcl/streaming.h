// The streamed form format ("TPF0"): its value types, a tree that holds one
// definition, and the binary reader and writer. The readable text form that
// the build compiles into it is formtext.h's, and not part of the program.
//
// The binary layout is the class library's own:
//   "TPF0", then one object:
//   object   := [flags byte 0xF0|f, (if f&2: int value)] ShortString class
//               ShortString name  property* 0x00  object* 0x00
//   property := ShortString name  value
//   value    := type byte, then its data (see TValueType)
// ShortString is one length byte and that many bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

enum class TValueType : uint8_t {
    vaNull = 0,       // end of a list
    vaList = 1,       // values up to vaNull
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,   // 10-byte x87 extended
    vaString = 6,     // ShortString
    vaIdent = 7,      // ShortString: an identifier (enum value, method, component)
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,    // int32 size, bytes
    vaSet = 11,       // ShortString* up to an empty one
    vaLString = 12,   // int32 size, bytes
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,   // int32 count, UTF-16LE code units
    vaInt64 = 19,
    vaUTF8String = 20 // int32 size, UTF-8 bytes
};

// One property value as read from a definition. Strings of every kind are
// held as UTF-8 in `text`; identifiers too.
struct TPropValue {
    TValueType type = TValueType::vaNull;
    int64_t integer = 0;                 // vaInt8/16/32/64
    double real = 0;                     // vaExtended/vaSingle/vaDate/vaCurrency
    std::string text;                    // strings, vaIdent
    std::vector<std::string> set;        // vaSet
    std::vector<uint8_t> binary;         // vaBinary
    std::vector<TPropValue> list;        // vaList

    bool IsInteger() const;
    bool IsString() const;               // vaString, vaLString, vaWString, vaUTF8String
    bool IsBoolean() const { return type == TValueType::vaFalse || type == TValueType::vaTrue; }
};

// The narrowest integer type that holds v: how integers are stored.
TValueType SmallestIntegerType(int64_t v);

struct TFormObject {
    std::string className;
    std::string name;
    uint8_t flags = 0;                   // ffInherited=1, ffChildPos=2, ffInline=4
    int32_t childPos = 0;
    std::vector<std::pair<std::string, TPropValue>> properties;
    std::vector<TFormObject> children;
};

// Nesting caps that the reader, the writer and the text form share: deep
// enough for any real form, shallow enough that recursion on a crafted
// stream stays far from the end of the stack.
constexpr int kMaxObjectDepth = 64;
constexpr int kMaxListDepth = 64;

// Parses a binary definition. Throws EReadError naming where it broke
// ("fMain.Image1.Picture.Data: binary value truncated at offset 123").
TFormObject ReadFormBinary(const uint8_t* data, size_t size);
// Throws EStreamError naming the path when the tree holds what the reader
// would refuse, so whatever it writes reads back.
std::vector<uint8_t> WriteFormBinary(const TFormObject& root);

}  // namespace vcl
