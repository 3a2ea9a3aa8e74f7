#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"

namespace tessik::json {

// A record could not be decoded: bad syntax, invalid UTF-8, or a required key
// missing or of the wrong type. Decoding is all or nothing.
class DecodeError : public Error {
public:
    using Error::Error;
};

// A value could not be written (a string that is not valid UTF-8, a number that is not finite).
class EncodeError : public Error {
public:
    using Error::Error;
};

// Compact JSON in the form every file of ours uses: keys in the order they are
// written, "/" escaped as "\/", no invalid UTF-8 ever written. Output collects in
// buffer(); a streaming caller drains it whenever it grows.
class Writer {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view value);
    void int64(int64_t value);
    void uint64(uint64_t value);
    // Shortest text that reads back as the same double; whole values without a fraction.
    void number(double value);
    void boolean(bool value);
    void null();

    std::string& buffer() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void beforeValue();

    std::string out_;
    std::vector<bool> needComma_;
    bool afterKey_ = false;
};

// A JSON number converted from its text. Every reader takes numbers as text
// and converts them here: the JSON library's own number parsing crashes on long
// fractions and misbehaves on extreme exponents.
struct Number {
    enum class Kind : uint8_t { int64, uint64, real };
    Kind kind = Kind::int64;
    int64_t int64Value = 0;
    uint64_t uint64Value = 0;
    double doubleValue = 0;
};

// Whole numbers are int64, or uint64 above its range; anything else is a
// correctly rounded double, and a magnitude too small for one is zero. Nothing
// for text that is not a JSON number or a magnitude too large for a double.
std::optional<Number> numberFromText(std::string_view text) noexcept;

// Appends `value` as a quoted JSON string; throws EncodeError on invalid UTF-8.
void appendQuoted(std::string& out, std::string_view value);
std::string formatDouble(double value);

}  // namespace tessik::json
