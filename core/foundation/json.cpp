/*
 * Writes and reads the JSON in the files. Writer appends compact text to one buffer and keeps a
 * comma flag for each open container, while appendQuoted and formatDouble produce its string and
 * number text. parse() feeds the library's reader into a document through SafeNumberHandler, which
 * builds each number from its raw text with numberFromText. The get and optional functions read
 * typed members from the parsed document and throw DecodeError naming the key when a member is
 * missing or of the wrong type. The optional ones treat null as absent.
 */
#include "foundation/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/internal/dtoa.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/json_dom.h"
#include "foundation/text.h"

namespace tessik::json {

void appendQuoted(std::string& out, std::string_view value) {
    // The check comes before anything is appended, so a failure leaves out unchanged.
    if (!Text::isValidUtf8(value)) throw EncodeError("string is not valid UTF-8");
    static const char* hex = "0123456789abcdef";
    out += '"';
    // run marks the start of the pending bytes that need no escape. They are copied in one piece
    // whenever an escape is met and once more at the end, so for a"b the letter a is copied, then
    // the escape, then b.
    size_t run = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        const char* esc = nullptr;
        char small[7];
        switch (c) {
            case '"': esc = "\\\""; break;
            case '\\': esc = "\\\\"; break;
            case '/': esc = "\\/"; break;
            case '\b': esc = "\\b"; break;
            case '\f': esc = "\\f"; break;
            case '\n': esc = "\\n"; break;
            case '\r': esc = "\\r"; break;
            case '\t': esc = "\\t"; break;
            default:
                if (c < 0x20) {
                    small[0] = '\\'; small[1] = 'u'; small[2] = '0'; small[3] = '0';
                    small[4] = hex[c >> 4]; small[5] = hex[c & 15]; small[6] = 0;
                    esc = small;
                }
        }
        if (esc) {
            out.append(value.data() + run, i - run);
            out += esc;
            run = i + 1;
        }
    }
    out.append(value.data() + run, value.size() - run);
    out += '"';
}

std::string formatDouble(double value) {
    if (!std::isfinite(value)) throw EncodeError("number is not finite");
    // Whole values below 2^53 in magnitude are exact as long long and print as integers: 3.0 gives
    // "3" and -0.0 gives "0". All other values use the library's shortest text.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        return buf;
    }
    char buf[40];
    char* end = rapidjson::internal::dtoa(value, buf);
    return std::string(buf, end);
}

void Writer::beforeValue() {
    // A value right after a key takes no comma. Otherwise the first value in a container only sets
    // the flag, and each later one is preceded by ",". A top-level value, with no container open,
    // gets neither.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!needComma_.empty()) {
        if (needComma_.back()) out_ += ',';
        needComma_.back() = true;
    }
}

void Writer::beginObject() {
    beforeValue();
    out_ += '{';
    // Each open container pushes its own comma flag, and the matching end pops it. The flag of the
    // enclosing container was already set by beforeValue.
    needComma_.push_back(false);
}

void Writer::endObject() {
    out_ += '}';
    needComma_.pop_back();
}

void Writer::beginArray() {
    beforeValue();
    out_ += '[';
    needComma_.push_back(false);
}

void Writer::endArray() {
    out_ += ']';
    needComma_.pop_back();
}

void Writer::key(std::string_view name) {
    // Keys get commas exactly as values do, and afterKey_ then stops the value that follows from
    // adding another.
    beforeValue();
    appendQuoted(out_, name);
    out_ += ':';
    afterKey_ = true;
}

void Writer::string(std::string_view value) {
    beforeValue();
    appendQuoted(out_, value);
}

void Writer::int64(int64_t value) {
    beforeValue();
    char buf[24];
    out_.append(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value))));
}

void Writer::uint64(uint64_t value) {
    beforeValue();
    char buf[24];
    out_.append(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value))));
}

void Writer::number(double value) {
    // Formatting comes first, so a throw for a non-finite value leaves the buffer and the comma
    // state untouched.
    std::string text = formatDouble(value);
    beforeValue();
    out_ += text;
}

void Writer::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void Writer::null() {
    beforeValue();
    out_ += "null";
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDigits(const char* p, const char* end) {
    while (p != end && isDigit(*p)) ++p;
    return p;
}

}  // namespace

std::optional<Number> numberFromText(std::string_view text) noexcept {
    // The grammar first: from_chars alone would take "inf", "1." or "01".
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    bool negative = p != end && *p == '-';
    if (negative) ++p;
    const char* intBegin = p;
    // A leading 0 takes no further digits, so "01" leaves "1" unread and fails the end check
    // below.
    if (p != end && *p == '0') ++p;
    else p = skipDigits(p, end);
    const char* intEnd = p;
    // An empty text or a lone "-" has no integer digits.
    if (intEnd == intBegin) return std::nullopt;
    bool whole = true;
    const char* fracBegin = p;
    const char* fracEnd = p;
    if (p != end && *p == '.') {
        fracBegin = ++p;
        p = fracEnd = skipDigits(p, end);
        // A "." must be followed by digits, so "1." is refused.
        if (fracEnd == fracBegin) return std::nullopt;
        whole = false;
    }
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        whole = false;
        bool expNegative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        const char* expBegin = p;
        p = skipDigits(p, end);
        // An exponent needs digits, so "1e" and "1e+" are refused.
        if (p == expBegin) return std::nullopt;
        // Saturates: far beyond any double's range, and cannot overflow.
        for (const char* d = expBegin; d != p; ++d) exponent = std::min<int64_t>(exponent * 10 + (*d - '0'), 1'000'000'000);
        if (expNegative) exponent = -exponent;
    }
    // Any trailing text, such as a space, is refused.
    if (p != end) return std::nullopt;

    Number number;
    if (whole) {
        // Whole texts try int64 first and then, when not negative, uint64. So
        // "9223372036854775808" becomes uint64, while "18446744073709551616" and
        // "-9223372036854775809" fall through to a double.
        if (auto r = std::from_chars(begin, end, number.int64Value); r.ec == std::errc() && r.ptr == end) {
            number.kind = Number::Kind::int64;
            return number;
        }
        if (!negative) {
            if (auto r = std::from_chars(begin, end, number.uint64Value); r.ec == std::errc() && r.ptr == end) {
                number.kind = Number::Kind::uint64;
                return number;
            }
        }
        // Larger whole numbers are doubles.
    }
    number.kind = Number::Kind::real;
    auto r = std::from_chars(begin, end, number.doubleValue);
    if (r.ec == std::errc() && r.ptr == end) return number;
    // Only the out-of-range case is handled further.
    if (r.ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range either way: the decimal position of the first significant
    // digit tells a value too small (rounds to zero) from one too large.
    int64_t magnitude;
    // magnitude is the power of ten of the first significant digit. "1e400" gives 0 + 400, too
    // large, so the result is nothing. "1e-400" gives -400 and "0.001e-400" gives -2 - 1 - 400 =
    // -403, and both become zero with their sign kept.
    if (*intBegin != '0') {
        magnitude = static_cast<int64_t>(intEnd - intBegin) - 1 + exponent;
    } else {
        const char* f = fracBegin;
        while (f != fracEnd && *f == '0') ++f;
        magnitude = f == fracEnd ? -1 : -static_cast<int64_t>(f - fracBegin) - 1 + exponent;
    }
    if (magnitude >= 0) return std::nullopt;
    number.doubleValue = negative ? -0.0 : 0.0;
    return number;
}

namespace {

// Passes every event to the document but makes numbers from their text here.
class SafeNumberHandler {
public:
    explicit SafeNumberHandler(rapidjson::Document& doc) : doc_(doc) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned u) { return doc_.Uint(u); }
    bool Int64(int64_t i) { return doc_.Int64(i); }
    bool Uint64(uint64_t u) { return doc_.Uint64(u); }
    bool Double(double d) { return doc_.Double(d); }
    // A number refused here stops the parse, and the flag is kept so that parse() can report it as
    // a number fault.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        auto number = numberFromText(std::string_view(s, n));
        if (!number) {
            badNumber_ = true;
            return false;
        }
        switch (number->kind) {
            case Number::Kind::int64: return doc_.Int64(number->int64Value);
            case Number::Kind::uint64: return doc_.Uint64(number->uint64Value);
            case Number::Kind::real: return doc_.Double(number->doubleValue);
        }
        return false;
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
    bool StartObject() { return doc_.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return doc_.EndObject(n); }
    bool StartArray() { return doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return doc_.EndArray(n); }

    bool badNumber() const { return badNumber_; }

private:
    rapidjson::Document& doc_;
    bool badNumber_ = false;
};

}  // namespace

rapidjson::Document parse(std::string_view text) {
    rapidjson::Document doc;
    rapidjson::ParseResult result;
    bool badNumber = false;
    // Populate calls this to stream events into target; result and badNumber are captured for the
    // checks that follow.
    auto generate = [&](rapidjson::Document& target) {
        SafeNumberHandler handler(target);
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(text.data(), text.size());
        // Iterative: files anyone can edit must not exhaust the stack by nesting.
        result = reader.Parse<parseFlags>(stream, handler);
        badNumber = handler.badNumber();
        return !result.IsError();
    };
    doc.Populate(generate);
    // This test comes before result: a number the handler refused also appears as a general parse
    // error, so testing result first would hide the cause.
    if (badNumber) {
        throw DecodeError("number out of range at offset " + std::to_string(result.Offset()));
    }
    if (result.IsError()) {
        throw DecodeError(std::string("invalid JSON at offset ") + std::to_string(result.Offset()) + ": " +
                          rapidjson::GetParseError_En(result.Code()));
    }
    return doc;
}

const rapidjson::Value& requireObject(const rapidjson::Value& value, const char* what) {
    if (!value.IsObject()) throw DecodeError(std::string(what) + " is not an object");
    return value;
}

const rapidjson::Value& requireArray(const rapidjson::Value& value, const char* what) {
    if (!value.IsArray()) throw DecodeError(std::string(what) + " is not an array");
    return value;
}

const rapidjson::Value& requireMember(const rapidjson::Value& object, const char* key) {
    // Anything that is not an object is refused before the lookup.
    requireObject(object);
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) throw DecodeError(std::string("missing key \"") + key + "\"");
    return it->value;
}

namespace {

const rapidjson::Value* presentMember(const rapidjson::Value& object, const char* key) {
    requireObject(object);
    auto it = object.FindMember(key);
    // A null member counts as absent, so the optional getters return nothing for it, while the
    // required getters report it as the wrong type.
    if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

[[noreturn]] void wrongType(const char* key, const char* type) {
    throw DecodeError(std::string("key \"") + key + "\" is not " + type);
}

std::string stringOf(const rapidjson::Value& v, const char* key) {
    if (!v.IsString()) wrongType(key, "a string");
    return std::string(v.GetString(), v.GetStringLength());
}

int64_t int64Of(const rapidjson::Value& v, const char* key) {
    // Only values that fit int64 pass; a uint64 above that range, or any double such as 3.0,
    // counts as the wrong type.
    if (!v.IsInt64()) wrongType(key, "a whole number");
    return v.GetInt64();
}

double doubleOf(const rapidjson::Value& v, const char* key) {
    if (!v.IsNumber()) wrongType(key, "a number");
    // Any number passes, and whole values are converted to double.
    return v.GetDouble();
}

bool boolOf(const rapidjson::Value& v, const char* key) {
    if (!v.IsBool()) wrongType(key, "a boolean");
    return v.GetBool();
}

}  // namespace

std::string getString(const rapidjson::Value& o, const char* key) { return stringOf(requireMember(o, key), key); }
int64_t getInt64(const rapidjson::Value& o, const char* key) { return int64Of(requireMember(o, key), key); }
double getDouble(const rapidjson::Value& o, const char* key) { return doubleOf(requireMember(o, key), key); }
bool getBool(const rapidjson::Value& o, const char* key) { return boolOf(requireMember(o, key), key); }

std::optional<std::string> optionalString(const rapidjson::Value& o, const char* key) {
    auto* v = presentMember(o, key);
    return v ? std::optional(stringOf(*v, key)) : std::nullopt;
}
std::optional<int64_t> optionalInt64(const rapidjson::Value& o, const char* key) {
    auto* v = presentMember(o, key);
    return v ? std::optional(int64Of(*v, key)) : std::nullopt;
}
std::optional<double> optionalDouble(const rapidjson::Value& o, const char* key) {
    auto* v = presentMember(o, key);
    return v ? std::optional(doubleOf(*v, key)) : std::nullopt;
}
std::optional<bool> optionalBool(const rapidjson::Value& o, const char* key) {
    auto* v = presentMember(o, key);
    return v ? std::optional(boolOf(*v, key)) : std::nullopt;
}

// With no member name to report, a non-string is named "value" in the error.
std::string asString(const rapidjson::Value& value) { return stringOf(value, "value"); }

}  // namespace tessik::json
