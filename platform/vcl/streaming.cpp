// The streamed form format: binary reader and writer, and the compiler of the
// readable text form. The reader takes bytes from resources that a build
// step wrote, but it is written as if they came from anyone: every length is
// checked before use and nesting is capped, so a damaged definition ends in
// an EReadError that says where, never in a crash.
#include "streaming.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "sysutils.h"

namespace vcl {

using VT = TValueType;

bool TPropValue::IsInteger() const {
    return type == VT::vaInt8 || type == VT::vaInt16 || type == VT::vaInt32 ||
           type == VT::vaInt64;
}

bool TPropValue::IsString() const {
    return type == VT::vaString || type == VT::vaLString || type == VT::vaWString ||
           type == VT::vaUTF8String;
}

namespace {

// Deep enough for any real form, shallow enough that recursion on a crafted
// stream stays far from the end of the stack.
constexpr int kMaxObjectDepth = 64;
constexpr int kMaxListDepth = 64;
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
constexpr char32_t kReplacement = 0xFFFD;

// ---------------------------------------------------------------------------
// Text encodings. Every string in the tree is UTF-8; the stream holds ANSI
// (Windows-1252, the code page of the Portuguese systems this form format
// comes from), UTF-16LE or UTF-8 depending on the value type.

// Code points of Windows-1252 bytes 0x80..0x9F. The five bytes the code page
// leaves undefined map to the C1 control of the same value, as Windows does,
// so that they survive a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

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

// Decodes the code point at s[i] and advances i. Returns false (and skips one
// byte) on a malformed, overlong or surrogate sequence.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) { cp = lead; return true; }
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4 || s.size() - i < static_cast<size_t>(extra)) return false;
    cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra;
    return true;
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
        if (ch >= 0x80 && ch < 0xA0) AppendUtf8(out, kCp1252High[ch - 0x80]);
        else AppendUtf8(out, ch);
    }
    return out;
}

// False when the text holds a character that Windows-1252 cannot hold.
bool Utf8ToAnsi(std::string_view text, std::string& ansi) {
    char32_t cp;
    for (size_t i = 0; i < text.size();) {
        if (!NextCodePoint(text, i, cp)) return false;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { ansi += static_cast<char>(cp); continue; }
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

// ---------------------------------------------------------------------------
// x87 80-bit extended reals: 64-bit mantissa with an explicit integer bit,
// 15-bit exponent biased by 16383, sign on top. Decoded through ldexp so no
// bit pattern can cause undefined behaviour.

double ExtendedToDouble(const uint8_t* p) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | p[i];
    const unsigned signExp = p[8] | (p[9] << 8);
    const bool negative = (signExp & 0x8000) != 0;
    const int exponent = static_cast<int>(signExp & 0x7FFF);
    double value;
    if (exponent == 0x7FFF) {
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else {
        // Denormals (exponent 0) have the exponent of the smallest normal.
        const int unbiased = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        value = std::ldexp(static_cast<double>(mantissa), unbiased);
    }
    return negative ? -value : value;
}

void DoubleToExtended(double value, uint8_t* p) {
    uint64_t mantissa = 0;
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
        mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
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

TValueType SmallestIntegerType(int64_t v) {
    if (v >= INT8_MIN && v <= INT8_MAX) return VT::vaInt8;
    if (v >= INT16_MIN && v <= INT16_MAX) return VT::vaInt16;
    if (v >= INT32_MIN && v <= INT32_MAX) return VT::vaInt32;
    return VT::vaInt64;
}

bool FitsIntegerType(int64_t v, TValueType t) {
    return static_cast<int>(SmallestIntegerType(v)) <= static_cast<int>(t) || t == VT::vaInt64;
}

std::string JoinPath(const std::vector<std::string>& names) {
    if (names.empty()) return "stream";
    std::string path = names.front();
    for (size_t i = 1; i < names.size(); ++i) path += "." + names[i];
    return path;
}

// ---------------------------------------------------------------------------
// Binary reader.

class TBinaryReader {
public:
    TBinaryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    TFormObject ReadRoot();

private:
    [[noreturn]] void Fail(const std::string& what, size_t offset) const;
    [[noreturn]] void Fail(const std::string& what) const { Fail(what, pos_); }
    void Need(uint64_t count, const char* what) const;
    uint64_t Unsigned(int bytes, const char* what);
    uint8_t Peek(const char* what) const;
    std::string ShortString(const char* what);
    std::string Sized(const char* what);

    TFormObject ReadObject(int depth);
    void ReadPrefix(TFormObject& obj);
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
    size_t pos_ = 0;
    std::vector<std::string> path_;
};

void TBinaryReader::Fail(const std::string& what, size_t offset) const {
    throw EReadError(JoinPath(path_) + ": " + what + " at offset " + std::to_string(offset));
}

void TBinaryReader::Need(uint64_t count, const char* what) const {
    if (count > size_ - pos_) Fail(std::string(what) + " truncated");
}

uint64_t TBinaryReader::Unsigned(int bytes, const char* what) {
    Need(bytes, what);
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
    pos_ += bytes;
    return v;
}

uint8_t TBinaryReader::Peek(const char* what) const {
    Need(1, what);
    return data_[pos_];
}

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
    if (size_ < 4 || std::memcmp(data_, kSignature, 4) != 0) throw EReadError("stream: bad signature");
    pos_ = 4;
    TFormObject root = ReadObject(1);
    if (pos_ != size_) Fail("trailing bytes after the root object");
    return root;
}

TFormObject TBinaryReader::ReadObject(int depth) {
    if (depth > kMaxObjectDepth) Fail("objects nested too deeply");
    TFormObject obj;
    ReadPrefix(obj);
    const size_t classStart = pos_;
    obj.className = ShortString("class name");
    if (obj.className.empty()) Fail("object without a class name", classStart);
    obj.name = ShortString("object name");
    path_.push_back(obj.name.empty() ? obj.className : obj.name);
    ReadProperties(obj.properties, 0);
    while (Peek("child list") != 0) obj.children.push_back(ReadObject(depth + 1));
    ++pos_;
    path_.pop_back();
    return obj;
}

// The optional flags byte 0xF0..0xFF before the class name, and with
// ffChildPos the child's position as an integer value.
void TBinaryReader::ReadPrefix(TFormObject& obj) {
    const uint8_t b = Peek("object");
    if ((b & 0xF0) != 0xF0) return;
    ++pos_;
    obj.flags = b & 0x0F;
    if (!(obj.flags & 2)) return;
    const size_t start = pos_;
    const uint8_t type = static_cast<uint8_t>(Unsigned(1, "child position"));
    if (!IsIntegerType(type)) Fail("child position is not an integer", start);
    const int64_t position = ReadInteger(type);
    if (position < INT32_MIN || position > INT32_MAX) Fail("child position out of range", start);
    obj.childPos = static_cast<int32_t>(position);
}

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
    if (type == 0) Fail("end-of-list marker where a value belongs", start);
    if (type > static_cast<uint8_t>(VT::vaUTF8String))
        Fail("unknown value type " + std::to_string(type), start);
    TPropValue v;
    v.type = static_cast<VT>(type);
    ReadValueData(v, listDepth);
    return v;
}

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
        v.real = static_cast<double>(v.integer) / 10000.0;
        break;
    default:  // vaFalse, vaTrue, vaNil carry no data
        break;
    }
}

void TBinaryReader::ReadList(TPropValue& v, int listDepth) {
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    while (Peek("list") != 0) v.list.push_back(ReadValue(listDepth + 1));
    ++pos_;
}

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
    [[noreturn]] void Fail(const std::string& what) const {
        throw EStreamError(JoinPath(path_) + ": " + what);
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
    return std::move(out_);
}

void TBinaryWriter::Unsigned(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
}

void TBinaryWriter::ShortString(std::string_view s, const char* what) {
    if (s.size() > 255) Fail(std::string(what) + " longer than 255 bytes");
    Byte(static_cast<uint8_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}

void TBinaryWriter::Sized(std::string_view s) {
    if (s.size() > UINT32_MAX) Fail("value larger than 4 GiB");
    Unsigned(s.size(), 4);
    out_.insert(out_.end(), s.begin(), s.end());
}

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
    Byte(0);
    path_.pop_back();
}

void TBinaryWriter::Prefix(const TFormObject& obj) {
    const uint8_t flags = obj.flags & 0x0F;
    // A class name of 240 bytes or more would read as a flags byte, so it
    // gets an explicit empty prefix.
    if (flags == 0 && obj.className.size() < 0xF0) return;
    Byte(0xF0 | flags);
    if (flags & 2) Integer(obj.childPos, SmallestIntegerType(obj.childPos));
}

void TBinaryWriter::Properties(const std::vector<std::pair<std::string, TPropValue>>& props,
                               int listDepth) {
    for (const auto& [name, value] : props) {
        if (name.empty()) Fail("property without a name");
        ShortString(name, "property name");
        path_.push_back(name);
        Value(value, listDepth);
        path_.pop_back();
    }
    Byte(0);
}

void TBinaryWriter::Value(const TPropValue& v, int listDepth) {
    if (v.type == VT::vaNull || static_cast<uint8_t>(v.type) > static_cast<uint8_t>(VT::vaUTF8String))
        Fail("value of type " + std::to_string(static_cast<int>(v.type)) + " cannot be written");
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
        if (!exact && !(std::fabs(scaled) < 9.2e18)) Fail("currency value out of range");
        Unsigned(static_cast<uint64_t>(exact ? v.integer : std::llround(scaled)), 8);
        break;
    }
    default:  // vaFalse, vaTrue, vaNil
        break;
    }
}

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
    Unsigned(units.size(), 4);
    for (char16_t u : units) Unsigned(u, 2);
}

// ---------------------------------------------------------------------------
// Text form. A small hand-written lexer and a recursive-descent parser; both
// report "line N: ..." so a typo in a definition points at its line.

enum class TTokenKind { End, Ident, String, Integer, Real, Binary, Symbol };

struct TToken {
    TTokenKind kind = TTokenKind::End;
    int line = 1;
    std::string text;      // identifier, decoded string, or the symbol
    int64_t integer = 0;
    double real = 0;
    std::vector<uint8_t> bytes;
};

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

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class TLexer {
public:
    explicit TLexer(std::string_view text) : text_(text) {}
    TToken Next();
    int Line() const { return line_; }

private:
    [[noreturn]] void Fail(const std::string& what, int line) const {
        throw EReadError("line " + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void Fail(const std::string& what) const { Fail(what, line_); }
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

void TLexer::SkipBlanks() {
    while (More()) {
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
    if (ec != std::errc() || pos_ == start || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        Fail("bad character code");
    AppendUtf8(out, cp);
}

// {hex digits}, possibly over several lines.
TToken TLexer::Binary() {
    TToken tok = Token(TTokenKind::Binary);
    ++pos_;
    int pending = -1;
    for (;;) {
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

using TFileLoader = std::function<std::vector<uint8_t>(const std::string&)>;

class TTextParser {
public:
    TTextParser(std::string_view text, const TFileLoader& loadFile) : lexer_(text), loadFile_(loadFile) {
        Advance();
    }
    TFormObject ParseRoot();

private:
    [[noreturn]] void Fail(const std::string& what, int line) const {
        throw EReadError("line " + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void Fail(const std::string& what) const { Fail(what, tok_.line); }
    void Advance() { tok_ = lexer_.Next(); }
    bool IsSymbol(char ch) const { return tok_.kind == TTokenKind::Symbol && tok_.text[0] == ch; }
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
    const int startLine = tok_.line;
    if (depth > kMaxObjectDepth) Fail("objects nested too deeply");
    TFormObject obj;
    ParseHeader(obj);
    ParseBody(obj, depth, startLine);
    return obj;
}

// object|inherited|inline Name: Class [position]
void TTextParser::ParseHeader(TFormObject& obj) {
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
    v.type = !IsAscii(text) ? VT::vaUTF8String : text.size() <= 255 ? VT::vaString : VT::vaLString;
    v.text = std::move(text);
    return v;
}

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
    while (!IsSymbol(']')) {
        if (!v.set.empty()) Expect(',', "between set elements");
        v.set.push_back(PlainIdentifier("a set element"));
    }
    Advance();
    return v;
}

TPropValue TTextParser::ParseList(int listDepth) {
    if (listDepth >= kMaxListDepth) Fail("lists nested too deeply");
    TPropValue v;
    v.type = VT::vaList;
    const int startLine = tok_.line;
    Advance();
    while (!IsSymbol(')')) {
        if (tok_.kind == TTokenKind::End || IsWord("end")) Fail("unterminated list", startLine);
        v.list.push_back(ParseValue(listDepth + 1));
    }
    Advance();
    return v;
}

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
    const std::vector<uint8_t> bytes = LoadFile(tok_.text, tok_.line);
    Advance();
    Expect(')', "after the file name");
    AppendUint32(v.binary, bytes.size());
    v.binary.insert(v.binary.end(), bytes.begin(), bytes.end());
    return v;
}

std::vector<uint8_t> TTextParser::LoadFile(const std::string& file, int line) {
    std::vector<uint8_t> bytes;
    try {
        bytes = loadFile_(file);
    } catch (...) {
        Fail("cannot read '" + file + "'", line);
    }
    if (bytes.size() > UINT32_MAX) Fail("'" + file + "' is larger than 4 GiB", line);
    return bytes;
}

}  // namespace

TFormObject ReadFormBinary(const uint8_t* data, size_t size) {
    if (!data && size) throw EReadError("stream: no data");
    return TBinaryReader(data, size).ReadRoot();
}

std::vector<uint8_t> WriteFormBinary(const TFormObject& root) {
    return TBinaryWriter().WriteRoot(root);
}

TFormObject ParseFormText(std::string_view text, const TFileLoader& loadFile) {
    return TTextParser(text, loadFile).ParseRoot();
}

}  // namespace vcl
