#include "foundation/json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/internal/dtoa.h>

#include <cmath>
#include <cstdio>

#include "foundation/json_dom.h"
#include "foundation/text.h"

namespace tessik::json {

void appendQuoted(std::string& out, std::string_view value) {
    if (!Text::isValidUtf8(value)) throw EncodeError("string is not valid UTF-8");
    static const char* hex = "0123456789abcdef";
    out += '"';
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

rapidjson::Document parse(std::string_view text) {
    rapidjson::Document doc;
    // Iterative: files anyone can edit must not exhaust the stack by nesting.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag |
              rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        throw DecodeError(std::string("invalid JSON at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
                          rapidjson::GetParseError_En(doc.GetParseError()));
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
    requireObject(object);
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) throw DecodeError(std::string("missing key \"") + key + "\"");
    return it->value;
}

namespace {

const rapidjson::Value* presentMember(const rapidjson::Value& object, const char* key) {
    requireObject(object);
    auto it = object.FindMember(key);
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
    if (!v.IsInt64()) wrongType(key, "a whole number");
    return v.GetInt64();
}

double doubleOf(const rapidjson::Value& v, const char* key) {
    if (!v.IsNumber()) wrongType(key, "a number");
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

std::string asString(const rapidjson::Value& value) { return stringOf(value, "value"); }

}  // namespace tessik::json
