// The binary streamed form: reader, writer and the extended reals they
// carry. The reader takes bytes from resources that a build step wrote, but
// it is written as if they came from anyone: every length is checked before
// use and nesting is capped, so a damaged definition ends in an EReadError
// that says where, never in a crash.
#include "streaming.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "encodings.h"
#include "littleendian.h"
#include "sysutils.h"

namespace vcl {

using VT = TValueType;

// Covers just the tags whose value lives in `integer` and is written by TBinaryWriter::Integer.
// vaCurrency also fills `integer` but is left out, since it is written as a fixed 8-byte value.
bool TPropValue::IsInteger() const {
    return type == VT::vaInt8 || type == VT::vaInt16 || type == VT::vaInt32 ||
           type == VT::vaInt64;
}

// True for the four string encodings, whose `text` the reader fills alike. vaIdent keeps its data
// in `text` too, but does not count as a string here.
bool TPropValue::IsString() const {
    return type == VT::vaString || type == VT::vaLString || type == VT::vaWString ||
           type == VT::vaUTF8String;
}

// Tests the ranges from narrow to wide, so the first match is the smallest: 127 gives vaInt8, 128
// gives vaInt16 and 40000 gives vaInt32.
TValueType SmallestIntegerType(int64_t v) {
    if (v >= INT8_MIN && v <= INT8_MAX) return VT::vaInt8;
    if (v >= INT16_MIN && v <= INT16_MAX) return VT::vaInt16;
    if (v >= INT32_MIN && v <= INT32_MAX) return VT::vaInt32;
    return VT::vaInt64;
}

namespace {

// An array of exactly four chars with no terminating zero, so the writer can copy it whole from
// begin to end.
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// ---------------------------------------------------------------------------
// x87 80-bit extended reals: 64-bit mantissa with an explicit integer bit,
// 15-bit exponent biased by 16383, sign on top. Decoded through ldexp so no
// bit pattern can cause undefined behaviour.

double ExtendedToDouble(const uint8_t* p) {
    // Bytes 0 to 7 are the mantissa, low byte first; bytes 8 and 9 hold the sign and exponent.
    const uint64_t mantissa = ReadLE(p, 8);
    const unsigned signExp = ReadLE16(p + 8);
    const bool negative = (signExp & 0x8000) != 0;
    const int exponent = static_cast<int>(signExp & 0x7FFF);
    double value;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit integer bit, so only the fraction bits decide between
        // infinity (all zero) and NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else {
        // Denormals (exponent 0) have the exponent of the smallest normal.
        const int unbiased = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        // The mantissa is taken as a whole number, hence the extra 63 in the exponent. For 1.0 it
        // is 2^63 with a stored exponent of 16383, so the scale is -63 and the result 1. The cast
        // rounds 64 bits to the 53 a double holds, and ldexp turns a value beyond a double's range
        // into infinity or zero.
        value = std::ldexp(static_cast<double>(mantissa), unbiased);
    }
    return negative ? -value : value;
}

// Writes exactly 10 bytes to `p`. Finite doubles, subnormal ones included, fit the wider format
// without rounding, so ExtendedToDouble gives the same value back.
void DoubleToExtended(double value, uint8_t* p) {
    uint64_t mantissa = 0;
    // The sign is taken from the bit and not from a comparison with 0, so that -0.0 keeps it. Zero
    // then passes through all the branches below with mantissa and exponent 0.
    unsigned signExp = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        mantissa = 0xC000000000000000ull;
        signExp |= 0x7FFF;
    } else if (std::isinf(value)) {
        mantissa = 0x8000000000000000ull;
        signExp |= 0x7FFF;
    } else if (value != 0) {
        int exponent;
        const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
        // The fraction is below 1 and has at most 53 significant bits, so the product is a whole
        // number below 2^64 and the cast is exact. Being at least 0.5, it also sets the top bit,
        // which is the explicit integer bit.
        mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        // frexp scales to [0.5, 1) while the format counts from [1, 2), hence the -1: 1.0 comes
        // back as 0.5 with exponent 1 and is stored as 16383.
        signExp |= static_cast<unsigned>(exponent - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    p[8] = static_cast<uint8_t>(signExp);
    p[9] = static_cast<uint8_t>(signExp >> 8);
}

bool IsIntegerType(uint8_t t) {
    return t == uint8_t(VT::vaInt8) || t == uint8_t(VT::vaInt16) || t == uint8_t(VT::vaInt32) ||
           t == uint8_t(VT::vaInt64);
}

// Compares enumerator values, so vaInt8, vaInt16 and vaInt32 must stay in order of width. vaInt64
// is tested apart because it accepts any value, wherever it stands in the enumeration.
bool FitsIntegerType(int64_t v, TValueType t) {
    return static_cast<int>(SmallestIntegerType(v)) <= static_cast<int>(t) || t == VT::vaInt64;
}

// Where in the tree a failure is: "fMain.Image1.Picture.Data".
std::string DottedPath(const std::vector<std::string>& names) {
    // An empty path means that the failure lies outside any object, as with bytes left over after
    // the root.
    if (names.empty()) return "stream";
    std::string path = names.front();
    for (size_t i = 1; i < names.size(); ++i) path += "." + names[i];
    return path;
}

// ---------------------------------------------------------------------------
// Binary reader.

class TBinaryReader {
public:
    // Borrows the buffer without copying it, so it must outlive the reader.
    TBinaryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    TFormObject ReadRoot();

private:
    [[noreturn]] void Fail(const std::string& what, size_t offset) const;
    // Reports the current position. Where a length or tag has already been consumed, callers pass
    // the saved start instead, so that the message points at the faulty item and not past it.
    [[noreturn]] void Fail(const std::string& what) const { Fail(what, pos_); }
    void Need(uint64_t count, const char* what) const;
    uint64_t Unsigned(int bytes, const char* what);
    uint8_t Peek(const char* what) const;
    std::string ShortString(const char* what);
    std::string Sized(const char* what);

    TFormObject ReadObject(int depth);
    void ReadPrefix(TFormObject& obj);
    // `listDepth` counts the lists and collections around a value. It starts at 0 for each
    // object's properties, separately from the object depth.
    void ReadProperties(std::vector<std::pair<std::string, TPropValue>>& props, int listDepth);
    int64_t ReadInteger(uint8_t type);
    TPropValue ReadValue(int listDepth);
    void ReadValueData(TPropValue& v, int listDepth);
    void ReadFixedValue(TPropValue& v);
    void ReadList(TPropValue& v, int listDepth);
    void ReadSet(TPropValue& v);
    void ReadCollection(TPropValue& v, int listDepth);
    void ReadCollectionItem(TPropValue& item, int listDepth);
    void ReadWideString(TPropValue& v);

    const uint8_t* data_;
    size_t size_;
    // Never exceeds size_: it advances only over bytes already checked to be there. The bounds
    // tests rely on this, because size_ - pos_ would wrap around otherwise.
    size_t pos_ = 0;
    // Names of the objects and properties being read, outermost first, for error messages. Each
    // push is undone on success only; after a failure the exception ends the read.
    std::vector<std::string> path_;
};

void TBinaryReader::Fail(const std::string& what, size_t offset) const {
    throw EReadError(DottedPath(path_) + ": " + what + " at offset " + std::to_string(offset));
}

// Compares with the bytes left instead of adding to pos_, so that a huge count cannot overflow the
// sum and pass.
void TBinaryReader::Need(uint64_t count, const char* what) const {
    if (count > size_ - pos_) Fail(std::string(what) + " truncated");
}

uint64_t TBinaryReader::Unsigned(int bytes, const char* what) {
    Need(bytes, what);
    const uint64_t v = ReadLE(data_ + pos_, bytes);
    pos_ += bytes;
    return v;
}

// Looks at the next byte without consuming it. The list loops use this because a byte other than 0
// is already the first one of the next element, while a 0 has to be stepped over by the caller.
uint8_t TBinaryReader::Peek(const char* what) const {
    Need(1, what);
    return data_[pos_];
}

// One length byte, then that many raw bytes. No conversion happens here; ReadValueData converts
// the values that need it.
std::string TBinaryReader::ShortString(const char* what) {
    const size_t start = pos_;
    const auto length = static_cast<size_t>(Unsigned(1, what));
    if (length > size_ - pos_) Fail(std::string(what) + " truncated", start);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return s;
}

// A uint32 byte count, then that many bytes.
std::string TBinaryReader::Sized(const char* what) {
    const size_t start = pos_;
    const uint64_t length = Unsigned(4, what);
    if (length > size_ - pos_) Fail(std::string(what) + " truncated", start);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return s;
}

TFormObject TBinaryReader::ReadRoot() {
    // The size test comes first so that memcmp does not read past a short buffer, or from a null
    // one of size 0.
    if (size_ < 4 || std::memcmp(data_, kSignature, 4) != 0) throw EReadError("stream: bad signature");
    pos_ = 4;
    TFormObject root = ReadObject(1);
    if (pos_ != size_) Fail("trailing bytes after the root object");
    return root;
}

TFormObject TBinaryReader::ReadObject(int depth) {
    // The root has depth 1, so exactly kMaxObjectDepth levels are accepted. The cap bounds the
    // recursion, which the input would otherwise control.
    if (depth > kMaxObjectDepth) Fail("objects nested too deeply");
    TFormObject obj;
    ReadPrefix(obj);
    const size_t classStart = pos_;
    obj.className = ShortString("class name");
    // Only the root, or an object with a prefix, can get here with an empty name: for a plain
    // child, the zero length byte has already ended its parent's child list.
    if (obj.className.empty()) Fail("object without a class name", classStart);
    obj.name = ShortString("object name");
    // Pushed only once the name is known, so a failure in the prefix or the names is reported
    // under the parent. Unnamed objects appear by class name.
    path_.push_back(obj.name.empty() ? obj.className : obj.name);
    ReadProperties(obj.properties, 0);
    while (Peek("child list") != 0) obj.children.push_back(ReadObject(depth + 1));
    // Steps over the 0 that ended the child list, which Peek left in place.
    ++pos_;
    path_.pop_back();
    return obj;
}

// The optional flags byte 0xF0..0xFF before the class name, and with
// ffChildPos the child's position as an integer value.
void TBinaryReader::ReadPrefix(TFormObject& obj) {
    const uint8_t b = Peek("object");
    // The high four bits tell a prefix from a class name length, so a name of up to 239 bytes
    // needs none. 0xF2, for example, means flags 2 with a position following; 0x06 is the length
    // of a six-byte class name.
    if ((b & 0xF0) != 0xF0) return;
    ++pos_;
    obj.flags = b & 0x0F;
    if (!(obj.flags & 2)) return;
    const size_t start = pos_;
    const uint8_t type = static_cast<uint8_t>(Unsigned(1, "child position"));
    if (!IsIntegerType(type)) Fail("child position is not an integer", start);
    const int64_t position = ReadInteger(type);
    // An Int64 tag is accepted as long as its value fits in 32 bits, so the cast below loses
    // nothing.
    if (position < INT32_MIN || position > INT32_MAX) Fail("child position out of range", start);
    obj.childPos = static_cast<int32_t>(position);
}

// Reads name and value pairs until an empty name, whose length byte 0 is the terminator. Stream
// order is kept and repeated names are not merged. Objects and collection items share this method.
void TBinaryReader::ReadProperties(std::vector<std::pair<std::string, TPropValue>>& props,
                                   int listDepth) {
    for (;;) {
        std::string name = ShortString("property name");
        if (name.empty()) return;
        path_.push_back(name);
        TPropValue value = ReadValue(listDepth);
        path_.pop_back();
        props.emplace_back(std::move(name), std::move(value));
    }
}

// Expects a tag that has passed IsIntegerType, since everything else falls into the 8-byte case.
// The narrow signed casts extend the sign: the byte 0xFF becomes -1, not 255.
int64_t TBinaryReader::ReadInteger(uint8_t type) {
    switch (static_cast<VT>(type)) {
    case VT::vaInt8: return static_cast<int8_t>(Unsigned(1, "integer value"));
    case VT::vaInt16: return static_cast<int16_t>(Unsigned(2, "integer value"));
    case VT::vaInt32: return static_cast<int32_t>(Unsigned(4, "integer value"));
    default: return static_cast<int64_t>(Unsigned(8, "integer value"));
    }
}

TPropValue TBinaryReader::ReadValue(int listDepth) {
    const size_t start = pos_;
    const auto type = static_cast<uint8_t>(Unsigned(1, "value type"));
    // 0 ends lists, so it cannot also be a value. ReadList stops before it, which leaves this test
    // to catch a property name followed by 0.
    if (type == 0) Fail("end-of-list marker where a value belongs", start);
    if (type > static_cast<uint8_t>(VT::vaUTF8String))
        Fail("unknown value type " + std::to_string(type), start);
    TPropValue v;
    v.type = static_cast<VT>(type);
    ReadValueData(v, listDepth);
    return v;
}

// Dispatches on the tag already stored in `v`. String kinds all end up as UTF-8 in `text`, and
// `type` remembers the encoding so that the writer can restore it. Identifiers and UTF-8 strings
// are taken byte for byte.
void TBinaryReader::ReadValueData(TPropValue& v, int listDepth) {
    switch (v.type) {
    case VT::vaList: ReadList(v, listDepth); break;
    case VT::vaCollection: ReadCollection(v, listDepth); break;
    case VT::vaSet: ReadSet(v); break;
    case VT::vaString: v.text = AnsiToUtf8(ShortString("string value")); break;
    case VT::vaIdent: v.text = ShortString("identifier"); break;
    case VT::vaLString: v.text = AnsiToUtf8(Sized("string value")); break;
    case VT::vaUTF8String: v.text = Sized("string value"); break;
    case VT::vaWString: ReadWideString(v); break;
    case VT::vaBinary: {
        const std::string bytes = Sized("binary value");
        v.binary.assign(bytes.begin(), bytes.end());
        break;
    }
    default: ReadFixedValue(v); break;
    }
}

// Values of a fixed size (or none).
void TBinaryReader::ReadFixedValue(TPropValue& v) {
    switch (v.type) {
    case VT::vaInt8: case VT::vaInt16: case VT::vaInt32: case VT::vaInt64:
        v.integer = ReadInteger(static_cast<uint8_t>(v.type));
        break;
    case VT::vaExtended:
        // ExtendedToDouble reads straight from the buffer, so the ten bytes are checked and
        // skipped by hand here.
        Need(10, "extended value");
        v.real = ExtendedToDouble(data_ + pos_);
        pos_ += 10;
        break;
    case VT::vaSingle:
        v.real = std::bit_cast<float>(static_cast<uint32_t>(Unsigned(4, "single value")));
        break;
    case VT::vaDate:
        v.real = std::bit_cast<double>(Unsigned(8, "date value"));
        break;
    case VT::vaCurrency:
        // Kept exactly in `integer` (units of 1/10000) so writing it back
        // loses nothing; `real` is the value itself.
        v.integer = static_cast<int64_t>(Unsigned(8, "currency value"));
        // A stored 125000 gives 12.5. Beyond 2^53 this may round, which is why `integer` is kept
        // as well.
        v.real = static_cast<double>(v.integer) / 10000.0;
        break;
    default:  // vaFalse, vaTrue, vaNil carry no data
        break;
    }
}

void TBinaryReader::ReadList(TPropValue& v, int listDepth) {
    // A property's own list arrives with depth 0, so kMaxListDepth levels are allowed. Collections
    // count against the same limit, as the two can nest in each other.
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    while (Peek("list") != 0) v.list.push_back(ReadValue(listDepth + 1));
    ++pos_;
}

// Element names follow one another until an empty one. Their order and any duplicates are kept.
void TBinaryReader::ReadSet(TPropValue& v) {
    for (;;) {
        std::string element = ShortString("set element");
        if (element.empty()) return;
        v.set.push_back(std::move(element));
    }
}

// Items until a 0 byte. An item is an optional integer (its order), a list
// marker, then properties until a 0 byte. Each item is kept as a vaList:
// the order first when there is one, then vaString name / value pairs.
void TBinaryReader::ReadCollection(TPropValue& v, int listDepth) {
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    while (Peek("collection") != 0) {
        TPropValue item;
        item.type = VT::vaList;
        ReadCollectionItem(item, listDepth + 1);
        v.list.push_back(std::move(item));
    }
    ++pos_;
}

// The order is an Int8, Int16 or Int32 as the class library writes it; an
// Int64 there is no order (and the writer could not write it back), so it
// is refused as the list marker it stands in place of.
void TBinaryReader::ReadCollectionItem(TPropValue& item, int listDepth) {
    const uint8_t first = Peek("collection item");
    // The order is optional and has no marker of its own: it is recognised by an integer tag
    // standing where the list marker would be.
    if (IsIntegerType(first) && first != static_cast<uint8_t>(VT::vaInt64)) {
        TPropValue order;
        order.type = static_cast<VT>(first);
        ++pos_;
        order.integer = ReadInteger(first);
        item.list.push_back(order);
    }
    const size_t start = pos_;
    if (Unsigned(1, "collection item") != static_cast<uint8_t>(VT::vaList))
        Fail("collection item without its list marker", start);
    std::vector<std::pair<std::string, TPropValue>> props;
    ReadProperties(props, listDepth);
    // Flattens the pairs into the item's list. An item with order 3 and Left = 10 becomes three
    // entries: 3, "Left", 10. The writer can tell an order from a name because names are stored as
    // vaString.
    for (auto& [name, value] : props) {
        TPropValue key;
        key.type = VT::vaString;
        key.text = std::move(name);
        item.list.push_back(std::move(key));
        item.list.push_back(std::move(value));
    }
}

void TBinaryReader::ReadWideString(TPropValue& v) {
    const size_t start = pos_;
    const uint64_t count = Unsigned(4, "string value");
    // `count` is in 16-bit units and came from 4 bytes, so doubling it cannot overflow 64 bits.
    // The test must precede the vector below, or a damaged count could ask for gigabytes of
    // memory.
    if (count * 2 > size_ - pos_) Fail("string value truncated", start);
    std::vector<char16_t> units(count);
    for (auto& u : units) u = static_cast<char16_t>(Unsigned(2, "string value"));
    v.text = Utf16ToUtf8(units);
}

// ---------------------------------------------------------------------------
// Binary writer. It refuses what the reader would refuse, so whatever it
// writes reads back.

class TBinaryWriter {
public:
    std::vector<uint8_t> WriteRoot(const TFormObject& root);

private:
    // There is no offset to report, only the path within the tree. The exception abandons whatever
    // is in out_, so callers get a complete stream or none.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EStreamError(DottedPath(path_) + ": " + what);
    }
    void Byte(uint8_t b) { out_.push_back(b); }
    void Unsigned(uint64_t v, int bytes);
    void ShortString(std::string_view s, const char* what);
    void Sized(std::string_view s);
    void Integer(int64_t v, TValueType type);

    void Object(const TFormObject& obj, int depth);
    void Prefix(const TFormObject& obj);
    void Properties(const std::vector<std::pair<std::string, TPropValue>>& props, int listDepth);
    void Value(const TPropValue& v, int listDepth);
    void ValueData(const TPropValue& v, int listDepth);
    void FixedValueData(const TPropValue& v);
    void AnsiString(const TPropValue& v);
    void Set(const TPropValue& v);
    void List(const TPropValue& v, int listDepth);
    void Collection(const TPropValue& v, int listDepth);
    void CollectionItem(const TPropValue& item, int listDepth);
    void WideString(const TPropValue& v);

    std::vector<uint8_t> out_;
    std::vector<std::string> path_;
};

std::vector<uint8_t> TBinaryWriter::WriteRoot(const TFormObject& root) {
    out_.assign(std::begin(kSignature), std::end(kSignature));
    Object(root, 1);
    // out_ is a member, so without the move the whole buffer would be copied.
    return std::move(out_);
}

void TBinaryWriter::Unsigned(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
}

void TBinaryWriter::ShortString(std::string_view s, const char* what) {
    // The length has to fit in one byte. A longer string is refused rather than cut short.
    if (s.size() > 255) Fail(std::string(what) + " longer than 255 bytes");
    Byte(static_cast<uint8_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}

void TBinaryWriter::Sized(std::string_view s) {
    if (s.size() > UINT32_MAX) Fail("value larger than 4 GiB");
    Unsigned(s.size(), 4);
    out_.insert(out_.end(), s.begin(), s.end());
}

// Writes the tag as well as the value, in the width that `type` names and not the smallest one, so
// an integer read as Int32 goes back as Int32. Negative values keep their low bytes, which
// ReadInteger extends again.
void TBinaryWriter::Integer(int64_t v, TValueType type) {
    if (!FitsIntegerType(v, type)) Fail(std::to_string(v) + " does not fit its integer type");
    const int bytes = type == VT::vaInt8 ? 1 : type == VT::vaInt16 ? 2 : type == VT::vaInt32 ? 4 : 8;
    Byte(static_cast<uint8_t>(type));
    Unsigned(static_cast<uint64_t>(v), bytes);
}

void TBinaryWriter::Object(const TFormObject& obj, int depth) {
    if (depth > kMaxObjectDepth) Fail("objects nested too deeply");
    Prefix(obj);
    ShortString(obj.className, "class name");
    ShortString(obj.name, "object name");
    path_.push_back(obj.name.empty() ? obj.className : obj.name);
    if (obj.className.empty()) Fail("object without a class name");
    Properties(obj.properties, 0);
    for (const auto& child : obj.children) Object(child, depth + 1);
    // Ends the child list and is written even when there are no children; the 0 that ends the
    // properties comes from Properties.
    Byte(0);
    path_.pop_back();
}

void TBinaryWriter::Prefix(const TFormObject& obj) {
    const uint8_t flags = obj.flags & 0x0F;
    // A class name of 240 bytes or more would read as a flags byte, so it
    // gets an explicit empty prefix.
    if (flags == 0 && obj.className.size() < 0xF0) return;
    Byte(0xF0 | flags);
    // The position is written only when its flag is set, because the reader looks for it only
    // then. It takes the smallest type: 300 is written as an Int16.
    if (flags & 2) Integer(obj.childPos, SmallestIntegerType(obj.childPos));
}

void TBinaryWriter::Properties(const std::vector<std::pair<std::string, TPropValue>>& props,
                               int listDepth) {
    for (const auto& [name, value] : props) {
        // An empty name would be written as a lone 0, which the reader takes for the end of the
        // properties.
        if (name.empty()) Fail("property without a name");
        ShortString(name, "property name");
        path_.push_back(name);
        Value(value, listDepth);
        path_.pop_back();
    }
    Byte(0);
}

void TBinaryWriter::Value(const TPropValue& v, int listDepth) {
    // vaNull is refused because its byte is 0, the mark that ends a list.
    if (v.type == VT::vaNull || static_cast<uint8_t>(v.type) > static_cast<uint8_t>(VT::vaUTF8String))
        Fail("value of type " + std::to_string(static_cast<int>(v.type)) + " cannot be written");
    // Integer writes its own tag, so writing one here too would put it in the stream twice.
    if (!v.IsInteger()) Byte(static_cast<uint8_t>(v.type));
    ValueData(v, listDepth);
}

void TBinaryWriter::ValueData(const TPropValue& v, int listDepth) {
    switch (v.type) {
    case VT::vaList: List(v, listDepth); break;
    case VT::vaCollection: Collection(v, listDepth); break;
    case VT::vaSet: Set(v); break;
    case VT::vaString: case VT::vaLString: AnsiString(v); break;
    case VT::vaIdent: ShortString(v.text, "identifier"); break;
    case VT::vaUTF8String: Sized(v.text); break;
    case VT::vaWString: WideString(v); break;
    case VT::vaBinary:
        Sized({reinterpret_cast<const char*>(v.binary.data()), v.binary.size()});
        break;
    default: FixedValueData(v); break;
    }
}

void TBinaryWriter::FixedValueData(const TPropValue& v) {
    switch (v.type) {
    case VT::vaInt8: case VT::vaInt16: case VT::vaInt32: case VT::vaInt64:
        Integer(v.integer, v.type);
        break;
    case VT::vaExtended: {
        uint8_t bytes[10];
        DoubleToExtended(v.real, bytes);
        out_.insert(out_.end(), bytes, bytes + 10);
        break;
    }
    case VT::vaSingle: Unsigned(std::bit_cast<uint32_t>(static_cast<float>(v.real)), 4); break;
    case VT::vaDate: Unsigned(std::bit_cast<uint64_t>(v.real), 8); break;
    case VT::vaCurrency: {
        // `integer` is exact when it matches `real` (a value read from a
        // stream); otherwise the tree was built with only `real` set.
        const bool exact = static_cast<double>(v.integer) / 10000.0 == v.real;
        const double scaled = v.real * 10000.0;
        // The bound lies just under 2^63, about 9.22e18, so llround stays within an int64. Writing
        // the test as a negated "less than" makes NaN fail it as well.
        if (!exact && !(std::fabs(scaled) < 9.2e18)) Fail("currency value out of range");
        Unsigned(static_cast<uint64_t>(exact ? v.integer : std::llround(scaled)), 8);
        break;
    }
    default:  // vaFalse, vaTrue, vaNil
        break;
    }
}

// Converts first and measures afterwards, so the 255-byte limit of vaString applies to the ANSI
// bytes and not to the UTF-8 text, which can be longer.
void TBinaryWriter::AnsiString(const TPropValue& v) {
    std::string ansi;
    if (!Utf8ToAnsi(v.text, ansi)) Fail("string holds a character an ANSI string cannot");
    if (v.type == VT::vaString) ShortString(ansi, "string");
    else Sized(ansi);
}

void TBinaryWriter::Set(const TPropValue& v) {
    for (const auto& element : v.set) {
        if (element.empty()) Fail("empty set element");
        ShortString(element, "set element");
    }
    Byte(0);
}

void TBinaryWriter::List(const TPropValue& v, int listDepth) {
    // The same test and the same counting as in the reader, so both accept the same nesting.
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    for (const auto& item : v.list) Value(item, listDepth + 1);
    Byte(0);
}

void TBinaryWriter::Collection(const TPropValue& v, int listDepth) {
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    for (const auto& item : v.list) CollectionItem(item, listDepth + 1);
    Byte(0);
}

// The reverse of TBinaryReader::ReadCollectionItem.
void TBinaryWriter::CollectionItem(const TPropValue& item, int listDepth) {
    if (item.type != VT::vaList) Fail("collection item is not a list");
    size_t i = 0;
    if (!item.list.empty() && item.list[0].IsInteger()) {
        if (item.list[0].type == VT::vaInt64) Fail("collection item order wider than 32 bits");
        Integer(item.list[0].integer, item.list[0].type);
        i = 1;
    }
    // An even number of entries must remain after the order; this is what keeps list[i + 1] within
    // bounds in the loop below.
    if ((item.list.size() - i) % 2 != 0) Fail("collection item with a name and no value");
    std::vector<std::pair<std::string, TPropValue>> props;
    for (; i < item.list.size(); i += 2) {
        if (item.list[i].type != VT::vaString) Fail("collection item property name is not a string");
        props.emplace_back(item.list[i].text, item.list[i + 1]);
    }
    Byte(static_cast<uint8_t>(VT::vaList));
    Properties(props, listDepth);
}

void TBinaryWriter::WideString(const TPropValue& v) {
    const std::vector<char16_t> units = Utf8ToUtf16(v.text);
    if (units.size() > UINT32_MAX) Fail("value larger than 4 GiB");
    // The count is in UTF-16 units, not characters or bytes: a character outside the basic plane
    // takes two units, so it counts as 2 and fills 4 bytes.
    Unsigned(units.size(), 4);
    for (char16_t u : units) Unsigned(u, 2);
}

}  // namespace

TFormObject ReadFormBinary(const uint8_t* data, size_t size) {
    // A null pointer with size 0 passes this test and is then refused by ReadRoot for its missing
    // signature.
    if (!data && size) throw EReadError("stream: no data");
    return TBinaryReader(data, size).ReadRoot();
}

// Throws EStreamError when the tree holds something the format cannot carry, with the path of the
// offending object or property in the message.
std::vector<uint8_t> WriteFormBinary(const TFormObject& root) {
    return TBinaryWriter().WriteRoot(root);
}

}  // namespace vcl
